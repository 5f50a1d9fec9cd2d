// The one interface through which the window logic reaches the desktop.
// The Qt build implements it in platform/qt; tests use RecordingHost; the
// headless runner uses ConsoleHost. Nothing here is on the instruction path.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace primo {

enum class Window { Monitor, Machine };

class Host {
 public:
  virtual ~Host() = default;

  // Modal box with an OK button; an empty title means the application's own.
  // Returns when the user has closed it.
  virtual void MessageBox(std::string_view text, std::string_view title) = 0;
  virtual void Beep() = 0;
  // Clears the clipboard and puts plain text on it.
  virtual void SetClipboardText(std::string_view text) = 0;
  // Runs every pending window event to completion (timers, clicks, keys).
  virtual void DoEvents() = 0;
  virtual void Sleep(int milliseconds) = 0;
  // A tone of the given pitch and length; returns when it has ended.
  virtual void Tone(int frequencyHz, int milliseconds) = 0;
  // MIDI output: open a device (false when there is none), send a packed
  // short message (status | data1 << 8 | data2 << 16).
  virtual bool MidiOpen(int device) = 0;
  virtual void MidiShortMsg(uint32_t message) = 0;
  // Names of the files in the current directory matching a pattern like
  // "*.obj", sorted.
  virtual std::vector<std::string> ListFiles(std::string_view pattern) = 0;
  // The window's controls changed; show them now.
  virtual void Repaint(Window window) = 0;
  virtual void Show(Window window) = 0;
  // Ending the program: Quit asks for it, QuitRequested tells the run loop.
  virtual void Quit() = 0;
  virtual bool QuitRequested() const = 0;
};

// Matches a file name against a pattern with '*' and '?' (case-insensitive,
// as the file lists of the windows expect).
bool MatchesPattern(std::string_view name, std::string_view pattern);

// Lists the regular files of the current directory that match the pattern.
std::vector<std::string> ListCurrentDirectory(std::string_view pattern);

}  // namespace primo
