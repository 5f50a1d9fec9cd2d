// Whole-machine speed: the CPU, the frame end and the machine window's
// rendering together, unpaced and without a desktop (the headless runner's
// host), with the bundled firmware running or a program that writes port 30.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "platform/console_host.h"
#include "program/emulator.h"

namespace {

// Waits for the frame-start bit of the keyboard ports, writes port 30 once,
// waits for the bit to drop again: one background toggle per frame.
//   0000 IN A,(0) / AND 20h / JR Z,0000
//   0006 OUT (30),A
//   0008 IN A,(0) / AND 20h / JR NZ,0008
//   000E JR 0000
constexpr std::array<uint8_t, 16> kTogglePerFrame{0xDB, 0x00, 0xE6, 0x20, 0x28, 0xFA, 0xD3, 0x1E,
                                                 0xDB, 0x00, 0xE6, 0x20, 0x20, 0xFA, 0x18, 0xF0};
// OUT (30),A / JR 0000: a toggle every 23 T-states, about 3,260 a frame.
constexpr std::array<uint8_t, 4> kToggleAlways{0xD3, 0x1E, 0x18, 0xFC};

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
