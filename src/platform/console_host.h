// The Host of the headless runner: message boxes go to stderr with their
// text (and are "closed" at once), sound and MIDI are silent, events are
// none, and Sleep does not wait (the runner runs at full speed).
#pragma once

#include <cstdio>
#include <string>

#include "platform/host.h"

namespace primo {

class ConsoleHost : public Host {
 public:
  void MessageBox(std::string_view text, std::string_view title) override;
  void Beep() override {}
  void SetClipboardText(std::string_view) override {}
  void DoEvents() override {}
  void Sleep(int) override {}
  void Tone(int, int) override {}
  bool MidiOpen(int) override { return false; }
  void MidiShortMsg(uint32_t) override {}
  std::vector<std::string> ListFiles(std::string_view pattern) override { return ListCurrentDirectory(pattern); }
  void Repaint(Window) override {}
  void Show(Window) override {}
  void Quit() override { quit_ = true; }
  bool QuitRequested() const override { return quit_; }

  int messageCount = 0;

 private:
  bool quit_ = false;
};

}  // namespace primo
