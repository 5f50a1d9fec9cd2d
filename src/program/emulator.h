// The whole program without a desktop: one CPU, the monitor window logic and
// the machine window logic, wired together. The CPU reaches the windows only
// through the hooks implemented here. Used by the Qt program, the headless
// runner and the tests alike.
#pragma once

#include <memory>

#include "cpu/cpu.h"
#include "debug/controller.h"
#include "machine/monitor_link.h"
#include "machine/primo64a.h"
#include "monitor/z80mon.h"
#include "platform/host.h"

namespace primo {

class Emulator final : public CpuHooks, private MonitorLink {
 public:
  explicit Emulator(Host& host);
  ~Emulator() override;
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  // Program start: the machine window is created (its load handler), then
  // the monitor's load handler runs the start-up sequence.
  void Start();

  Cpu& cpu() { return *cpu_; }
  Z80mon& monitor() { return monitor_; }
  Primo64a& machine() { return machine_; }
  // Run control and breakpoints over the same CPU; the monitor's run loop
  // goes through it.
  DebugController& debugger() { return monitor_.Debugger(); }

  // CpuHooks
  void MissingOP() override { monitor_.MissingOP(); }
  void FrameEnd() override;
  bool SoundChecked() override { return machine_.SoundChecked(); }
  void ToggleBackground() override { machine_.ToggleBackground(); }
  void Message(std::string_view text, std::string_view title) override { host_.MessageBox(text, title); }

 private:
  // MonitorLink: what the machine window asks of the monitor.
  void ResetMachine() override { monitor_.Command3_Click(); }
  void RefreshAfterLoad() override { monitor_.RefreshAfterLoad(); }
  Pacing SpeedPacing() const override;
  bool RunPaused() const override { return monitor_.SelectedOption == kOptionStepByStep; }
  void SetRunPaused(bool paused) override;

  Host& host_;
  std::unique_ptr<Cpu> cpu_;
  Z80mon monitor_;
  Primo64a machine_;
};

}  // namespace primo
