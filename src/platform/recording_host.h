// A Host that records every call, for tests: message boxes, beeps, tones,
// MIDI messages and repaints are kept in order; DoEvents and Sleep run
// callbacks a test can set (to fire timers or press keys "during" a frame).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/host.h"

namespace primo {

class RecordingHost : public Host {
 public:
  struct Box {
    std::string text;
    std::string title;
  };
  struct ToneCall {
    int frequencyHz;
    int milliseconds;
  };

  void MessageBox(std::string_view text, std::string_view title) override {
    boxes.push_back({std::string(text), std::string(title)});
    if (onMessageBox) onMessageBox();
  }
  void Beep() override { ++beeps; }
  void SetClipboardText(std::string_view text) override { clipboard = text; }
  void DoEvents() override {
    ++doEventsCalls;
    if (onDoEvents) onDoEvents();
  }
  void Sleep(int milliseconds) override {
    sleptMs += milliseconds;
    if (onSleep) onSleep(milliseconds);
  }
  void Tone(int frequencyHz, int milliseconds) override { tones.push_back({frequencyHz, milliseconds}); }
  bool MidiOpen(int device) override {
    midiOpenedDevice = device;
    return midiAvailable;
  }
  void MidiShortMsg(uint32_t message) override { midiMessages.push_back(message); }
  std::vector<std::string> ListFiles(std::string_view pattern) override {
    if (files) return *files;
    return ListCurrentDirectory(pattern);
  }
  void Repaint(Window window) override { repaints.push_back(window); }
  void Show(Window window) override { shown.push_back(window); }
  void Quit() override { quit = true; }
  bool QuitRequested() const override { return quit; }

  std::vector<Box> boxes;
  int beeps = 0;
  std::string clipboard;
  int doEventsCalls = 0;
  int sleptMs = 0;
  std::vector<ToneCall> tones;
  int midiOpenedDevice = -1;
  bool midiAvailable = true;
  std::vector<uint32_t> midiMessages;
  std::vector<Window> repaints;
  std::vector<Window> shown;
  bool quit = false;
  // When set, ListFiles returns these instead of reading the directory.
  std::optional<std::vector<std::string>> files;

  std::function<void()> onMessageBox;
  std::function<void()> onDoEvents;
  std::function<void(int)> onSleep;
};

}  // namespace primo
