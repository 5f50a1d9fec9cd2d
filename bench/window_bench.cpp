// The windowed program's frame rate, unpaced, on Qt's offscreen platform:
// both windows shown, every frame end running the host's events and the
// machine window's ReDraw, as under "STEP".
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <algorithm>
#include <cstdint>

#include "platform/qt/machine_window.h"
#include "platform/qt/monitor_window.h"
#include "platform/qt/qt_host.h"
#include "program/emulator.h"
#include "toggle_programs.h"

namespace {

using primo::bench::kToggleAlways;
using primo::bench::kTogglePerFrame;

// Arg 0: the firmware; 1 and 2: the firmware's start overwritten by a toggle
// loop.
void BM_WindowFrames(benchmark::State& state) {
  // Without it the start-up would wait in a message box.
  if (!QFile::exists(PRIMO_FIRMWARE)) {
    state.SkipWithError("cannot read " PRIMO_FIRMWARE " (build the primo_firmware target)");
    return;
  }
  primo::QtHost host;
  primo::Emulator emulator(host);
  primo::MonitorWindow monitor(emulator.monitor(), host);
  primo::MachineWindow machine(emulator.machine(), host);
  host.Attach(&monitor, &machine);
  emulator.monitor().Text4 = PRIMO_FIRMWARE;
  emulator.Start();
  primo::Cpu& cpu = emulator.cpu();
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
