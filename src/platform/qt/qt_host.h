// The Host of the windowed program: message boxes, clipboard, events, sound
// and MIDI through Qt and RtMidi, and the two windows it shows, syncs and
// closes. Create it after the QApplication, attach the windows, then start
// the emulator.
#pragma once

#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

#include "platform/host.h"

class QMessageBox;
class RtMidiOut;

namespace primo {

class MachineWindow;
class MonitorWindow;
class TonePlayer;
class WindowPlaces;

class QtHost final : public Host {
 public:
  QtHost();
  ~QtHost() override;
  QtHost(const QtHost&) = delete;
  QtHost& operator=(const QtHost&) = delete;

  // Also lets both windows take dropped files (see SetOpenFile).
  void Attach(MonitorWindow* monitor, MachineWindow* machine);
  // Remember the windows' places and the last directory of the file
  // dialogs in this settings file (the program does; tests need not).
  void RememberPlaces(const QString& settingsFile);
  WindowPlaces& places() { return *places_; }
  // What a file dropped on either window does.
  void SetOpenFile(std::function<void(const std::string& path)> open) { openFile_ = std::move(open); }
  void OpenFile(const std::string& path);

  // Host
  void MessageBox(std::string_view text, std::string_view title) override;
  void Beep() override;
  void SetClipboardText(std::string_view text) override;
  void DoEvents() override;
  void Sleep(int milliseconds) override;
  void Tone(int frequencyHz, int milliseconds) override;
  bool MidiOpen(int device) override;
  void MidiShortMsg(uint32_t message) override;
  std::vector<std::string> ListFiles(std::string_view pattern) override;
  void Repaint(Window window) override;
  void Show(Window window) override;
  void Quit() override;
  bool QuitRequested() const override { return quit_; }

  // Both windows show their logic's current state.
  void SyncWindows();
  // Runs one event handler of the window logic, then shows its effects. An
  // exception leaving a handler is reported rather than let through Qt.
  void Handle(const std::function<void()>& handler);
  // A message box is open: timers hold their handlers until it closes, so
  // nothing runs in the middle of the instruction that asked for the box.
  bool InModal() const { return modalDepth_ > 0; }
  // The message box open now, if any (for tests and for closing down).
  QMessageBox* OpenMessageBox() const;

 private:
  MonitorWindow* monitor_ = nullptr;
  MachineWindow* machine_ = nullptr;
  bool quit_ = false;
  bool closing_ = false;
  bool placed_ = false;
  int modalDepth_ = 0;
  QPointer<QMessageBox> box_;
  std::unique_ptr<TonePlayer> tone_;
  std::unique_ptr<RtMidiOut> midi_;
  std::unique_ptr<WindowPlaces> places_;
  std::unique_ptr<QObject> dropFilter_;
  std::function<void(const std::string&)> openFile_;
};

}  // namespace primo
