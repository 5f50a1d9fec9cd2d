// The livelock guard: memory holding nothing but unimplemented opcodes (which
// cost no T-states) stops the run instead of never ending a frame, while
// reports with real instructions between them never trip it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "cpu/cpu.h"

namespace primo {
namespace {

TEST(Livelock, ZeroCostReportsStopTheRunAtAMillion) {
  struct Case {
    const char* name;
    uint8_t fill;
  };
  for (const Case c : {Case{"ED", 0xED}, Case{"DD", 0xDD}, Case{"FD", 0xFD}}) {
    SCOPED_TRACE(c.name);
    auto cpu = std::make_unique<Cpu>();
    cpu->Mem.fill(c.fill);
    cpu->PC = 0x1234;
    bool stopped = false;
    try {
      cpu->RunFrame();
    } catch (const Livelock& stop) {
      stopped = true;
      EXPECT_EQ(stop.pc, cpu->PC);
      // Each prefix byte is taken, the next one reported: one byte a report.
      EXPECT_EQ(stop.pc, (0x1234 + kLivelockReports) % kMemSize);
    }
    ASSERT_TRUE(stopped);
    EXPECT_EQ(cpu->Detached().missingReports, kLivelockReports);
    EXPECT_EQ(cpu->PrefixClass, Prefix::None) << "stopped between two instructions";
    EXPECT_EQ(cpu->TStates, 0);
  }
}

TEST(Livelock, ReportsBetweenRealInstructionsNeverTripIt) {
  auto cpu = std::make_unique<Cpu>();
  // ED 00 is reported, then its 00 runs as a NOP of 4 T-states, and so on.
  for (size_t i = 0; i < cpu->Mem.size(); i += 2) cpu->Mem[i] = 0xED;
  EXPECT_NO_THROW(cpu->RunInstructions(3 * int64_t{kLivelockReports}));
  EXPECT_GT(cpu->Detached().missingReports, kLivelockReports);
}

TEST(Livelock, AResetStartsTheCountAgain) {
  auto cpu = std::make_unique<Cpu>();
  cpu->Mem.fill(0xED);
  EXPECT_NO_THROW(cpu->RunInstructions(kLivelockReports - 1));
  cpu->CpuReset();
  cpu->Mem.fill(0xED);
  EXPECT_NO_THROW(cpu->RunInstructions(kLivelockReports - 1));
}

}  // namespace
}  // namespace primo
