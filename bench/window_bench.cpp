// The windowed program's frame rate, unpaced, on Qt's offscreen platform:
// both windows shown, every frame end running the host's events and the
// machine window's ReDraw, as under "STEP".
#include <benchmark/benchmark.h>

#include <QApplication>
#include <algorithm>
#include <array>
#include <cstdint>

#include "platform/qt/machine_window.h"
#include "platform/qt/monitor_window.h"
#include "platform/qt/qt_host.h"
#include "program/emulator.h"

namespace {

// One background toggle per frame, and one every 23 T-states (see
// machine_bench.cpp).
constexpr std::array<uint8_t, 16> kTogglePerFrame{0xDB, 0x00, 0xE6, 0x20, 0x28, 0xFA, 0xD3, 0x1E,
                                                 0xDB, 0x00, 0xE6, 0x20, 0x20, 0xFA, 0x18, 0xF0};
constexpr std::array<uint8_t, 4> kToggleAlways{0xD3, 0x1E, 0x18, 0xFC};

// Arg 0: the firmware; 1 and 2: the firmware's start overwritten by a toggle
// loop.
void BM_WindowFrames(benchmark::State& state) {
  primo::QtHost host;
  primo::Emulator emulator(host);
  primo::MonitorWindow monitor(emulator.monitor(), host);
  primo::MachineWindow machine(emulator.machine(), host);
  host.Attach(&monitor, &machine);
  emulator.monitor().Text4 = PRIMO_FIRMWARE;
  emulator.Start();
  primo::Cpu& cpu = emulator.cpu();
  if (cpu.Mem[0] == 0 && cpu.Mem[1] == 0) {
    state.SkipWithError("cannot read " PRIMO_FIRMWARE " (build the primo_firmware target)");
    return;
  }
  if (state.range(0) == 1) {
    std::copy(kTogglePerFrame.begin(), kTogglePerFrame.end(), cpu.Mem.begin());
    state.SetLabel("Picbits, toggle every frame");
  } else if (state.range(0) == 2) {
    std::copy(kToggleAlways.begin(), kToggleAlways.end(), cpu.Mem.begin());
    state.SetLabel("Picbits, toggle every 23 T-states");
  } else {
    state.SetLabel("Picbits, firmware");
  }
  cpu.PC = 0;
  for (auto _ : state) cpu.RunFrame();
  state.counters["frames/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  host.Quit();
}
BENCHMARK(BM_WindowFrames)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
