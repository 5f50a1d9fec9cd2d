// Trace verification as the runner's --verify-trace does it: a reference of
// the everyday mix, written once by the trace writer, read back in blocks and
// compared line by line with a fresh run of the same program.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "cpu/cpu.h"
#include "monitor/mnemonics.h"
#include "monitor/trace_step.h"
#include "monitor/trace_verify.h"
#include "platform/files.h"

namespace {

const std::string kImage = std::string(PRIMO_BENCH_DIR) + "/everyday_mix.bin";

std::unique_ptr<primo::Cpu> FreshCpu() {
  auto cpu = std::make_unique<primo::Cpu>();
  if (!primo::LoadImage(kImage, {"program", primo::kMemSize}, cpu->Mem).ok()) return nullptr;
  return cpu;
}

bool WriteReference(const std::string& path, int64_t lines) {
  auto cpu = FreshCpu();
  if (!cpu) return false;
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  primo::TraceStep step(primo::EmbeddedMnemonicList());
  primo::TraceWriter writer(file);
  for (int64_t n = 0; n < lines; ++n) {
    cpu->Step();
    writer.Add(*cpu, step.Count(*cpu));
  }
  return writer.Flush();
}

void BM_VerifyEverydayMix(benchmark::State& state) {
  const int64_t lines = state.range(0);
  const std::string path = std::string(PRIMO_BENCH_DIR) + "/verify_bench.log";
  if (!WriteReference(path, lines)) {
    state.SkipWithError(("cannot write " + path + " from " + kImage).c_str());
    return;
  }
  const primo::TraceComparer comparer;
  for (auto _ : state) {
    state.PauseTiming();
    auto cpu = FreshCpu();
    primo::ReferenceFile reference;
    const std::string error = reference.Open(path);
    state.ResumeTiming();
    if (!cpu || !error.empty()) {
      state.SkipWithError(error.c_str());
      break;
    }
    primo::TraceVerifier verifier(*cpu, comparer, 5);
    const primo::VerifyResult result = verifier.Run(reference, 0, lines);
    if (result.outcome != primo::VerifyResult::Outcome::ReferenceEnded || result.matched != uint64_t(lines)) {
      state.SkipWithError(result.report.c_str());
      break;
    }
  }
  std::remove(path.c_str());
  state.counters["lines/s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * lines), benchmark::Counter::kIsRate);
}

// A 10^7-line reference (1.07 GB), as for trace writing.
BENCHMARK(BM_VerifyEverydayMix)->Arg(10'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
