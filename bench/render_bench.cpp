// Host time of turning one frame's screen memory into pixels, per render
// mode, on a busy screen: the frame end's save of the screen bytes plus the
// conversion the window's paint asks for (Layers), and the whole 512 x 384
// picture a PNG needs (Picture1).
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

struct Bench {
  std::unique_ptr<primo::Cpu> cpu = std::make_unique<primo::Cpu>();
  primo::RecordingHost host;
  NoMonitor monitor;
  primo::Primo64a machine{*cpu, host, monitor};
  Bench() {
    machine.Form_Load();
    // A checkerboard with some full bytes: every pixel path is taken.
    for (int n = 0; n < primo::kScreenBytes; ++n)
      cpu->Mem[primo::kScreenBase + n] = static_cast<uint8_t>(n % 3 == 0 ? 0xFF : ((n / 32) % 2 ? 0xAA : 0x55));
  }
};

template <void (primo::Primo64a::*Draw)()>
void BM_Render(benchmark::State& state) {
  Bench b;
  for (auto _ : state) {
    (b.machine.*Draw)();
    benchmark::DoNotOptimize(b.machine.Layers().screen.data());
  }
}

template <void (primo::Primo64a::*Draw)()>
void BM_Picture(benchmark::State& state) {
  Bench b;
  for (auto _ : state) {
    (b.machine.*Draw)();
    benchmark::DoNotOptimize(b.machine.Picture1().data());
  }
}

BENCHMARK(BM_Render<&primo::Primo64a::DrawPicbits>)->Name("BM_RenderPicbits")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Render<&primo::Primo64a::DrawDiBits>)->Name("BM_RenderDiBits")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Render<&primo::Primo64a::DrawPset>)->Name("BM_RenderVbPset")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Picture<&primo::Primo64a::DrawPicbits>)->Name("BM_PicturePicbits")->Unit(benchmark::kMicrosecond);

}  // namespace
