// A machine window on a fresh CPU, a recording host and a monitor link that
// counts its calls; plus a scratch directory that is the current directory
// for the length of a test.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <unistd.h>

#include "cpu/cpu.h"
#include "machine/primo64a.h"
#include "platform/recording_host.h"
#include "support/scratch_dir.h"

namespace primo {

class FakeMonitor : public MonitorLink {
 public:
  void ResetMachine() override {
    ++resets;
    if (onReset) onReset();
  }
  void RefreshAfterLoad() override {
    ++refreshes;
    if (onRefresh) onRefresh();
  }
  int resets = 0;
  int refreshes = 0;
  std::function<void()> onReset;
  std::function<void()> onRefresh;
};

// Lets OUT reach the window the way the program wires it.
class MachineHooks : public CpuHooks {
 public:
  explicit MachineHooks(Primo64a& machine) : machine_(machine) {}
  void MissingOP() override {}
  void FrameEnd() override {}
  bool SoundChecked() override { return machine_.SoundChecked(); }
  void ToggleBackground() override { machine_.ToggleBackground(); }
  void Message(std::string_view, std::string_view) override {}

 private:
  Primo64a& machine_;
};

class MachineTest : public testing::Test {
 protected:
  std::unique_ptr<Cpu> cpuOwner = std::make_unique<Cpu>();
  Cpu& cpu = *cpuOwner;
  RecordingHost host;
  FakeMonitor monitor;
  Primo64a machine{cpu, host, monitor};
};

}  // namespace primo
