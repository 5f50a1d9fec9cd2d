// Watchpoints against an assembled program: each stops after the
// instruction that made the access, naming the address, the byte and the
// instruction; ranges nothing touches (or touches the other way) never stop.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "debug/controller.h"
#include "program_fixture.h"

namespace primo {
namespace {

class WatchTest : public ProgramFixture {
 protected:
  void SetUp() override { Load("debug_watch"); }

  // The program from its first instruction, nothing defined, running.
  void Restart() {
    debug.Model().Clear();
    debug.Continue();
    cpu->CpuReset();
    ASSERT_TRUE(LoadImage(std::string(PRIMO_TEST_PROGRAM_DIR) + "/debug_watch.bin", {"program", kMemSize}, cpu->Mem).ok());
  }
};

TEST_F(WatchTest, EachAccessStopsAfterItsInstructionNamingIt) {
  struct Case {
    const char* watched;  // label of the one watched byte
    Access access;
    Access made;          // the access that stops
    int32_t value;
    const char* by;       // the instruction that made it
    int32_t length;       // PC after the stop is `by` + length
  };
  const Case cases[] = {
      {"src1", Access::Read, Access::Read, 0x22, "copy", 0},      // LDIR's second pass, which repeats
      {"dst2", Access::Write, Access::Write, 0x33, "copy", 2},    // its last pass
      {"pushed", Access::Write, Access::Write, 0x34, "save", 1},  // PUSH's second byte
      {"pair1", Access::Read, Access::Read, 0xBC, "exch", 1},     // EX (SP),HL
      {"pair", Access::Write, Access::Write, 0x78, "exch", 1},
      {"pair", Access::ReadWrite, Access::Read, 0x9A, "exch", 1},  // the first access to it
      {"field3", Access::Write, Access::Write, 0xA5, "poke", 3},   // LD (IX-2),A
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.watched) + ":" + std::string(AccessText(c.access)));
    Restart();
    ASSERT_TRUE(debug.Model().AddWatchpoint(At(c.watched), At(c.watched), c.access).ok);
    ASSERT_TRUE(RunUntilStop(2));
    const StopReason& stop = debug.LastStop();
    EXPECT_EQ(stop.kind, StopKind::Watchpoint);
    EXPECT_EQ(stop.id, 1);
    EXPECT_EQ(stop.address, At(c.watched));
    EXPECT_EQ(stop.access, c.made);
    EXPECT_EQ(stop.value, c.value);
    EXPECT_EQ(stop.instrAddr, At(c.by));
    EXPECT_EQ(cpu->PC, At(c.by) + c.length);
    EXPECT_EQ(stop.pc, cpu->PC);
    EXPECT_EQ(debug.Model().Watchpoints().front().hitCount, 1);
  }
}

TEST_F(WatchTest, TheStopReadsAsALineAndContinueMovesOn) {
  ASSERT_TRUE(debug.Model().AddWatchpoint(At("dst"), At("dst2"), Access::Write).ok);
  const int32_t copy = At("copy");
  const int32_t dst = At("dst");
  for (int pass = 0; pass < 3; ++pass) {
    SCOPED_TRACE(pass);
    ASSERT_TRUE(RunUntilStop(2));
    EXPECT_EQ(debug.LastStop().address, dst + pass);
    EXPECT_EQ(debug.LastStop().value, 0x11 * (pass + 1));
    EXPECT_EQ(cpu->PC, pass < 2 ? copy : copy + 2);
    if (pass < 2) debug.Continue();
  }
  char expected[80];
  std::snprintf(expected, sizeof expected, "watchpoint 1: write of 33h at %04Xh (dst2) by %04Xh (copy)", dst + 2, copy);
  EXPECT_EQ(StopText(), expected);
  debug.Continue();
  EXPECT_FALSE(RunUntilStop(3)) << "nothing writes there again";
}

// Ranges the program never touches, touches only the other way, or only
// fetches from: the run goes on through frames without a stop.
TEST_F(WatchTest, UntouchedRangesNeverStop) {
  struct Case {
    const char* first;
    const char* last;
    Access access;
  };
  const Case cases[] = {
      {"untouched", "untouched", Access::ReadWrite},
      {"dst", "dst2", Access::Read},  // only written
      {"src", "src2", Access::Write},  // only read
      {"poke", "idle", Access::ReadWrite},  // code: fetched, never data
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.first) + ":" + std::string(AccessText(c.access)));
    Restart();
    const int32_t last = std::string(c.last) == "idle" ? At("idle") - 1 : At(c.last);
    ASSERT_TRUE(debug.Model().AddWatchpoint(At(c.first), last, c.access).ok);
    EXPECT_FALSE(RunUntilStop(3)) << StopText();
    EXPECT_EQ(debug.Model().Watchpoints().front().hitCount, 0);
    EXPECT_GE(cpu->Detached().frameEnds, 3);
    EXPECT_EQ(cpu->Mem[At("field3")], 0xA5) << "the whole program ran";
  }
}

// Breakpoints and the step commands still work while the watch loop runs.
TEST_F(WatchTest, BreakpointsAndStepsKeepWorkingBesideAWatch) {
  ASSERT_TRUE(debug.Model().AddWatchpoint(At("untouched"), At("untouched"), Access::ReadWrite).ok);
  ASSERT_TRUE(debug.Model().AddBreakpoint(At("exch")).ok);
  ASSERT_TRUE(RunUntilStop(2));
  EXPECT_EQ(debug.LastStop().kind, StopKind::Breakpoint);
  EXPECT_EQ(cpu->PC, At("exch"));
  debug.StepInto();
  ASSERT_TRUE(RunUntilStop(1));
  EXPECT_EQ(debug.LastStop().kind, StopKind::StepDone);
  EXPECT_EQ(cpu->PC, At("exch") + 1);
  EXPECT_EQ(cpu->H * 256 + cpu->L, 0xBC9A);
  debug.RunTo(At("idle"));
  ASSERT_TRUE(RunUntilStop(1));
  EXPECT_EQ(debug.LastStop().kind, StopKind::RunToReached);
}

}  // namespace
}  // namespace primo
