// The trace-log check: the state line, LogELL against hand-made reference
// lines, opening and closing the log, and whole runs of EmuCore verified
// against a trace recorded from the same program.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "monitor/debug_views.h"
#include "monitor/trace_verify.h"
#include "monitor/z80mon.h"
#include "platform/recording_host.h"
#include "monitor_fixture.h"
#include "support/scratch_dir.h"

namespace primo {
namespace {

namespace fs = std::filesystem;

void WriteText(const std::string& name, const std::string& text) {
  std::ofstream file(name, std::ios::binary | std::ios::trunc);
  file << text;
}

// The power-on state with SP = 0, after instruction 1 at address 0, is the
// window's sample line; only the instruction text differs.
constexpr std::string_view kSample = kTraceSampleLine;
// kSample with the number, Y/H/X and Y'/H'/X' columns masked.
constexpr std::string_view kSampleMasked =
    "xxxxx  0000  LD SP,0000H     FF 11xxx111  FF FF FF FF FF FF FFFF FFFF 0000 FF 11xxx111  FF FF FF FF FF FF";

// Replaces the characters from a 1-based column on.
std::string Put(std::string line, size_t column, std::string_view text) {
  line.replace(column - 1, text.size(), text);
  return line;
}

// A full trace line as LogELL shows it.
std::string Masked(const std::string& line) { return Put(Put(Put(line, 1, "xxxxx"), 35, "xxx"), 81, "xxx"); }

class TraceLogTest : public MonitorTest {
 protected:
  // The state of the sample line, as the run loop leaves it.
  void SampleState() {
    cpu.SP = 0;
    cpu.InstrCount = 1;
    cpu.InstrAddr = 0;
    mon.Textmnemonik = "LD SP,nn";
  }

  // Writes the log and ticks "Verify Log file".
  void OpenLog(const std::string& text) {
    WriteText("trace.log", text);
    mon.Check1 = true;
    mon.Check1_Click();
    ASSERT_TRUE(mon.Check1);
  }

  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const auto& box : host.boxes) texts.push_back(box.text);
    return texts;
  }

};

// ---- the state line ----

TEST_F(TraceLogTest, StateLinePutsEveryFieldInItsColumns) {
  SampleState();
  EXPECT_EQ(StateLine(cpu, "LD SP,nn"), Put(std::string(kSample), 14, "LD SP,nn       "));

  cpu.InstrCount = 123456, cpu.InstrAddr = 165;
  cpu.A = 0x1A, cpu.B = 0x2B, cpu.C = 0x3C, cpu.D = 0x4D, cpu.E = 0x5E, cpu.H = 0x6F, cpu.L = 0x70;
  cpu.IX = 0x1234, cpu.IY = 0xABCD, cpu.SP = 0x0F0E;
  cpu.AltA = 0x81, cpu.AltB = 0x92, cpu.AltC = 0xA3, cpu.AltD = 0xB4, cpu.AltE = 0xC5, cpu.AltH = 0xD6,
  cpu.AltL = 0xE7;
  // S Z Y H X P N C = 1 0 1 0 0 1 0 1, and the opposite bits in F'.
  cpu.FlagS = 1, cpu.FlagZ = 0, cpu.Flag5 = 1, cpu.FlagH = 0, cpu.Flag3 = 0, cpu.FlagPV = 1, cpu.FlagN = 0,
  cpu.FlagC = 1;
  cpu.AltFlagS = 0, cpu.AltFlagZ = 1, cpu.AltFlag5 = 0, cpu.AltFlagH = 1, cpu.AltFlag3 = 1, cpu.AltFlagPV = 0,
  cpu.AltFlagN = 1, cpu.AltFlagC = 0;
  // The instruction column takes 15 characters of the mnemonic.
  EXPECT_EQ(StateLine(cpu, "IN F,(C)* / IN (C)*"),
            "123456 00A5  IN F,(C)* / IN  1A 10100101  2B 3C 4D 5E 6F 70 1234 ABCD 0F0E 81 01011010  92 A3 B4 C5 D6 E7");
}

// ---- LogELL against one reference line ----

TEST_F(TraceLogTest, UntickedCheckReadsNothingAndChangesNothing) {
  OpenLog(Put(std::string(kSample), 30, "00") + "\r\n" + std::string(kSample) + "\r\n");
  mon.Check1 = false;
  SampleState();
  mon.LogELL();
  EXPECT_TRUE(host.boxes.empty());
  EXPECT_EQ(host.beeps, 0);
  EXPECT_EQ(mon.textLOG, kSample);
  EXPECT_EQ(mon.Label4, "");
  // The first line, which differs in A, is still the next one.
  mon.Check1 = true;
  mon.LogELL();
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"LOG NOT EQUAL"});
}

TEST_F(TraceLogTest, MatchingLineIsShownAsTheLastGoodPair) {
  OpenLog(std::string(kSample) + "\r\n");
  SampleState();
  mon.LogELL();
  EXPECT_TRUE(host.boxes.empty());
  EXPECT_EQ(host.beeps, 0);
  EXPECT_EQ(mon.textLOGok, kSampleMasked);
  EXPECT_EQ(mon.textLOG, kSampleMasked);  // the instruction text comes from the reference
  EXPECT_EQ(mon.textLOG1, kSampleMasked);
  EXPECT_EQ(mon.textLOG2, kSampleMasked);
  EXPECT_EQ(mon.Label4, "LD SP,nn");
  EXPECT_EQ(mon.SelectedOption, 3);
  EXPECT_TRUE(mon.Check1);
}

TEST_F(TraceLogTest, OnlyTheComparedColumnsDecide) {
  struct Case {
    const char* what;
    std::function<void(Cpu&)> state;
    std::function<std::string(std::string)> reference;
    bool match;
  };
  const auto same = [](std::string r) { return r; };
  const auto keep = [](Cpu&) {};
  const Case cases[] = {
      {"H differs (column 36 masked)", [](Cpu& c) { c.FlagH = 0; }, same, true},
      {"Y and X differ", [](Cpu& c) { c.Flag5 = 0, c.Flag3 = 0; }, same, true},
      {"H' differs (column 82 masked)", [](Cpu& c) { c.AltFlagH = 0; }, same, true},
      {"other instruction text", keep, [](std::string r) { return Put(r, 14, "NOP            "); }, true},
      {"number digits 1-5 masked", keep, [](std::string r) { return Put(r, 1, "99999"); }, true},
      {"N differs (column 39)", [](Cpu& c) { c.FlagN = 0; }, same, false},
      {"S differs", [](Cpu& c) { c.FlagS = 0; }, same, false},
      {"C' differs", [](Cpu& c) { c.AltFlagC = 0; }, same, false},
      {"A differs", [](Cpu& c) { c.A = 0x12; }, same, false},
      {"IY differs", [](Cpu& c) { c.IY = 0x1234; }, same, false},
      {"L' differs", [](Cpu& c) { c.AltL = 0; }, same, false},
      {"lower-case hex", keep, [](std::string r) { return Put(r, 43, "ff"); }, false},
      {"separator column", keep, [](std::string r) { return Put(r, 42, "0"); }, false},
      {"count 123456 against a blank column 6", [](Cpu& c) { c.InstrCount = 123456; }, same, false},
      {"count 123456 against 123456",
       [](Cpu& c) { c.InstrCount = 123456; }, [](std::string r) { return Put(r, 1, "123456"); }, true},
      {"count 123456 against 123455",
       [](Cpu& c) { c.InstrCount = 123456; }, [](std::string r) { return Put(r, 1, "123455"); }, false},
      {"address 165 against 00A5",
       [](Cpu& c) { c.InstrAddr = 165; }, [](std::string r) { return Put(r, 8, "00A5"); }, true},
      {"address 165 against 0000", [](Cpu& c) { c.InstrAddr = 165; }, same, false},
      {"trailing space (106 characters)", keep, [](std::string r) { return r + " "; }, false},
      {"104 characters", keep, [](std::string r) { return r.substr(0, 104); }, false},
      {"82 characters, too short for the masks", keep, [](std::string r) { return r.substr(0, 82); }, false},
      {"20 characters", keep, [](std::string r) { return r.substr(0, 20); }, false},
      {"3 characters", keep, [](std::string r) { return r.substr(0, 3); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host = RecordingHost{};
    host.files = std::vector<std::string>{};
    mon.textLOG1 = mon.textLOG2 = "last good";
    mon.SelectedOption = 3;
    cpu.CpuReset();
    SampleState();
    mon.Textmnemonik = c.what;
    c.state(cpu);
    const std::string reference = c.reference(std::string(kSample));
    // The runner's verifier holds to the same rule.
    EXPECT_EQ(TraceComparer().Matches(reference, StateLine(cpu, "")), c.match);
    OpenLog(reference + "\r\n");
    mon.LogELL();
    EXPECT_TRUE(mon.Check1);  // a mismatch leaves the check on
    EXPECT_EQ(mon.Label4, c.what);
    if (c.match) {
      EXPECT_TRUE(host.boxes.empty());
      EXPECT_EQ(host.beeps, 0);
      EXPECT_EQ(mon.textLOG1, mon.textLOG);
      EXPECT_EQ(mon.textLOG2, mon.textLOGok);
      EXPECT_EQ(mon.SelectedOption, 3);
    } else {
      EXPECT_EQ(host.beeps, 1);
      ASSERT_EQ(host.boxes.size(), 1u);
      EXPECT_EQ(host.boxes[0].text, "LOG NOT EQUAL");
      EXPECT_EQ(host.boxes[0].title, c.what);
      EXPECT_EQ(host.clipboard, c.what);
      EXPECT_EQ(mon.SelectedOption, kOptionStepByStep);
      EXPECT_EQ(mon.textLOG1, "last good");
      EXPECT_EQ(mon.textLOG2, "last good");
      EXPECT_NE(mon.textLOG, mon.textLOGok);
    }
  }
}

TEST_F(TraceLogTest, MismatchShowsBothMaskedLines) {
  OpenLog(Put(std::string(kSample), 30, "00") + "\r\n");
  SampleState();
  mon.LogELL();
  EXPECT_EQ(mon.textLOG, kSampleMasked);
  EXPECT_EQ(mon.textLOGok, Put(std::string(kSampleMasked), 30, "00"));
  // A short line is masked as far as it reaches and shown as it is.
  OpenLog("12345678901234567890\n");
  mon.LogELL();
  EXPECT_EQ(mon.textLOGok, "xxxxx678901234567890");
  // Its columns 14-20 go over the state's own mnemonic, "LD SP,nn".
  EXPECT_EQ(mon.textLOG, Put(std::string(kSampleMasked), 14, "4567890n       "));
}

// ---- reading the log ----

TEST_F(TraceLogTest, LinesEndAtCrLfOrCrLfAndTheLastNeedsNoEnd) {
  const std::string line(kSample);
  OpenLog(line + "\r" + line + "\n" + line + "\r\n" + line + "\n\r" + line);
  SampleState();
  for (int i = 0; i < 4; ++i) mon.LogELL();
  EXPECT_TRUE(host.boxes.empty());
  // "\n\r" is a line end followed by an empty line end: an empty line.
  mon.LogELL();
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"LOG NOT EQUAL"});
  EXPECT_EQ(mon.textLOGok, "");
  mon.LogELL();
  EXPECT_EQ(host.boxes.size(), 1u);
  mon.LogELL();
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"LOG NOT EQUAL", "log file end"}));
}

TEST_F(TraceLogTest, EndOfLogSwitchesTheCheckOff) {
  OpenLog(std::string(kSample) + "\r\n");
  SampleState();
  mon.LogELL();
  EXPECT_TRUE(host.boxes.empty());
  mon.LogELL();
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].text, "log file end");
  EXPECT_EQ(host.boxes[0].title, "");
  EXPECT_EQ(host.beeps, 0);
  EXPECT_EQ(mon.SelectedOption, kOptionStepByStep);
  EXPECT_FALSE(mon.Check1);
  EXPECT_EQ(mon.textLOG1, kSampleMasked);  // the last pair that matched stays
  mon.LogELL();
  EXPECT_EQ(host.boxes.size(), 1u);
}

TEST_F(TraceLogTest, TickedWithoutALogIsTheEndOfTheLog) {
  mon.Check1 = true;  // set without the click handler: nothing opened
  mon.LogELL();
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"log file end"});
  EXPECT_FALSE(mon.Check1);
}

TEST_F(TraceLogTest, EmptyLogEndsAtTheFirstCheck) {
  OpenLog("");
  mon.LogELL();
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"log file end"});
}

TEST_F(TraceLogTest, MissingOrUnreadableLogIsReportedAndTheBoxUnticked) {
  for (const bool asDirectory : {false, true}) {
    host.boxes.clear();
    if (asDirectory) fs::create_directory("trace.log");
    mon.Check1 = true;
    mon.Check1_Click();
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{std::string("Cannot read the trace log \"trace.log\": ") +
                                                   (asDirectory ? "it is a directory" : "No such file or directory")});
    EXPECT_FALSE(mon.Check1);
  }
}

TEST_F(TraceLogTest, UntickingClosesTheLogAndTickingStartsItAgain) {
  const std::string other = Put(std::string(kSample), 30, "00");
  OpenLog(other + "\r\n" + std::string(kSample) + "\r\n");
  SampleState();
  mon.LogELL();  // line 1
  EXPECT_EQ(host.boxes.size(), 1u);
  mon.Check1 = false;
  mon.Check1_Click();
  mon.LogELL();
  EXPECT_EQ(host.boxes.size(), 1u);
  mon.Check1 = true;
  mon.Check1_Click();
  mon.LogELL();  // line 1 again, not line 2
  EXPECT_EQ(host.boxes.size(), 2u);
  EXPECT_EQ(mon.textLOGok, Put(std::string(kSampleMasked), 30, "00"));
}

TEST_F(TraceLogTest, ResetClosesTheLogAndTheNextCheckReportsItsEnd) {
  OpenLog(std::string(kSample) + "\r\n" + std::string(kSample) + "\r\n");
  SampleState();
  mon.LogELL();
  WriteText("primo64a.rom", std::string(1, '\0'));
  mon.Command3_Click();
  EXPECT_TRUE(mon.Check1);  // not unticked behind the user's back
  EXPECT_TRUE(host.boxes.empty());
  mon.LogELL();  // the old log is gone
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"log file end"});
  EXPECT_FALSE(mon.Check1);
}

TEST(InstructionGroupTest, NamedFromTheBytesAtInstrAddr) {
  struct Case {
    std::vector<uint8_t> bytes;
    std::string_view group;
  };
  const Case cases[] = {
      {{0x00, 0xCB}, ""},         {{0xCB, 0x00}, "CB"},       {{0xED, 0xCB}, "ED"},
      {{0xDD, 0x21}, "DD"},       {{0xFD, 0x21}, "FD"},       {{0xDD, 0xCB}, "DDCB"},
      {{0xFD, 0xCB}, "FDCB"},     {{0xDD, 0xFD}, "DD"},
  };
  auto cpu = std::make_unique<Cpu>();
  for (const Case& c : cases) {
    cpu->InstrAddr = 0x4000;
    std::copy(c.bytes.begin(), c.bytes.end(), cpu->Mem.begin() + 0x4000);
    EXPECT_EQ(InstructionGroup(*cpu), c.group) << int(c.bytes[0]) << " " << int(c.bytes[1]);
  }
  // At the top of Mem the second byte comes round from address 0.
  cpu->InstrAddr = kMemSize - 1;
  cpu->Mem[kMemSize - 1] = 0xFD;
  cpu->Mem[0] = 0xCB;
  EXPECT_EQ(InstructionGroup(*cpu), "FDCB");
}

// ---- verified runs ----

// A loop through every prefix group:
//   0000 LD SP,8000h      31 00 80
//   0003 LD IX,9000h      DD 21 00 90
//   0007 LD IY,9100h      FD 21 00 91
//   000B INC A            3C
//   000C RLC B            CB 00
//   000E LD (IX+1),A      DD 77 01
//   0011 SET 1,(IY+2)     FD CB 02 CE
//   0015 RES 1,(IX+3)     DD CB 03 8E
//   0019 NEG              ED 44
//   001B PUSH AF          F5
//   001C POP BC           C1
//   001D EXX              D9
//   001E EX AF,AF'        08
//   001F JR 000Bh         18 EA
std::string LoopRom() {
  const uint8_t bytes[] = {0x31, 0x00, 0x80, 0xDD, 0x21, 0x00, 0x90, 0xFD, 0x21, 0x00, 0x91, 0x3C,
                           0xCB, 0x00, 0xDD, 0x77, 0x01, 0xFD, 0xCB, 0x02, 0xCE, 0xDD, 0xCB, 0x03,
                           0x8E, 0xED, 0x44, 0xF5, 0xC1, 0xD9, 0x08, 0x18, 0xEA};
  return std::string(std::begin(bytes), std::end(bytes));
}
constexpr int kLoopLength = 11;  // instructions per pass, from 000B

class VerifiedRunTest : public TraceLogTest {
 protected:
  // The trace of the first `count` instructions after start-up, taken step by
  // step outside the run loop.
  std::vector<std::string> RecordTrace(int count) {
    mon.Form_Load();
    std::vector<std::string> lines;
    for (int i = 1; i <= count; ++i) {
      cpu.Step();
      cpu.InstrCount = i;
      lines.push_back(StateLine(cpu, ""));
    }
    return lines;
  }

  // Starts again, ticks the check on `lines` and runs until the log has
  // ended; after each report, which pauses the run, the user continues.
  void Verify(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    mon.Form_Load();
    OpenLog(text);
    host.onDoEvents = [&] {
      if (!mon.Check1) {
        mon.Form_Unload();
      } else if (mon.Debugger().Paused()) {
        mon.Continue();
      }
    };
    mon.cSTEP_Click();
  }

  std::vector<std::string> Titles(std::string_view text) const {
    std::vector<std::string> titles;
    for (const auto& box : host.boxes)
      if (box.text == text) titles.push_back(box.title);
    return titles;
  }
};

TEST_F(VerifiedRunTest, RunMatchesItsOwnTraceToTheEnd) {
  WriteText("primo64a.rom", LoopRom());
  const int count = 3 + 40 * kLoopLength;
  const std::vector<std::string> lines = RecordTrace(count);
  // The address column names the first byte of each instruction.
  EXPECT_EQ(lines[2].substr(7, 4), "0007");
  EXPECT_EQ(lines[7].substr(7, 4), "0015");
  EXPECT_EQ(lines[8].substr(7, 4), "0019");
  EXPECT_EQ(lines[14].substr(7, 4), "000B");

  Verify(lines);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"log file end"});
  EXPECT_EQ(host.beeps, 0);
  EXPECT_FALSE(mon.Check1);
  EXPECT_EQ(mon.SelectedOption, kOptionStepByStep);
  // Paused right after the instruction that found the end, before any frame yield.
  EXPECT_EQ(host.doEventsCalls, 1);
  EXPECT_EQ(cpu.InstrCount, count + 1);
  EXPECT_EQ(mon.Debugger().LastStop().kind, StopKind::TraceMismatch);
  EXPECT_EQ(mon.Debugger().LastStop().detail, "log file end");
  EXPECT_EQ(mon.textLOG2, Masked(lines.back()));
  EXPECT_EQ(mon.textLOG1, Masked(lines.back()));
}

TEST_F(VerifiedRunTest, OneCorruptLineGivesOneMismatchAtThatInstruction) {
  WriteText("primo64a.rom", LoopRom());
  std::vector<std::string> lines = RecordTrace(3 + 5 * kLoopLength);
  const size_t bad = 3 + 2 * kLoopLength + 4;  // the SET 1,(IY+2) of the third pass
  lines[bad - 1] = Put(lines[bad - 1], 30, lines[bad - 1][29] == '0' ? "1" : "0");
  int countAtBox = -1;
  std::string goodLine;
  host.onMessageBox = [&] {
    if (host.boxes.back().text != "LOG NOT EQUAL") return;
    countAtBox = cpu.InstrCount;
    goodLine = mon.textLOG2;
  };
  Verify(lines);
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"LOG NOT EQUAL", "log file end"}));
  EXPECT_EQ(Titles("LOG NOT EQUAL"), std::vector<std::string>{"SET 1,(IY+d)"});
  EXPECT_EQ(host.clipboard, "SET 1,(IY+d)");
  EXPECT_EQ(host.beeps, 1);
  EXPECT_EQ(countAtBox, static_cast<int>(bad));
  EXPECT_EQ(goodLine, Masked(lines[bad - 2]));  // the line before still matched
  EXPECT_TRUE(mon.TraceDiffColumns.empty());      // the lines after it matched again
}

// A value that differs from `text` in every character.
std::string Other(std::string text) {
  for (char& c : text) c = c == '5' ? '6' : '5';
  return text;
}

TEST_F(VerifiedRunTest, AMismatchNamesItsLineColumnsAndFields) {
  WriteText("primo64a.rom", LoopRom());
  const std::vector<std::string> lines = RecordTrace(20);
  constexpr size_t kBad = 10;  // PUSH AF
  const std::string good = lines[kBad - 1];
  const auto at = [&](size_t column, size_t width) { return good.substr(column - 1, width); };
  const auto flip = [&](size_t column) { return std::string(1, good[column - 1] == '0' ? '1' : '0'); };
  struct Case {
    const char* what;
    std::string reference;
    std::vector<int> columns;
    std::string detail;
  };
  const Case cases[] = {
      {"A", Put(good, 30, Other(at(30, 2))), {30, 31}, "A expected " + Other(at(30, 2)) + ", got " + at(30, 2)},
      {"flag Z", Put(good, 34, flip(34)), {34}, "flag Z expected " + flip(34) + ", got " + at(34, 1)},
      {"SP and flag C'",
       Put(Put(good, 71, Other(at(71, 4))), 86, flip(86)),
       {71, 72, 73, 74, 86},
       "SP expected " + Other(at(71, 4)) + ", got " + at(71, 4) + "; flag C' expected " + flip(86) + ", got " +
           at(86, 1)},
      {"separator", Put(good, 42, "0"), {42}, "column 42 expected \"0\", got \" \""},
      {"not hex", Put(good, 43, "G"), {43},
       "malformed reference line: \"G" + at(44, 1) + "\" where B needs hex digits (column 43)"},
      {"trailing space", good + " ", {}, "malformed reference line: 106 characters where a trace line has 105"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> altered = lines;
    altered[kBad - 1] = c.reference;
    host.boxes.clear();
    host.quit = false;
    std::string text;
    for (const std::string& line : altered) text += line + "\r\n";
    mon.Form_Load();
    mon.Option_Click(kOptionSlow);  // out of the last case's pause
    OpenLog(text);
    host.onDoEvents = [&] { mon.Form_Unload(); };  // looks at the first stop
    mon.cSTEP_Click();
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"LOG NOT EQUAL"});
    const StopReason& stop = mon.Debugger().LastStop();
    EXPECT_EQ(stop.kind, StopKind::TraceMismatch);
    EXPECT_EQ(stop.id, static_cast<int>(kBad));
    EXPECT_EQ(stop.detail, c.detail);
    EXPECT_EQ(mon.TraceDiffColumns, c.columns);
    // The debugger window's status line.
    EXPECT_EQ(StatusLine(stop, true, nullptr), "Paused: Trace mismatch at line 10: " + c.detail);
  }
}

TEST_F(VerifiedRunTest, AMismatchPausesOnItsInstructionWithOneBox) {
  WriteText("primo64a.rom", LoopRom());
  std::vector<std::string> lines = RecordTrace(3 + 5 * kLoopLength);
  const size_t bad = 10;
  lines[bad - 1] = Put(lines[bad - 1], 30, lines[bad - 1][29] == '0' ? "1" : "0");
  for (size_t i = bad; i < lines.size(); ++i) lines[i] = Put(lines[i], 30, "G");  // all later lines differ too
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  mon.Form_Load();
  OpenLog(text);
  int waits = 0;
  host.onDoEvents = [&] {
    if (++waits == 3) mon.Form_Unload();  // looked at the paused state a while
  };
  mon.cSTEP_Click();
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"LOG NOT EQUAL"});
  EXPECT_EQ(cpu.InstrCount, static_cast<int>(bad));
  EXPECT_EQ(mon.SelectedOption, kOptionStepByStep);
  EXPECT_EQ(mon.Debugger().LastStop().kind, StopKind::TraceMismatch);
  EXPECT_EQ(mon.Debugger().LastStop().id, static_cast<int>(bad));
  EXPECT_EQ(mon.TraceDiffColumns, std::vector<int>{30});
  EXPECT_EQ(mon.textInstCount, std::to_string(bad));  // the panels show the stop
  EXPECT_TRUE(mon.Check1);
}

TEST_F(VerifiedRunTest, AMissingOpcodeStopsOnceAndTheLogStaysInStep) {
  // NOP / ED 00 (not implemented) / INC A / INC A / JR back to the first INC A
  WriteText("primo64a.rom", std::string("\x00\xED\x00\x3C\x3C\x18\xFC", 7));
  const std::vector<std::string> lines = RecordTrace(8);
  host.boxes.clear();
  Verify(lines);
  ASSERT_EQ(host.boxes.size(), 2u);
  EXPECT_NE(host.boxes[0].text.find("ED0\r\n"), std::string::npos);
  EXPECT_EQ(host.boxes[1].text, "log file end");  // every line matched
  EXPECT_EQ(host.beeps, 0);
}

TEST_F(VerifiedRunTest, EveryGroupIsNamedInTheReport) {
  WriteText("primo64a.rom", LoopRom());
  std::vector<std::string> lines = RecordTrace(3 + kLoopLength);
  // Break A in every line: one report per instruction, titled by its mnemonic.
  for (std::string& line : lines) line = Put(line, 30, "G");
  Verify(lines);
  EXPECT_EQ(Titles("LOG NOT EQUAL"),
            (std::vector<std::string>{"LD SP,nn", "LD IX,nn", "LD IY,nn", "INC A", "RLC B", "LD (IX+d),A",
                                      "SET 1,(IY+d)", "RES 1,(IX+d)", "NEG", "PUSH AF", "POP BC", "EXX",
                                      "EX AF,AF’", "JR (PC+e)"}));
  EXPECT_EQ(host.beeps, 3 + kLoopLength);
}

TEST_F(VerifiedRunTest, ClosingTheWindowDuringAReportEndsTheRunAtOnce) {
  WriteText("primo64a.rom", LoopRom());
  std::vector<std::string> lines = RecordTrace(20);
  lines[4] = Put(lines[4], 30, "G");
  host.onMessageBox = [&] { mon.Form_Unload(); };
  Verify(lines);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"LOG NOT EQUAL"});
  EXPECT_EQ(cpu.InstrCount, 5);
  EXPECT_FALSE(mon.Running());
}

TEST_F(VerifiedRunTest, UntickedCheckRunsWholeFramesWithoutCounting) {
  WriteText("primo64a.rom", LoopRom());
  mon.Form_Load();
  int frames = 0;
  host.onDoEvents = [&] {
    if (++frames == 2) mon.Form_Unload();
  };
  mon.cSTEP_Click();
  EXPECT_EQ(frames, 2);
  EXPECT_EQ(cpu.InstrCount, 0);
  EXPECT_TRUE(host.boxes.empty());
}

TEST_F(VerifiedRunTest, TickingDuringARunStartsTheCheckAtTheNextFrame) {
  WriteText("primo64a.rom", LoopRom());
  WriteText("trace.log", std::string(kSample) + "\r\n");
  mon.Form_Load();
  int frames = 0;
  int countAtTick = -1;
  host.onDoEvents = [&] {
    ++frames;
    if (frames == 1) {
      countAtTick = cpu.InstrCount;
      mon.Check1 = true;
      mon.Check1_Click();
    } else if (mon.Debugger().Paused()) {
      mon.Continue();  // after each report
    } else {
      mon.Form_Unload();
    }
  };
  mon.cSTEP_Click();
  EXPECT_EQ(countAtTick, 0);
  // The first instruction of frame 2 is compared with the one line, the
  // second finds the end; the rest of the frame runs unchecked and uncounted.
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"LOG NOT EQUAL", "log file end"}));
  EXPECT_EQ(cpu.InstrCount, 2);
}

// ---- Record Trace ----

class RecordTraceTest : public VerifiedRunTest {
 protected:
  std::vector<std::string> DirectoryEntries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path())) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(RecordTraceTest, ARecordedRunPassesTheWindowsCheck) {
  WriteText("primo64a.rom", LoopRom());
  mon.Form_Load();
  EXPECT_EQ(mon.MenuChecked(MonitorCommand::cRecordTrace), false);
  EXPECT_EQ(mon.MenuChecked(MonitorCommand::cContinue), std::nullopt);
  EXPECT_TRUE(mon.RecordTraceAsksFile());
  mon.RecordTrace_Click("run.log");
  EXPECT_EQ(mon.MenuChecked(MonitorCommand::cRecordTrace), true);
  EXPECT_FALSE(mon.RecordTraceAsksFile());  // stopping needs no file
  int frames = 0;
  bool existedWhileRecording = true;
  host.onDoEvents = [&] {
    if (++frames == 1) {
      existedWhileRecording = fs::exists("run.log");
    } else {
      mon.MenuClick(MonitorCommand::cRecordTrace);
      mon.Form_Unload();
    }
  };
  mon.cSTEP_Click();
  EXPECT_FALSE(existedWhileRecording);  // the file appears once complete
  EXPECT_FALSE(mon.RecordTraceChecked);
  EXPECT_TRUE(host.boxes.empty());
  std::ifstream file("run.log", std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  ASSERT_GT(cpu.InstrCount, 1000);
  ASSERT_EQ(text.size(), static_cast<size_t>(cpu.InstrCount) * (kTraceLineLength + 2));
  EXPECT_EQ(text.substr(0, 31), "1      0000  LD SP,nn        FF");
  EXPECT_EQ(text.substr(kTraceLineLength, 2), "\r\n");

  // Checked from a fresh start, every line matches until the log ends.
  fs::rename("run.log", "trace.log");
  host = RecordingHost{};
  host.files = std::vector<std::string>{};
  mon.Form_Load();
  mon.Option_Click(kOptionSlow);
  mon.Check1 = true;
  mon.Check1_Click();
  host.onDoEvents = [&] {
    if (mon.Debugger().Paused()) mon.Form_Unload();
  };
  mon.cSTEP_Click();
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"log file end"});
  EXPECT_EQ(host.beeps, 0);
}

TEST_F(RecordTraceTest, ClosingTheWindowWhileRecordingKeepsTheTrace) {
  WriteText("primo64a.rom", LoopRom());
  mon.Form_Load();
  mon.RecordTrace_Click("run.log");
  host.onDoEvents = [&] { mon.Form_Unload(); };
  mon.cSTEP_Click();
  EXPECT_FALSE(mon.RecordTraceChecked);
  EXPECT_EQ(fs::file_size("run.log"), static_cast<uintmax_t>(cpu.InstrCount) * (kTraceLineLength + 2));
}

// Stopped at a frame yield while the run goes on: the file ends with the
// last instruction counted before it, and the run carries on unrecorded.
TEST_F(RecordTraceTest, StoppingWhileRunningKeepsTheLinesSoFar) {
  WriteText("primo64a.rom", LoopRom());
  mon.Form_Load();
  mon.RecordTrace_Click("run.log");
  int frames = 0;
  int countAtStop = -1;
  host.onDoEvents = [&] {
    if (++frames == 1) {
      countAtStop = cpu.InstrCount;
      mon.MenuClick(MonitorCommand::cRecordTrace);
    } else if (frames == 3) {
      mon.Form_Unload();
    }
  };
  mon.cSTEP_Click();
  ASSERT_GT(countAtStop, 1000);
  EXPECT_EQ(fs::file_size("run.log"), static_cast<uintmax_t>(countAtStop) * (kTraceLineLength + 2));
  EXPECT_EQ(cpu.InstrCount, countAtStop + 1);  // the plain loop counts nothing
}

TEST_F(RecordTraceTest, RefusedWhileTheLogIsVerified) {
  OpenLog(std::string(kSample) + "\r\n");
  EXPECT_FALSE(mon.RecordTraceAsksFile());
  mon.RecordTrace_Click("run.log");
  mon.MenuClick(MonitorCommand::cRecordTrace);
  const std::string refusal = "Record Trace cannot start while \"Verify Log file\" is ticked: untick it first.";
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{refusal, refusal}));
  EXPECT_FALSE(mon.RecordTraceChecked);
  EXPECT_FALSE(fs::exists("run.log"));
}

TEST_F(RecordTraceTest, AnUnwritableTargetIsNamedAndLeavesNoFile) {
  fs::create_directory("adir");
  const std::vector<std::string> before = DirectoryEntries();
  for (const std::string path : {"no/such/dir/run.log", "adir"}) {
    SCOPED_TRACE(path);
    host.boxes.clear();
    mon.RecordTrace_Click(path);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text.rfind("Cannot write the trace \"" + path + "\": ", 0), 0u) << host.boxes[0].text;
    EXPECT_FALSE(mon.RecordTraceChecked);
    EXPECT_EQ(DirectoryEntries(), before);
    EXPECT_TRUE(fs::is_empty("adir"));
  }
  // A cancelled file dialog: nothing at all.
  host.boxes.clear();
  mon.RecordTrace_Click("");
  EXPECT_TRUE(host.boxes.empty());
  EXPECT_FALSE(mon.RecordTraceChecked);
}

}  // namespace
}  // namespace primo
