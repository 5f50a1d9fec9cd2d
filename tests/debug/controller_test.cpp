// Run control against small assembled programs: step into, over and out,
// run to, breakpoints with ignore counts and conditions, port breaks, and
// the stop reasons they leave.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "debug/controller.h"
#include "program_fixture.h"

namespace primo {
namespace {

// Every test here starts from the debug_steps program: SetUp loads its image and symbols into the
// fixture's Cpu before each TEST_F, and Load fails the test if either file is missing or has
// problems.
class ControllerTest : public ProgramFixture {
 protected:
  void SetUp() override { Load("debug_steps"); }
};

// A second Cpu that is stepped without the controller serves as the reference, so each StepInto
// must advance the PC, the T-state count and R exactly as one core step does, for unprefixed, CB,
// DD, FD, ED, DDCB and FDCB instructions alike.
TEST_F(ControllerTest, StepIntoRunsOneWholeInstructionOfEachPrefixClass) {
  RunTo("start");
  // The same program stepped by the core alone, instruction by instruction.
  auto reference = std::make_unique<Cpu>();
  ASSERT_TRUE(LoadImage(std::string(PRIMO_TEST_PROGRAM_DIR) + "/debug_steps.bin", {"program", kMemSize}, reference->Mem).ok());
  while (reference->PC != At("start")) reference->Step();
  struct Case {
    const char* instruction;
    int length;
  };
  // The cases must be in program order, because each step begins where the one before it ended;
  // each length is the whole encoding, prefixes and operands included.
  const Case cases[] = {
      {"LD SP,0", 3},    {"NOP", 1},  {"RLC B", 2},       {"LD IX,data", 4},
      {"LD IY,data", 4}, {"IM 1", 2}, {"RLC (IX+1)", 4},  {"RLC (IY+2)", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.instruction);
    const int32_t pc = cpu->PC;
    // RunFrame returns true once the controller stops, so the ASSERT means the step finished
    // inside this frame.
    debug.StepInto();
    ASSERT_TRUE(debug.RunFrame());
    reference->Step();
    EXPECT_EQ(cpu->PC, pc + c.length);
    EXPECT_EQ(cpu->TStates, reference->TStates);
    EXPECT_EQ(cpu->R, reference->R);
    // PrefixClass back at None shows that the step did not pause between a prefix and its opcode.
    EXPECT_EQ(cpu->PrefixClass, Prefix::None);
    EXPECT_EQ(debug.LastStop().kind, StopKind::StepDone);
    EXPECT_EQ(debug.LastStop().pc, cpu->PC);
    EXPECT_TRUE(debug.Paused());
  }
  // After the eight steps the PC sits on calls, so these instructions lie directly before that
  // label.
  EXPECT_EQ(cpu->PC, At("calls"));
  EXPECT_EQ(cpu->Mem[At("data") + 1], 4);  // RLC (IX+1) of 2
  EXPECT_EQ(cpu->Mem[At("data") + 2], 6);  // RLC (IY+2) of 3
}

// TStates starts one short of kFrameTStates, so the single instruction stepped ends the frame:
// frameEnds must rise by exactly one, and the stop is still StepDone after the three-byte LD SP,0.
TEST_F(ControllerTest, StepIntoEndsTheFrameWhenTheInstructionFinishesIt) {
  RunTo("start");
  cpu->TStates = kFrameTStates - 1;
  const int frames = cpu->Detached().frameEnds;
  debug.StepInto();
  EXPECT_TRUE(debug.RunFrame());
  EXPECT_EQ(cpu->Detached().frameEnds, frames + 1);
  EXPECT_EQ(cpu->TStates, 0);
  EXPECT_EQ(cpu->PC, At("start") + 3);
  EXPECT_EQ(debug.LastStop().kind, StopKind::StepDone);
}

// Paused, a frame executes nothing and the PC stays at its reset value of 0000h; after Continue
// the frame runs to its end without a stop, so RunFrame returns false.
TEST_F(ControllerTest, PausedRunsNothingUntilACommand) {
  debug.Pause();
  const int32_t pc = cpu->PC;
  EXPECT_TRUE(debug.RunFrame());
  EXPECT_EQ(cpu->PC, pc);
  EXPECT_EQ(StopText(), "paused at 0000h");
  debug.Continue();
  EXPECT_FALSE(debug.RunFrame());
  EXPECT_NE(cpu->PC, pc);
}

TEST_F(ControllerTest, StepOverComesBackAfterCallsRstLoopsAndBlockCopies) {
  struct Case {
    const char* at;       // label to run to first
    int skip;             // instructions to step into after it
    int length;           // of the instruction stepped over
    const char* check;
  };
  // Each case runs to `at`, steps over `skip` instructions, then steps over one more; it must land
  // at pc + length with SP unchanged, so any call's return address has been popped and any loop or
  // block copy has finished. Here "copy" with skip 2 reaches CALL C after LDIR and SCF, and the
  // last case shows that a plain NOP stepped over behaves like a step into.
  const Case cases[] = {
      {"calls", 0, 3, "CALL sub1"},  {"calls", 1, 1, "RST 8"},       {"loop", 0, 2, "DJNZ back"},
      {"copy", 0, 2, "LDIR"},        {"copy", 2, 3, "CALL C taken"}, {"copy", 3, 3, "CALL NC not taken"},
      {"start", 1, 1, "NOP (as step into)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.check);
    // The reset, the reload and Continue clear the previous case's paused state and memory changes
    // before RunTo.
    cpu->CpuReset();
    Load("debug_steps");
    debug.Continue();
    RunTo(c.at);
    for (int n = 0; n < c.skip; ++n) {
      debug.StepOver();
      ASSERT_TRUE(RunUntilStop());
    }
    const int32_t pc = cpu->PC;
    const int32_t sp = cpu->SP;
    debug.StepOver();
    ASSERT_TRUE(RunUntilStop());
    EXPECT_EQ(debug.LastStop().kind, StopKind::StepDone);
    EXPECT_EQ(cpu->PC, pc + c.length);
    EXPECT_EQ(cpu->SP, sp);
  }
}

TEST_F(ControllerTest, StepOverACallThatRunsForManyFrames) {
  // The instruction three bytes before done is the long-running CALL, so a step over it must stop
  // at done.
  const int32_t call = At("done") - 3;
  debug.RunTo(call);
  ASSERT_TRUE(RunUntilStop());
  const int frames = cpu->Detached().frameEnds;
  debug.StepOver();
  // The step over is still pending after a frame, so the state stays Running rather than paused.
  EXPECT_FALSE(debug.RunFrame());  // a whole frame passes inside the call
  EXPECT_EQ(debug.State(), DebugController::RunState::Running);
  ASSERT_TRUE(RunUntilStop());
  EXPECT_EQ(cpu->PC, At("done"));
  EXPECT_GT(cpu->Detached().frameEnds - frames, 10);
  EXPECT_EQ(debug.LastStop().kind, StopKind::StepDone);
}

TEST_F(ControllerTest, ABreakpointInsideASteppedOverCallStopsFirst) {
  RunTo("calls");
  // The breakpoint at sub1 lies inside the call being stepped over, so it stops the run before the
  // step over can finish.
  ASSERT_TRUE(debug.Model().AddBreakpoint(At("sub1")).ok);
  debug.StepOver();
  ASSERT_TRUE(RunUntilStop());
  EXPECT_EQ(StopText(), "breakpoint 1 at 0077h (sub1)");
  // Going on from it does not come back to the finished step over.
  debug.Continue();
  EXPECT_FALSE(debug.RunFrame());
}

TEST_F(ControllerTest, StepOutReturnsOneLevelAtATime) {
  RunTo("inner");
  // afterInner is outer plus the one-byte PUSH AF and the three-byte CALL inner, which is where
  // the taken RET NZ returns to.
  const int32_t afterInner = At("outer") + 1 + 3;  // PUSH AF, CALL inner
  debug.StepOut();  // through RET NZ, taken
  ASSERT_TRUE(RunUntilStop());
  EXPECT_EQ(cpu->PC, afterInner);
  EXPECT_EQ(debug.LastStop().kind, StopKind::StepDone);
  // A stack rise from POP AF inside outer does not end the step out; only outer's RET does,
  // landing after CALL C,outer.
  debug.StepOut();  // past POP AF, which also raises the stack, to the RET
  ASSERT_TRUE(RunUntilStop());
  EXPECT_EQ(cpu->PC, At("copy") + 2 + 1 + 3);  // LDIR, SCF, CALL C,outer
  EXPECT_EQ(cpu->SP, 0);  // the stack began at 0: FFFEh + 2 is above it
}

TEST_F(ControllerTest, StepOutOfASubroutineAndOfAnRst) {
  RunTo("sub1");
  debug.StepOut();
  ASSERT_TRUE(RunUntilStop());
  // Stepping out of sub1 lands after the three-byte CALL sub1, at calls + 3; stepping out of rst8
  // lands after the one-byte RST 8, at calls + 4.
  EXPECT_EQ(cpu->PC, At("calls") + 3);
  RunTo("rst8");
  debug.StepOut();
  ASSERT_TRUE(RunUntilStop());
  EXPECT_EQ(cpu->PC, At("calls") + 4);
}

TEST_F(ControllerTest, RunToStopsThereAndOnlyThere) {
  debug.RunTo(At("copy"));
  ASSERT_TRUE(RunUntilStop());
  EXPECT_EQ(StopText(), "reached 0069h (copy)");
  // An address the program never reaches: it keeps running.
  debug.RunTo(At("data"));
  EXPECT_FALSE(RunUntilStop(3));
  EXPECT_EQ(debug.State(), DebugController::RunState::Running);
}

// The breakpoint stops before DEC BC runs, while BC is still 0; Continue runs it, so BC wraps from
// 0 to FFFFh before the loop returns to slowlp for a second hit.
TEST_F(ControllerTest, BreakpointStopsBeforeTheInstructionAndContinueMovesOn) {
  const auto added = debug.Model().AddBreakpoint(At("slowlp"));
  ASSERT_TRUE(added.ok);
  ASSERT_TRUE(RunUntilStop());
  EXPECT_EQ(StopText(), "breakpoint 1 at 0087h (slowlp)");
  EXPECT_EQ(cpu->PC, At("slowlp"));
  EXPECT_EQ(cpu->B * 256 + cpu->C, 0);  // DEC BC has not run
  debug.Continue();
  ASSERT_TRUE(RunUntilStop());
  EXPECT_EQ(cpu->B * 256 + cpu->C, 0xFFFF);
  EXPECT_EQ(debug.Model().Breakpoints()[0].hitCount, 2);
}

TEST_F(ControllerTest, IgnoreCountsAndConditionsChooseTheHit) {
  struct Case {
    const char* condition;
    int64_t ignore;
    int bcAtStop;
    int64_t hits;
  };
  // The ignore count skips that many qualifying hits, and the condition decides which passes
  // qualify. With no condition and ignore 2, BC has been 0, FFFFh and FFFEh, so the stop comes at
  // FFFEh on hit 3. In the third case BC = 0 meets the condition but is ignored, and 7FFFh is the
  // next value under 8000h.
  const Case cases[] = {
      {"", 2, 0xFFFE, 3},                       // the third hit
      {"BC == 1234h", 0, 0x1234, 1},            // hits count only when it holds
      {"BC < 0x8000 && [8Dh] == 1", 1, 0x7FFF, 2},  // 8Dh: data; BC = 0 was the first
      {"!(B != 0) && C == 200", 0, 200, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.condition);
    cpu->CpuReset();
    Load("debug_steps");
    // Clear lets each case's breakpoint start again as id 1 with a hit count of 0.
    debug.Model().Clear();
    debug.Continue();
    const auto added = debug.Model().AddBreakpoint(At("slowlp"), c.condition, c.ignore);
    ASSERT_TRUE(added.ok) << added.error;
    ASSERT_TRUE(RunUntilStop());
    EXPECT_EQ(debug.LastStop().kind, StopKind::Breakpoint);
    EXPECT_EQ(cpu->B * 256 + cpu->C, c.bcAtStop);
    EXPECT_EQ(debug.Model().Breakpoints()[0].hitCount, c.hits);
  }
}

// A disabled breakpoint lets two frames pass without a stop; enabling it again stops within two
// frames; after removal, Continue runs on with no stop.
TEST_F(ControllerTest, DisabledOrRemovedBreakpointsDoNotStop) {
  const int id = debug.Model().AddBreakpoint(At("slowlp")).id;
  ASSERT_TRUE(debug.Model().EnableBreakpoint(id, false).ok);
  EXPECT_FALSE(RunUntilStop(2));
  ASSERT_TRUE(debug.Model().EnableBreakpoint(id, true).ok);
  EXPECT_TRUE(RunUntilStop(2));
  ASSERT_TRUE(debug.Model().RemoveBreakpoint(id).ok);
  debug.Continue();
  EXPECT_FALSE(RunUntilStop(2));
}

TEST_F(ControllerTest, RunInstructionsStopsAtABreakpointWithinTheCount) {
  ASSERT_TRUE(debug.Model().AddBreakpoint(At("calls")).ok);
  int64_t done = 0;
  // RunInstructions returns false when the count runs out without a stop, and it stores in done
  // how many instructions it ran.
  EXPECT_FALSE(debug.RunInstructions(3, &done));
  EXPECT_EQ(done, 3);
  // The breakpoint stops before calls executes, so six more instructions lead there: three plus
  // six, nine in all.
  EXPECT_TRUE(debug.RunInstructions(100, &done));
  EXPECT_EQ(cpu->PC, At("calls"));
  EXPECT_EQ(done, 6);  // nine instructions lead there
}

class PortBreakTest : public ProgramFixture {
 protected:
  void SetUp() override { Load("debug_ports"); }
};

TEST_F(PortBreakTest, EachInAndOutStopsBeforeItRunsOnItsPort) {
  struct Case {
    int port;
    PortDirection direction;
    int offset;  // of the instruction from "again"
    const char* text;
    int next;    // where continuing stops next
  };
  // offset is the IN or OUT instruction at which the break stops on the first pass. next equal to
  // offset means the same instruction matches again on the following pass, where D has become 1; a
  // larger next is a later match in the same pass. The Both case stops at the IN at 6 and then at
  // the OUT at 8.
  const Case cases[] = {
      {63, PortDirection::In, 0, "port break 1: in from port 63 at 0008h (again)", 0},
      {30, PortDirection::Out, 2, "port break 1: out to port 30 at 000Ah", 2},
      {10, PortDirection::In, 6, "port break 1: in from port 10 at 000Eh", 6},  // C alone: B is FFh
      {10, PortDirection::Out, 8, "port break 1: out to port 10 at 0010h", 8},
      {63, PortDirection::Out, 12, "port break 1: out to port 63 at 0014h", 12},  // OUTI
      {10, PortDirection::Both, 6, "port break 1: in from port 10 at 000Eh", 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    cpu->CpuReset();
    Load("debug_ports");
    debug.Model().Clear();
    debug.Continue();
    ASSERT_TRUE(debug.Model().AddPortBreak(c.port, c.direction).ok);
    ASSERT_TRUE(RunUntilStop(2));
    EXPECT_EQ(StopText(), c.text);
    EXPECT_EQ(cpu->PC, At("again") + c.offset);
    // D still 0 marks the program's first pass through the loop.
    EXPECT_EQ(cpu->D, 0);  // the first pass
    // Continuing runs that instruction and stops at the next on the port.
    debug.Continue();
    ASSERT_TRUE(RunUntilStop(2));
    EXPECT_EQ(cpu->PC, At("again") + c.next);
    EXPECT_EQ(cpu->D, c.next > c.offset ? 0 : 1);
  }
}

// A port nothing uses and the wrong direction on a used port never stop: the loop goes round and
// both hit counts stay 0.
TEST_F(PortBreakTest, OtherPortsAndDirectionsDoNotStop) {
  ASSERT_TRUE(debug.Model().AddPortBreak(64, PortDirection::Both).ok);
  ASSERT_TRUE(debug.Model().AddPortBreak(30, PortDirection::In).ok);
  EXPECT_FALSE(RunUntilStop(2));
  EXPECT_NE(cpu->D, 0);  // it went round
  for (const PortBreak& p : debug.Model().PortBreaks()) EXPECT_EQ(p.hitCount, 0);
}

TEST_F(PortBreakTest, StepOutKeepsPortBreaksActive) {
  ASSERT_TRUE(debug.Model().AddPortBreak(30, PortDirection::Out).ok);
  // With no RET, the step out never completes, but the OUT to port 30 still stops the run as a
  // PortBreak.
  debug.StepOut();  // there is no return in this program
  ASSERT_TRUE(RunUntilStop(2));
  EXPECT_EQ(debug.LastStop().kind, StopKind::PortBreak);
}

// The matching alone, on accesses given to it: range, kind and the first hit.
TEST(WatchpointMatchTest, AnAccessInTheRangeAndKindStopsNamingTheInstruction) {
  auto cpu = std::make_unique<Cpu>();
  DebugController debug(*cpu);
  ASSERT_TRUE(debug.Model().AddWatchpoint(0x8000, 0x80FF, Access::Write).ok);
  ASSERT_TRUE(debug.Model().AddWatchpoint(0x9000, 0x9000, Access::Read).ok);
  // The first access is a read in a write-only range, the second a write one below that range, and
  // the third a write to a read-only watch; none matches.
  const MemoryAccess missed[] = {{0x8000, 1, Access::Read}, {0x7FFF, 1, Access::Write}, {0x9000, 1, Access::Write}};
  EXPECT_FALSE(debug.CheckAccesses(missed, 0x100));
  const MemoryAccess hit[] = {{0x1234, 9, Access::Read}, {0x80FF, 0x3C, Access::Write}};
  // CheckAccesses takes 0x100 as the address of the instruction that made the accesses, while the
  // stop's pc comes from the Cpu, set here to 0x104.
  cpu->PC = 0x104;
  // The write to 80FFh, the last byte of the first range, matches watchpoint 1 even though the
  // read before it matches nothing.
  EXPECT_TRUE(debug.CheckAccesses(hit, 0x100));
  EXPECT_EQ(FormatStop(debug.LastStop(), nullptr), "watchpoint 1: write of 3Ch at 80FFh by 0100h");
  EXPECT_EQ(debug.LastStop().pc, 0x104);
  EXPECT_TRUE(debug.Paused());
}

TEST(StopFormatTest, EveryKindReadsAsALine) {
  SymbolTable symbols;
  symbols.Add("main_loop", 0x123);
  // MakeStop takes kind, pc, id, address, value and instrAddr in that order. A watchpoint stop
  // names instrAddr, not pc, with its label.
  StopReason read = MakeStop(StopKind::Watchpoint, 0x126, 2, 0x8000, 7, 0x123);
  read.access = Access::Read;
  // For a port break, the port number is held in the address field.
  StopReason out = MakeStop(StopKind::PortBreak, 0x123, 3, 30, 0, 0x123);
  out.direction = PortDirection::Out;
  StopReason missing = MakeStop(StopKind::MissingOpcode, 0x1234);
  missing.detail = "ED77";
  struct Case {
    StopReason reason;
    const char* text;
  };
  // A label is appended only where an address has one (0x123 here); FFFFh and 0040h print bare.
  // The missing-opcode detail text is printed as it was given.
  const Case cases[] = {
      {MakeStop(StopKind::Breakpoint, 0x123, 1, 0x123), "breakpoint 1 at 0123h (main_loop)"},
      {MakeStop(StopKind::Pause, 0x123), "paused at 0123h (main_loop)"},
      {MakeStop(StopKind::StepDone, 0xFFFF), "step done at FFFFh"},
      {MakeStop(StopKind::RunToReached, 0x123, 0, 0x123), "reached 0123h (main_loop)"},
      {read, "watchpoint 2: read of 07h at 8000h by 0123h (main_loop)"},
      {out, "port break 3: out to port 30 at 0123h (main_loop)"},
      {missing, "missing opcode ED77 at 1234h"},
      {MakeStop(StopKind::TraceMismatch, 0x40), "trace mismatch at 0040h"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatStop(c.reason, &symbols), c.text);
}

}  // namespace
}  // namespace primo
