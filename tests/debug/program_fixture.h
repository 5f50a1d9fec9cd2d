// A CPU with a debug controller over one of the assembled test programs
// (tests/programs/NAME.asm) and the symbols pasmo wrote for it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "cpu/cpu.h"
#include "debug/controller.h"
#include "platform/files.h"

namespace primo {

// A stop as the controller records it, for the cases that read one back.
inline StopReason MakeStop(StopKind kind, int32_t pc, int id = 0, int32_t address = 0, int32_t value = 0,
                           int32_t instrAddr = 0) {
  StopReason r;
  r.kind = kind;
  r.pc = pc;
  r.id = id;
  r.address = address;
  r.value = value;
  r.instrAddr = instrAddr;
  return r;
}

class ProgramFixture : public testing::Test {
 protected:
  void Load(const std::string& name) {
    const std::string base = std::string(PRIMO_TEST_PROGRAM_DIR) + "/" + name;
    ASSERT_TRUE(LoadImage(base + ".bin", {"program", kMemSize}, cpu->Mem).ok()) << base;
    const auto loaded = debug.Symbols().Load(base + ".sym");
    ASSERT_TRUE(loaded.ok) << loaded.error;
    ASSERT_TRUE(loaded.problems.empty()) << loaded.problems.front();
  }

  int32_t At(const std::string& label) const {
    const auto address = debug.Symbols().AddressOf(label);
    EXPECT_TRUE(address.has_value()) << label;
    return address.value_or(-1);
  }

  // Runs whole frames until the controller stops; false if it never does.
  bool RunUntilStop(int frames = 100) {
    for (int n = 0; n < frames; ++n)
      if (debug.RunFrame()) return true;
    return false;
  }

  // Runs to `label` and checks it got there.
  void RunTo(const std::string& label) {
    debug.RunTo(At(label));
    ASSERT_TRUE(RunUntilStop()) << label;
    ASSERT_EQ(debug.LastStop().kind, StopKind::RunToReached);
    ASSERT_EQ(cpu->PC, At(label));
  }

  std::string StopText() const { return FormatStop(debug.LastStop(), &debug.Symbols()); }

  std::unique_ptr<Cpu> cpu = std::make_unique<Cpu>();
  DebugController debug{*cpu};
};

}  // namespace primo
