// What run control costs on the everyday mix: the core's own loop, the same
// loop reached through an idle debug controller, and the checking loops with
// 16 breakpoints, a port break or a write watchpoint that are never hit.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "cpu/cpu.h"
#include "debug/controller.h"
#include "platform/files.h"

namespace {

// Setup picks what RunDebug arms before timing. Core bypasses the controller entirely, Idle builds
// it but adds nothing, and the last three each add one kind of stop that the program never
// triggers.
enum class Setup { Core, Idle, Breakpoints16, PortBreak, WriteWatch };

void RunDebug(benchmark::State& state, Setup setup) {
  auto cpu = std::make_unique<primo::Cpu>();
  const std::string path = std::string(PRIMO_BENCH_DIR) + "/everyday_mix.bin";
  if (!primo::LoadImage(path, {"program", primo::kMemSize}, cpu->Mem).ok()) {
    state.SkipWithError(("cannot read " + path).c_str());
    return;
  }
  // The controller is built for every setup, Core included, so all variants pay the same
  // construction cost outside the timed loop.
  primo::DebugController debug(*cpu);
  if (setup == Setup::Breakpoints16) {
    // Spread over memory the program never executes (it is 296 bytes long).
    for (int n = 0; n < 16; ++n) debug.Model().AddBreakpoint(0x1000 + n * 0x0F01);
  }
  // The port break watches port 200 in both directions.
  if (setup == Setup::PortBreak) debug.Model().AddPortBreak(200, primo::PortDirection::Both);
  if (setup == Setup::WriteWatch) debug.Model().AddWatchpoint(0xF000, 0xF0FF, primo::Access::Write);

  // The Arg, 10^7 here, is the number of instructions each timed iteration runs.
  const int64_t perIteration = state.range(0);
  for (auto _ : state) {
    if (setup == Setup::Core) {
      cpu->RunInstructions(perIteration);
    } else if (debug.RunInstructions(perIteration)) {
      state.SkipWithError(("stopped: " + primo::FormatStop(debug.LastStop(), nullptr)).c_str());
      break;
    }
  }
  benchmark::DoNotOptimize(cpu->A);
  // Checked after timing ends: a nonzero count marks the result as skipped even though the loop
  // completed.
  if (cpu->Detached().missingReports != 0) state.SkipWithError("the program raised missing-opcode reports");
  state.counters["instr/s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * perIteration), benchmark::Counter::kIsRate);
}

// Whole frames, as the window's loop runs them: core against idle controller.
void RunFrames(benchmark::State& state, bool controller) {
  // RunFrames builds a controller even when it is not used, matching RunDebug's setup cost.
  auto cpu = std::make_unique<primo::Cpu>();
  if (!primo::LoadImage(std::string(PRIMO_BENCH_DIR) + "/everyday_mix.bin", {"program", primo::kMemSize}, cpu->Mem).ok()) {
    state.SkipWithError("cannot read everyday_mix.bin");
    return;
  }
  primo::DebugController debug(*cpu);
  const int64_t frames = state.range(0);
  for (auto _ : state) {
    for (int64_t n = 0; n < frames; ++n) {
      if (controller) {
        // The controller's frame loop and the core's are timed on the same image, so their
        // difference is the idle controller's overhead per frame.
        debug.RunFrame();
      } else {
        cpu->RunFrame();
      }
    }
  }
  // Frames per second divided by 50, the rate taken as full speed: 5,000 frames/s reads as 100.
  state.counters["x-real"] = benchmark::Counter(static_cast<double>(state.iterations() * frames) / 50.0,
                                                benchmark::Counter::kIsRate);
}

void BM_DebugCoreLoop(benchmark::State& state) { RunDebug(state, Setup::Core); }
void BM_DebugIdle(benchmark::State& state) { RunDebug(state, Setup::Idle); }
void BM_Debug16Breakpoints(benchmark::State& state) { RunDebug(state, Setup::Breakpoints16); }
void BM_DebugPortBreak(benchmark::State& state) { RunDebug(state, Setup::PortBreak); }
void BM_DebugWriteWatch(benchmark::State& state) { RunDebug(state, Setup::WriteWatch); }
void BM_DebugCoreFrames(benchmark::State& state) { RunFrames(state, false); }
void BM_DebugIdleFrames(benchmark::State& state) { RunFrames(state, true); }

// 10^7 instructions, or 100 frames, per iteration.
BENCHMARK(BM_DebugCoreLoop)->Arg(10'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DebugIdle)->Arg(10'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Debug16Breakpoints)->Arg(10'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DebugPortBreak)->Arg(10'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DebugWriteWatch)->Arg(10'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DebugCoreFrames)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DebugIdleFrames)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace
