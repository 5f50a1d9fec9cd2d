// The monitor as a debugger: the "Speed" options as run states, STEP while
// paused, reports that pause the run with one box, register and flag edits
// and their refusals, Save Memory's range, Load Program with its symbols,
// the peek box's reading, and the refresh of the panels.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "monitor/register_table.h"
#include "monitor_fixture.h"

namespace primo {
namespace {

namespace fs = std::filesystem;

// 0000 LD A,1 / 0002 LD B,2 / 0004 LD C,3 / 0006 JR 0006h
const std::vector<uint8_t> kLoads = {0x3E, 0x01, 0x06, 0x02, 0x0E, 0x03, 0x18, 0xFE};
// 0000 NOP / 0001 ED 00, which no executor implements / 0003 JR 0003h
const std::vector<uint8_t> kMissing = {0x00, 0xED, 0x00, 0x18, 0xFE};

class RunControlTest : public MonitorTest {
 protected:
  void Start(const std::vector<uint8_t>& rom) {
    WriteFile("primo64a.rom", rom);
    mon.Form_Load();
  }
  // Each frame yield or paused wait runs `each`; the window closes after
  // `count` of them.
  void RunFor(int count, const std::function<void(int)>& each = {}) {
    int n = 0;
    host.onDoEvents = [&, count] {
      ++n;
      if (each) each(n);
      if (n == count) mon.Form_Unload();
    };
    mon.cSTEP_Click();
  }
  const StopReason& Stop() const { return mon.Debugger().LastStop(); }
};

TEST_F(RunControlTest, SlowIsSelectedAndNothingRunsBeforeStep) {
  Start(kLoads);
  EXPECT_EQ(mon.SelectedOption, kOptionSlow);
  EXPECT_FALSE(mon.Running());
  EXPECT_TRUE(mon.Stopped());
  EXPECT_FALSE(mon.Debugger().Paused());
  // Choosing another speed does not start the run either.
  mon.Option_Click(kOptionUltimate);
  EXPECT_FALSE(mon.Running());
  EXPECT_EQ(cpu.PC, 0);
}

TEST_F(RunControlTest, StepByStepMakesStepRunOneInstructionAndRefreshEveryPanel) {
  Start(kLoads);
  mon.Option_Click(kOptionStepByStep);
  EXPECT_TRUE(mon.Debugger().Paused());
  mon.Text30 = "0";
  cpu.Mem[0x10] = 0x5A;  // shows in the hex rows once they refresh
  mon.Text17 = "16";
  mon.Text21 = "";
  std::vector<int32_t> pcAtWait;
  RunFor(3, [&](int n) {
    pcAtWait.push_back(cpu.PC);
    if (n < 3) mon.cSTEP_Click();  // nested: steers the running loop
  });
  // The first STEP started the loop with one instruction; each later one ran one more.
  EXPECT_EQ(pcAtWait, (std::vector<int32_t>{2, 4, 6}));
  EXPECT_EQ(cpu.A, 1);
  EXPECT_EQ(cpu.B, 2);
  EXPECT_EQ(cpu.C, 3);
  EXPECT_EQ(mon.SelectedOption, kOptionStepByStep);
  EXPECT_EQ(Stop().kind, StopKind::StepDone);
  EXPECT_EQ(mon.TextPC, "6");
  EXPECT_EQ(mon.textC, "3");
  ASSERT_EQ(mon.Picture2.size(), 11u);
  EXPECT_EQ(mon.Picture2[1].substr(0, 9), "00010: 5A");
  EXPECT_EQ(mon.Text21, "90");
  EXPECT_TRUE(host.boxes.empty());
}

TEST_F(RunControlTest, SpeedOptionsPauseAndContinueTheRun) {
  Start(kLoads);
  std::vector<bool> pausedAtYield;
  RunFor(6, [&](int n) {
    pausedAtYield.push_back(mon.Debugger().Paused());
    if (n == 1) mon.Option_Click(kOptionStepByStep);
    if (n == 3) mon.Option_Click(kOptionReal);
    if (n == 4) mon.Pause();
    if (n == 5) mon.Continue();  // back to the speed chosen last
  });
  EXPECT_EQ(pausedAtYield, (std::vector<bool>{false, true, true, false, true, false}));
  EXPECT_EQ(mon.SelectedOption, kOptionReal);
  EXPECT_EQ(Stop().kind, StopKind::None);
}

TEST_F(RunControlTest, MissingOpcodePausesOnItWithOneBox) {
  // The plain loop and the checking one (a breakpoint elsewhere) alike.
  for (const bool withBreakpoint : {false, true}) {
    SCOPED_TRACE(withBreakpoint);
    Start(kMissing);
    mon.Debugger().Model().Clear();
    if (withBreakpoint) {
      ASSERT_TRUE(mon.Debugger().Model().AddBreakpoint(0x4000).ok);
    }
    mon.Option_Click(kOptionSlow);
    host.boxes.clear();
    host.quit = false;
    int32_t pcAtWait = -1;
    RunFor(3, [&](int) { pcAtWait = cpu.PC; });
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_NE(host.boxes[0].text.find("ED0\r\n"), std::string::npos);
    EXPECT_EQ(Stop().kind, StopKind::MissingOpcode);
    EXPECT_EQ(Stop().detail, "ED00");
    EXPECT_EQ(FormatStop(Stop(), nullptr), "missing opcode ED00 at 0002h");
    EXPECT_EQ(pcAtWait, 2);  // held on the byte after the prefix, which runs next
    EXPECT_EQ(cpu.PrefixClass, Prefix::None);
    EXPECT_LE(cpu.R, 255);
    EXPECT_EQ(mon.SelectedOption, kOptionStepByStep);
    EXPECT_EQ(mon.TextPC, "2");
  }
}

TEST_F(RunControlTest, ContinueAfterAReportRunsOnFromThere) {
  Start(kMissing);
  RunFor(3, [&](int n) {
    if (n == 1) mon.Continue();
  });
  EXPECT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(cpu.PC, 3);  // ED's second byte ran as a NOP, then the JR loop
  EXPECT_FALSE(mon.Debugger().Paused());
}

TEST_F(RunControlTest, AReportOutsideTheRunOnlySelectsStepByStep) {
  Start(kLoads);
  cpu.PrefixClass = Prefix::ED;
  cpu.Opcode = 0x77;
  mon.MissingOP();
  EXPECT_EQ(mon.SelectedOption, kOptionStepByStep);
  EXPECT_FALSE(mon.Debugger().Paused());
  EXPECT_EQ(Stop().kind, StopKind::None);
}

TEST_F(RunControlTest, BreakpointStopRefreshesAndCallsTheStopHook) {
  Start(kLoads);
  mon.DebuggerCursor = 4;
  mon.ToggleBreakpoint();
  ASSERT_EQ(mon.Debugger().Model().Breakpoints().size(), 1u);
  int hooks = 0;
  mon.onStop = [&] { ++hooks; };
  RunFor(1);
  EXPECT_EQ(hooks, 1);
  EXPECT_EQ(Stop().kind, StopKind::Breakpoint);
  EXPECT_EQ(mon.TextPC, "4");
  EXPECT_EQ(mon.textB, "2");
  EXPECT_EQ(mon.SelectedOption, kOptionStepByStep);
  // The same place again takes it away.
  mon.ToggleBreakpoint();
  EXPECT_TRUE(mon.Debugger().Model().Breakpoints().empty());
}

TEST_F(RunControlTest, ToggleBreakpointAtPcAndRefusalsAreSaid) {
  Start(kLoads);
  cpu.PC = 0x1234;
  mon.ToggleBreakpoint();
  ASSERT_EQ(mon.Debugger().Model().Breakpoints().size(), 1u);
  EXPECT_EQ(mon.Debugger().Model().Breakpoints()[0].address, 0x1234);
  cpu.PC = 70000;  // past the Z80's address space, where breakpoints cannot be
  mon.ToggleBreakpoint();
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_NE(host.boxes[0].text.find("70000"), std::string::npos);
  EXPECT_EQ(mon.Debugger().Model().Breakpoints().size(), 1u);
  // Run to Cursor without a cursor says so and runs nothing.
  mon.MenuClick(MonitorCommand::cRunToCursor);
  EXPECT_EQ(host.boxes.size(), 2u);
  EXPECT_FALSE(mon.Running());
}

TEST_F(RunControlTest, RunToCursorStopsThere) {
  Start(kLoads);
  RunFor(1, [&](int) {});
  host.quit = false;
  mon.Option_Click(kOptionStepByStep);
  cpu.PC = 0;
  mon.DebuggerCursor = 4;
  int32_t pcAtWait = -1;
  host.onDoEvents = [&] {
    pcAtWait = cpu.PC;
    mon.Form_Unload();
  };
  mon.MenuClick(MonitorCommand::cRunToCursor);
  EXPECT_EQ(pcAtWait, 4);
  EXPECT_EQ(Stop().kind, StopKind::RunToReached);
}

TEST_F(RunControlTest, TimerRefreshesThePanelsOnlyWhileRunning) {
  Start(kLoads);
  cpu.A = 7;
  mon.Timer1_Timer();
  EXPECT_EQ(mon.textA, "255");  // stopped: the panel stays a snapshot
  RunFor(2, [&](int n) {
    if (n == 1) mon.Timer1_Timer();
  });
  EXPECT_EQ(mon.textA, "1");
  EXPECT_EQ(mon.TextPC, "6");
}

// ---- register and flag boxes ----

struct EditCase {
  const char* box;  // control name
  const char* text;
  bool accepted;
  int32_t value;        // the register afterwards
  const char* message;  // part of the refusal
};

TEST_F(RunControlTest, EveryRegisterBoxTakesAValueWhileStopped) {
  const EditCase cases[] = {
      {"textB", "12", true, 12, nullptr},
      {"textbh", "1f", true, 0x1F, nullptr},
      {"Texta2", "+007", true, 7, nullptr},
      {"texta2h", " FF ", true, 255, nullptr},
      {"TextPC", "65535", true, 65535, nullptr},
      {"textPCh", "8000", true, 0x8000, nullptr},
      {"textSP", "256", true, 256, nullptr},
      {"textIM", "2", true, 2, nullptr},
      {"textIFF1", "1", true, 1, nullptr},
      {"textrh", "7F", true, 0x7F, nullptr},
      {"textA", "256", false, 255, "The value 256 does not fit register A (0 to 255)."},
      {"textbh", "100", false, 255, "The value 100 does not fit register B (0 to FF)."},
      {"textIM", "3", false, 0, "does not fit register IM (0 to 2)"},
      {"textIFF2", "2", false, 0, "register IFF2 (0 to 1)"},
      {"TextIX", "65536", false, 65535, "(0 to 65535)"},
      {"textC", "1f", false, 255, "\"1f\" is not a decimal number for register C (0 to 255)."},
      {"textch", "G", false, 255, "is not a hexadecimal number"},
      {"textD", "", false, 255, "is not a decimal number"},
      {"textD", "-1", false, 255, "is not a decimal number"},
      {"TextIY", "99999999999999999999", false, 65535, "does not fit register IY"},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.box);
    Start(kLoads);
    host.boxes.clear();
    const RegisterRow* row = nullptr;
    const RegisterBox* box = nullptr;
    for (const RegisterRow& r : kRegisterRows) {
      if (r.decimal.name == c.box) box = &r.decimal;
      if (r.hex.name == c.box) box = &r.hex;
      if (box && !row) row = &r;
    }
    ASSERT_NE(box, nullptr);
    mon.*box->text = c.text;
    mon.RegisterBox_KeyDown(*row, *box, kKeyEnter, 0);
    EXPECT_EQ(cpu.*row->value, c.value);
    if (c.accepted) {
      EXPECT_TRUE(host.boxes.empty());
      EXPECT_EQ(mon.*row->decimal.text, std::to_string(c.value));  // both boxes show it
    } else {
      ASSERT_EQ(host.boxes.size(), 1u);
      EXPECT_NE(host.boxes[0].text.find(c.message), std::string::npos) << host.boxes[0].text;
    }
  }
}

TEST_F(RunControlTest, OnlyAAndIyWriteBackWhileRunning) {
  Start(kLoads);
  const RegisterRow& d = *FindRegisterRow("textdh");
  const RegisterRow& iy = *FindRegisterRow("textiyh");
  RunFor(1, [&](int) {
    mon.textdh = "42";
    mon.RegisterBox_KeyDown(d, d.hex, kKeyEnter, 0);
    mon.textiyh = "1234";
    mon.RegisterBox_KeyDown(iy, iy.hex, kKeyEnter, 0);
    mon.TFlag[6] = "0";
    mon.TFlag_KeyDown(6, kKeyEnter);
  });
  EXPECT_EQ(cpu.D, 255);
  EXPECT_EQ(cpu.IY, 0x1234);
  EXPECT_EQ(cpu.FlagZ, 1);
  // Paused, D takes it.
  host.quit = false;
  RunFor(1, [&](int) {
    mon.Pause();
    mon.textdh = "42";
    mon.RegisterBox_KeyDown(d, d.hex, kKeyEnter, 0);
  });
  EXPECT_EQ(cpu.D, 0x42);
}

TEST_F(RunControlTest, FlagBoxesTakeZeroOrOne) {
  Start(kLoads);
  mon.TFlag[6] = "0";  // Z
  mon.TFlag_KeyDown(6, kKeyEnter);
  EXPECT_EQ(cpu.FlagZ, 0);
  mon.TFlag[16] = "0";  // C'
  mon.TFlag_KeyDown(16, kKeyEnter);
  EXPECT_EQ(cpu.AltFlagC, 0);
  EXPECT_EQ(mon.TFlag[16], "0");
  mon.TFlag[7] = "2";  // S
  mon.TFlag_KeyDown(7, kKeyEnter);
  EXPECT_EQ(cpu.FlagS, 1);
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].text, "The value \"2\" does not fit flag S (0 or 1).");
  mon.TFlag[8] = "1";  // a label, not a value
  mon.TFlag_KeyDown(8, kKeyEnter);
  EXPECT_EQ(host.boxes.size(), 1u);
}

// ---- memory ----

TEST_F(RunControlTest, PeekReadsAnyDecimalWholeNumberInRange) {
  Start(kLoads);
  cpu.Mem[131071] = 77;
  const struct {
    const char* text;
    const char* shown;
  } cases[] = {
      {"2", "6"},       {"0002", "6"},  {"+2", "6"},    {" 00000000000002 ", "6"}, {"131071", "77"},
      {"131072", ""},   {"-1", ""},     {"2x", ""},     {"+", ""},                 {"99999999999999999999", ""},
  };
  for (const auto& c : cases) {
    mon.Text17 = c.text;
    mon.Text17_Change();
    EXPECT_EQ(mon.Text21, c.shown) << c.text;
  }
}

TEST_F(RunControlTest, SaveMemoryWritesTheRangeOrRefusesIt) {
  Start(kLoads);
  mon.Debugger().Symbols().Add("loop", 6);
  mon.SaveMemory("2", "loop", "part.bin");
  EXPECT_EQ(ReadFile("part.bin"), (std::vector<uint8_t>{0x06, 0x02, 0x0E, 0x03, 0x18}));
  mon.SaveMemory("0x1FFFF", "1FFFFh", "top.bin");  // hex either way; the last byte alone
  ASSERT_TRUE(host.boxes.empty()) << host.boxes[0].text;
  EXPECT_EQ(ReadFile("top.bin").size(), 1u);

  const struct {
    const char* start;
    const char* end;
    const char* message;
  } refused[] = {
      {"0", "131072", "\"131072\" is no number from 0 to 131071"},
      {"-1", "5", "\"-1\" is no number from 0 to 131071"},
      {"6", "5", "the end 5 lies before the start 6"},
      {"x", "5", "unknown label \"x\""},
      {"", "5", "no address"},
  };
  for (const auto& r : refused) {
    host.boxes.clear();
    mon.SaveMemory(r.start, r.end, "bad.bin");
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_NE(host.boxes[0].text.find(r.message), std::string::npos) << host.boxes[0].text;
    EXPECT_FALSE(fs::exists("bad.bin"));
  }
  // A file that cannot be written is said by name.
  host.boxes.clear();
  fs::create_directory("dir.bin");
  mon.SaveMemory("0", "1", "dir.bin");
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_NE(host.boxes[0].text.find("\"dir.bin\""), std::string::npos);
}

TEST_F(RunControlTest, LoadProgramTakesTheSymbolsBesideIt) {
  Start(kLoads);
  fs::create_directory("progs");
  WriteFile("progs/demo.obj", {0xC3, 0x03, 0x00, 0xC9});
  std::ofstream("progs/demo.sym") << "entry\tEQU 00003H\nthis is no symbol line\n";
  mon.Debugger().Symbols().Add("stale", 1);
  mon.LoadProgram("progs/demo.obj");
  EXPECT_EQ(cpu.Mem[3], 0xC9);
  EXPECT_EQ(mon.Debugger().Symbols().LabelAt(3), "entry");
  EXPECT_EQ(mon.Debugger().Symbols().LabelAt(1), "");  // the old program's labels went
  // The bad line is reported, the good ones kept.
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_NE(host.boxes[0].text.find("demo.sym"), std::string::npos) << host.boxes[0].text;
  EXPECT_TRUE(mon.File1Visible);  // the dialog does not use up the file list

  // A missing image changes nothing, symbols included.
  host.boxes.clear();
  mon.LoadProgram("progs/none.obj");
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].text, "Cannot read the program image \"progs/none.obj\": No such file or directory");
  EXPECT_EQ(mon.Debugger().Symbols().LabelAt(3), "entry");
}

TEST_F(RunControlTest, HelpItemsSayWhatTheyAreAbout) {
  Start(kLoads);
  mon.KeyboardHelp = "keys";
  mon.MenuClick(MonitorCommand::cAbout);
  mon.MenuClick(MonitorCommand::cKeyboard);
  ASSERT_EQ(host.boxes.size(), 2u);
  EXPECT_NE(host.boxes[0].text.find(kProjectDescription), std::string::npos);
  EXPECT_NE(host.boxes[0].text.find("Z80 Core 1."), std::string::npos);
  EXPECT_EQ(host.boxes[1].text, "keys");
}

}  // namespace
}  // namespace primo
