// Trace writing as the runner's --trace does it: the everyday mix stepped,
// counted, named and written line by line to a file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "cpu/cpu.h"
#include "monitor/mnemonics.h"
#include "monitor/trace_step.h"
#include "platform/files.h"

namespace {

void BM_TraceEverydayMix(benchmark::State& state) {
  auto cpu = std::make_unique<primo::Cpu>();
  const std::string image = std::string(PRIMO_BENCH_DIR) + "/everyday_mix.bin";
  if (!primo::LoadImage(image, {"program", primo::kMemSize}, cpu->Mem).ok()) {
    state.SkipWithError(("cannot read " + image).c_str());
    return;
  }
  const std::string path = std::string(PRIMO_BENCH_DIR) + "/trace_bench.log";
  // One TraceStep and one CPU serve every iteration, so each iteration continues the program where
  // the previous one stopped rather than restarting it.
  primo::TraceStep step(primo::EmbeddedMnemonicList());
  const int64_t lines = state.range(0);
  bool written = true;
  for (auto _ : state) {
    // Each iteration truncates and rewrites the same file, so the disk holds at most one
    // iteration's trace.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    primo::TraceWriter writer(file);
    for (int64_t n = 0; n < lines; ++n) {
      cpu->Step();
      writer.Add(*cpu, step.Count(*cpu));
    }
    // Flush is called before the && so it runs every iteration, and one failed flush keeps written
    // false.
    written = writer.Flush() && written;
  }
  // The file is removed before the error checks, so even a failed run leaves no large file behind.
  std::remove(path.c_str());
  if (!written) state.SkipWithError(("cannot write " + path).c_str());
  if (cpu->Detached().missingReports != 0) state.SkipWithError("the program raised missing-opcode reports");
  state.counters["lines/s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * lines), benchmark::Counter::kIsRate);
}

// A 10^7-line trace (1.07 GB) per iteration.
BENCHMARK(BM_TraceEverydayMix)->Arg(10'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
