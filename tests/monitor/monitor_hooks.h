// The CPU hooks as the program wires them for the monitor alone: reports go
// to the monitor, frame ends yield to the host, "Sound" is on.
#pragma once

#include "cpu/cpu.h"
#include "monitor/z80mon.h"
#include "platform/host.h"

namespace primo {

class MonitorHooks : public CpuHooks {
 public:
  MonitorHooks(Z80mon& mon, Host& host) : mon_(mon), host_(host) {}
  void MissingOP() override { mon_.MissingOP(); }
  void FrameEnd() override { host_.DoEvents(); }
  bool SoundChecked() override { return true; }
  void ToggleBackground() override {}
  void Message(std::string_view text, std::string_view title) override { host_.MessageBox(text, title); }

 private:
  Z80mon& mon_;
  Host& host_;
};

}  // namespace primo
