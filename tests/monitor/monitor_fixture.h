// The monitor alone, wired as the program wires it: reports go to the
// monitor, frame ends yield to the host, "Sound" is on; each test runs in a
// scratch directory of its own with an empty file list.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cpu/cpu.h"
#include "monitor/z80mon.h"
#include "platform/host.h"
#include "platform/recording_host.h"
#include "support/scratch_dir.h"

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

class MonitorTest : public ::testing::Test {
 protected:
  MonitorTest() {
    cpu.AttachHooks(&hooks);
    host.files = std::vector<std::string>{};
  }
  ~MonitorTest() override { cpu.AttachHooks(nullptr); }

  ScratchDir dir;
  std::unique_ptr<Cpu> cpuHolder = std::make_unique<Cpu>();
  Cpu& cpu = *cpuHolder;
  RecordingHost host;
  Z80mon mon{cpu, host};
  MonitorHooks hooks{mon, host};
};

}  // namespace primo
