// The monitor alone, wired as the program wires it: reports go to the
// monitor, frame ends yield to the host, "Sound" is on; each test runs in a
// scratch directory of its own with an empty file list.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "cpu/cpu.h"
#include "monitor/z80mon.h"
#include "platform/host.h"
#include "platform/recording_host.h"
#include "support/scratch_dir.h"

namespace primo {

// Small files for the tests, written and read whole.
inline void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::ofstream file(name, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<uint8_t> ReadFile(const std::string& name) {
  std::ifstream file(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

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
