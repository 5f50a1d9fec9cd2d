// Instruction-loop speed on fixed programs of everyday code.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "cpu/cpu.h"
#include "platform/files.h"

namespace {

void RunProgram(benchmark::State& state, const char* image) {
  auto cpu = std::make_unique<primo::Cpu>();
  const std::string path = std::string(PRIMO_BENCH_DIR) + "/" + image;
  if (const auto read = primo::LoadImage(path, {"program", primo::kMemSize}, cpu->Mem); !read.ok()) {
    state.SkipWithError(read.error.c_str());
    return;
  }
  const int64_t perIteration = state.range(0);
  int64_t tstates = 0;
  for (auto _ : state) {
    for (int64_t n = 0; n < perIteration; ++n) {
      const int32_t before = cpu->TStates;
      if (cpu->Step()) {
        tstates += primo::kFrameTStates;  // close enough: frames are 75000+
      } else {
        tstates += cpu->TStates - before;
      }
    }
  }
  benchmark::DoNotOptimize(cpu->A);
  if (cpu->Detached().missingReports != 0) state.SkipWithError("the program raised missing-opcode reports");
  const auto instructions = static_cast<double>(state.iterations() * perIteration);
  state.counters["instr/s"] = benchmark::Counter(instructions, benchmark::Counter::kIsRate);
  state.counters["T/s"] = benchmark::Counter(static_cast<double>(tstates), benchmark::Counter::kIsRate);
  // Frames of 75000 T-states per second over the 50 the monitor counts as
  // full speed: how many times faster than the machine it emulates.
  state.counters["x-real"] =
      benchmark::Counter(static_cast<double>(tstates) / (primo::kFrameTStates * 50.0), benchmark::Counter::kIsRate);
}

void BM_EverydayUnprefixed(benchmark::State& state) { RunProgram(state, "everyday_main.bin"); }
void BM_EverydayMix(benchmark::State& state) { RunProgram(state, "everyday_mix.bin"); }

// The free-running loop: whole frames through RunFrame(). The instructions
// are counted afterwards by stepping a second core through as many frames.
void BM_EverydayMixFrames(benchmark::State& state) {
  auto cpu = std::make_unique<primo::Cpu>();
  const std::string path = std::string(PRIMO_BENCH_DIR) + "/everyday_mix.bin";
  if (const auto read = primo::LoadImage(path, {"program", primo::kMemSize}, cpu->Mem); !read.ok()) {
    state.SkipWithError(read.error.c_str());
    return;
  }
  const int64_t perIteration = state.range(0);
  for (auto _ : state) {
    for (int64_t n = 0; n < perIteration; ++n) cpu->RunFrame();
  }
  const int64_t frames = static_cast<int64_t>(state.iterations()) * perIteration;
  auto stepper = std::make_unique<primo::Cpu>();
  primo::LoadImage(path, {"program", primo::kMemSize}, stepper->Mem);
  int64_t instructions = 0;
  for (int64_t ended = 0; ended < frames; ++instructions) ended += stepper->Step();
  if (stepper->PC != cpu->PC || stepper->R != cpu->R) state.SkipWithError("the frame loop and Step() disagree");
  state.counters["instr/s"] = benchmark::Counter(static_cast<double>(instructions), benchmark::Counter::kIsRate);
  state.counters["x-real"] = benchmark::Counter(static_cast<double>(frames) / 50.0, benchmark::Counter::kIsRate);
}

// 10^7 instructions per iteration.
BENCHMARK(BM_EverydayUnprefixed)->Arg(10'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EverydayMix)->Arg(10'000'000)->Unit(benchmark::kMillisecond);
// About 8,000 instructions a frame: 1,250 frames are 10^7 instructions.
BENCHMARK(BM_EverydayMixFrames)->Arg(1'250)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
