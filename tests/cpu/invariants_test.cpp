// Whatever bytes it runs, the core keeps every register in its range, PC and
// every memory index inside Mem, and the counters bounded. Random memory
// reaches every group, the reports and the odd corners in a few steps.
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "cpu/cpu.h"

namespace primo {
namespace {

void ExpectInRange(const Cpu& cpu, long step) {
  const int32_t bytes[] = {cpu.A,    cpu.B,    cpu.C,    cpu.D,    cpu.E,    cpu.H,    cpu.L,    cpu.AltA,
                           cpu.AltB, cpu.AltC, cpu.AltD, cpu.AltE, cpu.AltH, cpu.AltL, cpu.I,    cpu.R};
  for (int32_t v : bytes) ASSERT_TRUE(v >= 0 && v <= 255) << "a byte register holds " << v << " at step " << step;
  for (int32_t v : {cpu.IX, cpu.IY, cpu.SP})
    ASSERT_TRUE(v >= 0 && v <= 65535) << "a word register holds " << v << " at step " << step;
  ASSERT_TRUE(cpu.PC >= 0 && cpu.PC < kMemSize) << "PC " << cpu.PC << " at step " << step;
  ASSERT_EQ(cpu.PrefixClass, Prefix::None) << "step " << step;
  ASSERT_TRUE(cpu.TStates >= 0 && cpu.TStates <= kFrameTStates + 23) << "step " << step;
}

TEST(CpuInvariants, RandomMemoryNeverLeavesTheRanges) {
  for (unsigned seed : {1u, 2u, 3u, 4u}) {
    auto cpu = std::make_unique<Cpu>();
    std::mt19937 random(seed);
    for (auto& byte : cpu->Mem) byte = static_cast<uint8_t>(random());
    for (auto& latch : cpu->PortIn) latch = static_cast<uint8_t>(random());
    for (long step = 0; step < 200000; ++step) {
      // Random code soon settles in a loop; jumping elsewhere keeps it
      // exploring. Registers are set as the monitor could set them.
      if (step % 256 == 0) {
        cpu->PC = static_cast<int32_t>(random() % kMemSize);
        cpu->SP = static_cast<int32_t>(random() % 65536);
        cpu->IX = static_cast<int32_t>(random() % 65536);
        cpu->IY = static_cast<int32_t>(random() % 65536);
        cpu->H = static_cast<int32_t>(random() % 256);
        cpu->B = static_cast<int32_t>(random() % 256);
      }
      cpu->Step();
      ExpectInRange(*cpu, step);
      if (HasFatalFailure()) return;
    }
    // Random bytes meet unimplemented forms; each was reported and passed.
    EXPECT_GT(cpu->Detached().missingReports, 0) << "seed " << seed;
  }
}

}  // namespace
}  // namespace primo
