// Whole-machine speed: the CPU, the frame end and the machine window's
// rendering together, unpaced and without a desktop (the headless runner's
// host), with the bundled firmware running or a program that writes port 30.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/console_host.h"
#include "program/emulator.h"
#include "toggle_programs.h"

namespace {

using primo::bench::kToggleAlways;
using primo::bench::kTogglePerFrame;

// A started machine on the firmware; false (and the benchmark skipped) when
// the firmware has not been built.
bool StartFirmware(benchmark::State& state, primo::Emulator& emulator, primo::ConsoleHost& host) {
  emulator.monitor().Text4 = PRIMO_FIRMWARE;
  emulator.Start();
  if (host.messageCount != 0) {
    state.SkipWithError("cannot read " PRIMO_FIRMWARE " (build the primo_firmware target)");
    return false;
  }
  return true;
}

void CountFrames(benchmark::State& state, int64_t frames) {
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}

// Arg: the render option (kOptionButtons index: Disable, VbPset, Picbits, DiBits).
void BM_MachineFirmware(benchmark::State& state) {
  primo::ConsoleHost host;
  primo::Emulator emulator(host);
  if (!StartFirmware(state, emulator, host)) return;
  const primo::OptionButton& option = primo::kOptionButtons[static_cast<size_t>(state.range(0))];
  emulator.machine().renderMode = option.mode;
  state.SetLabel(std::string(option.caption));
  for (auto _ : state) emulator.cpu().RunFrame();
  CountFrames(state, state.iterations());
}
BENCHMARK(BM_MachineFirmware)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

// Arg 0: one toggle a frame; 1: a toggle every 23 T-states. Picbits.
void BM_MachinePort30(benchmark::State& state) {
  primo::ConsoleHost host;
  primo::Emulator emulator(host);
  if (!StartFirmware(state, emulator, host)) return;
  primo::Cpu& cpu = emulator.cpu();
  if (state.range(0) == 0) {
    std::copy(kTogglePerFrame.begin(), kTogglePerFrame.end(), cpu.Mem.begin());
    state.SetLabel("toggle every frame");
  } else {
    std::copy(kToggleAlways.begin(), kToggleAlways.end(), cpu.Mem.begin());
    state.SetLabel("toggle every 23 T-states");
  }
  cpu.PC = 0;
  for (auto _ : state) cpu.RunFrame();
  CountFrames(state, state.iterations());
}
BENCHMARK(BM_MachinePort30)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);

}  // namespace
