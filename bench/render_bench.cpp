// Host time of the per-frame render modes on a busy screen.
#include <benchmark/benchmark.h>

#include <memory>

#include "cpu/cpu.h"
#include "machine/primo64a.h"
#include "platform/recording_host.h"

namespace {

struct NoMonitor : primo::MonitorLink {
  void ResetMachine() override {}
  void RefreshAfterLoad() override {}
};

template <void (primo::Primo64a::*Draw)()>
void BM_Render(benchmark::State& state) {
  auto cpu = std::make_unique<primo::Cpu>();
  primo::RecordingHost host;
  NoMonitor monitor;
  primo::Primo64a machine(*cpu, host, monitor);
  machine.Form_Load();
  // A checkerboard with some full bytes: every pixel path is taken.
  for (int n = 0; n < primo::kScreenBytes; ++n)
    cpu->Mem[primo::kScreenBase + n] = static_cast<uint8_t>(n % 3 == 0 ? 0xFF : ((n / 32) % 2 ? 0xAA : 0x55));
  for (auto _ : state) {
    (machine.*Draw)();
    benchmark::DoNotOptimize(machine.Picture1.data());
  }
}

BENCHMARK(BM_Render<&primo::Primo64a::DrawPicbits>)->Name("BM_RenderPicbits")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Render<&primo::Primo64a::DrawDiBits>)->Name("BM_RenderDiBits")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Render<&primo::Primo64a::DrawPset>)->Name("BM_RenderVbPset")->Unit(benchmark::kMicrosecond);

}  // namespace
