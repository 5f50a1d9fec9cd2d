/*
 * Checks the monitor's debug views against the fixture's loaded "debug_view" program: disassembly
 * rows with labels and marks, instruction decoding against the embedded mnemonic list, breakpoint
 * rows, the status line, the call stack, register change marks, memory rows and memory edits. Each
 * test moves the cpu and debug session through the fixture (RunTo, RunUntilStop, breakpoints added
 * on the model), then compares the rows or text the view functions build. Texts flattens rows to
 * their display strings. Put writes raw bytes into cpu memory and decodes them with the program's
 * symbols, so an operand equal to a label's address prints as that label.
 */
#include "monitor/debug_views.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "debug/program_fixture.h"
#include "monitor/hex.h"
#include "monitor/mnemonics.h"

namespace primo {
namespace {

class DebugViewsTest : public ProgramFixture {
 protected:
  // The program is loaded before every test, so At can resolve labels such as start, main_loop or
  // counter to addresses.
  void SetUp() override { Load("debug_view"); }

  // Keeps row order, so a whole view compares as one vector; label rows and instruction rows come
  // out alike.
  std::vector<std::string> Texts(const std::vector<ViewRow>& rows) {
    std::vector<std::string> texts;
    for (const ViewRow& row : rows) texts.push_back(row.Text());
    return texts;
  }

  // The bytes must fit in Mem from address on; every caller uses a low address and at most four
  // bytes.
  Instruction Put(std::vector<uint8_t> bytes, int32_t address) {
    std::copy(bytes.begin(), bytes.end(), cpu->Mem.begin() + address);
    return Decode(cpu->Mem, address, &debug.Symbols());
  }
};

TEST_F(DebugViewsTest, DisassemblyShowsLabelsAboveTheirAddressAndOperandsFilledIn) {
  // The count is rows, label rows included: the 24 strings below are 19 instructions plus 5
  // labels.
  const auto rows = DisassemblyRows(*cpu, debug, At("start"), 24);
  // A label row stands directly above the instruction at its address. Operands that match a label
  // are shown by name (counter, main_loop, outer); 0048h has no label and stays hex.
  EXPECT_EQ(Texts(rows), (std::vector<std::string>{
                             "start:",
                             "0020  31 00 00     LD SP,0000h",
                             "0023  3E 3C        LD A,3Ch",
                             "0025  DD 21 48 00  LD IX,0048h",
                             "0029  DD 77 05     LD (IX+05h),A",
                             "002C  FD 70 FD     LD (IY-03h),B",
                             "002F  2A 46 00     LD HL,(counter)",
                             "0032  D3 1E        OUT (1Eh),A",
                             "main_loop:",
                             "0034  CD 39 00     CALL outer",
                             "0037  18 FB        JR main_loop",
                             "outer:",
                             "0039  06 02        LD B,02h",
                             "loop:",
                             "003B  10 FE        DJNZ loop",
                             "003D  CD 41 00     CALL inner",
                             "0040  C9           RET",
                             "inner:",
                             "0041  CF           RST 8H",
                             "0042  32 46 00     LD (counter),A",
                             "0045  C9           RET",
                             "counter:",
                             "0046  00           NOP",
                             "0047  00           NOP",
                         }));
  EXPECT_EQ(rows[0].attributes, kRowLabel);
  EXPECT_EQ(rows[0].address, At("start"));
}

// The count 8 from outer covers outer:, 0039, loop:, 003B, 003D, 0040, inner: and 0041.
TEST_F(DebugViewsTest, DisassemblyMarksPcBreakpointsAndTheSelection) {
  ASSERT_TRUE(debug.Model().AddBreakpoint(At("loop")).ok);
  // A second breakpoint that is then disabled, so its row shows kRowDisabled and not
  // kRowBreakpoint.
  const int off = debug.Model().AddBreakpoint(At("inner")).id;
  ASSERT_TRUE(debug.Model().EnableBreakpoint(off, false).ok);
  // Stopping at outer puts PC at 0039h, which gives that row kRowCurrent.
  RunTo("outer");
  // The selection at main_loop+3 = 0037h lies before outer, so no row here is marked selected.
  const auto rows = DisassemblyRows(*cpu, debug, At("outer"), 8, At("main_loop") + 3);
  std::vector<std::pair<int32_t, uint8_t>> marks;
  // Label rows are skipped so each address appears once with its instruction's marks.
  for (const ViewRow& row : rows)
    if (!(row.attributes & kRowLabel)) marks.emplace_back(row.address, row.attributes);
  // Rows with neither PC, breakpoint nor selection get attribute 0.
  EXPECT_EQ(marks, (std::vector<std::pair<int32_t, uint8_t>>{
                       {0x39, kRowCurrent}, {0x3B, kRowBreakpoint}, {0x3D, 0}, {0x40, 0}, {0x41, kRowDisabled}}));
  // The three rows from main_loop are main_loop:, 0034 and 0037; the selected 0037h is the last of
  // them.
  const auto selected = DisassemblyRows(*cpu, debug, At("main_loop"), 3, At("main_loop") + 3);
  EXPECT_EQ(selected.back().address, 0x37);
  EXPECT_EQ(selected.back().attributes, kRowSelected);
}

// Every placeholder kind of the list: n, nn, (nn) as memory and as a jump
// target, (n) ports, (PC+e) forwards and back, (IX+d) both signs, d before n,
// the indexed bit group's d inside the code.
TEST_F(DebugViewsTest, OperandsOfEveryPlaceholderKind) {
  struct Case {
    std::vector<uint8_t> bytes;
    int32_t address;
    const char* text;
    int length;
  };
  // Relative targets are worked out from the next instruction: JR 10h at 0440h gives 0442h+10h =
  // 0452h, FEh gives 0442h-2 = 0440h, and 80h at 0100h gives 0102h-80h = 0082h. Displacement bytes
  // are signed, so FDh shows as -03h and 80h as -80h. In DD CB and FD CB forms the displacement
  // comes before the final opcode byte.
  const Case cases[] = {
      {{0x3E, 0x3C}, 0x100, "LD A,3Ch", 2},
      {{0xC6, 0xFF}, 0x100, "ADD A,FFh", 2},
      {{0x01, 0x34, 0x12}, 0x100, "LD BC,1234h", 3},
      {{0x3A, 0x46, 0x00}, 0x100, "LD A,(counter)", 3},
      {{0x3A, 0x00, 0x80}, 0x100, "LD A,(8000h)", 3},
      {{0xED, 0x43, 0x00, 0x80}, 0x100, "LD (8000h),BC", 4},
      {{0xC3, 0x34, 0x00}, 0x100, "JP main_loop", 3},
      {{0xC3, 0x23, 0x01}, 0x100, "JP 0123h", 3},
      {{0xCA, 0x23, 0x01}, 0x100, "JP Z,0123h", 3},
      {{0xCD, 0x39, 0x00}, 0x100, "CALL outer", 3},
      {{0xD4, 0x41, 0x00}, 0x100, "CALL NC,inner", 3},
      {{0x18, 0x10}, 0x440, "JR 0452h", 2},
      {{0x20, 0xFE}, 0x440, "JR NZ,0440h", 2},
      {{0x10, 0xFE}, 0x3B, "DJNZ loop", 2},
      {{0x38, 0x80}, 0x100, "JR C,0082h", 2},
      {{0xD3, 0x1E}, 0x100, "OUT (1Eh),A", 2},
      {{0xDB, 0xFF}, 0x100, "IN A,(FFh)", 2},
      {{0xDD, 0x77, 0x05}, 0x100, "LD (IX+05h),A", 3},
      {{0xFD, 0x70, 0xFD}, 0x100, "LD (IY-03h),B", 3},
      {{0xDD, 0x36, 0x02, 0x99}, 0x100, "LD (IX+02h),99h", 4},
      {{0xFD, 0x21, 0x34, 0x12}, 0x100, "LD IY,1234h", 4},
      {{0xDD, 0x2A, 0x46, 0x00}, 0x100, "LD IX,(counter)", 4},
      {{0xDD, 0xCB, 0x05, 0x06}, 0x100, "RLC (IX+05h)", 4},
      {{0xFD, 0xCB, 0x80, 0xFE}, 0x100, "SET 7,(IY-80h)", 4},
      {{0xDD, 0xE9}, 0x100, "JP (IX)", 2},
      {{0xCF}, 0x100, "RST 8H", 1},
      {{0x08}, 0x100, "EX AF,AF\u2019", 1},
  };
  // Every one of these forms is run by the core, so none is reported and each takes its full byte
  // length.
  for (const Case& c : cases) {
    const Instruction in = Put(c.bytes, c.address);
    EXPECT_EQ(in.mnemonic, c.text);
    EXPECT_EQ(in.length, c.length) << c.text;
    EXPECT_FALSE(in.reported) << c.text;
  }
}

// The core's own lengths: a form it reports takes only the prefix bytes it
// steps over, then the next byte runs as an instruction of its own.
TEST_F(DebugViewsTest, FormsTheCoreReportsKeepTheListsTextAndTheCoresLength) {
  struct Case {
    std::vector<uint8_t> bytes;
    const char* text;
    int length;
    bool reported;
  };
  // A reported form keeps the list's text with its placeholders and stars. Its length counts only
  // the prefix bytes the core steps over, so DD CB and FD CB differ (2 against 1). LD IXH,n* is
  // not reported yet its n stays unfilled, since the byte after 26h is run as its own instruction.
  const Case cases[] = {
      {{0xCB, 0x30}, "SLL B*", 1, true},
      {{0xED, 0x77}, "Unknown!", 1, true},
      {{0xDD, 0x00}, "Unknown!", 1, true},
      {{0xDD, 0x5D}, "LD E,IXL*", 1, true},
      {{0xDD, 0xCB, 0x05, 0x00}, "LD B,RLC (IX+d)*", 2, true},
      {{0xFD, 0xCB, 0x05, 0x00}, "LD B,RLC (IY+d)*", 1, true},
      {{0xDD, 0x26, 0x12}, "LD IXH,n*", 2, false},  // accepted, and n runs next
      {{0xDD, 0x7C}, "LD A,IXH*", 2, false},
      {{0xED, 0xB0}, "LDIR", 2, false},
      {{0x76}, "HALT", 1, false},
  };
  for (const Case& c : cases) {
    const Instruction in = Put(c.bytes, 0x200);
    EXPECT_EQ(in.mnemonic, c.text);
    EXPECT_EQ(in.length, c.length) << c.text;
    EXPECT_EQ(in.reported, c.reported) << c.text;
  }
}

// Over the whole list: every form the core runs gets all its placeholders
// filled and takes the bytes they stand for, with the one exception the
// core makes; a reported form shows the list's text unchanged.
TEST_F(DebugViewsTest, EveryFormOfTheListDecodes) {
  // The switch below assumes kPrefixGroups is ordered "", CB, ED, DD, FD, DDCB, FDCB, because the
  // same index picks both the bytes and the list key.
  const std::string& list = EmbeddedMnemonicList();
  std::set<std::string> unfilled;
  int decoded = 0;
  for (size_t group = 0; group < kPrefixGroups.size(); ++group) {
    for (int op = 0; op < 256; ++op) {
      std::vector<uint8_t> bytes;
      switch (group) {
        case 0: bytes = {static_cast<uint8_t>(op)}; break;
        case 1: bytes = {0xCB, static_cast<uint8_t>(op)}; break;
        case 2: bytes = {0xED, static_cast<uint8_t>(op)}; break;
        case 3: bytes = {0xDD, static_cast<uint8_t>(op)}; break;
        case 4: bytes = {0xFD, static_cast<uint8_t>(op)}; break;
        // The indexed bit groups put displacement 11h before the opcode, which comes last.
        case 5: bytes = {0xDD, 0xCB, 0x11, static_cast<uint8_t>(op)}; break;
        default: bytes = {0xFD, 0xCB, 0x11, static_cast<uint8_t>(op)}; break;
      }
      // The four prefix bytes are not instructions of the unprefixed group, so 252 of its 256
      // opcodes are decoded.
      if (group == 0 && (op == 0xCB || op == 0xED || op == 0xDD || op == 0xFD)) continue;
      // DD CB and FD CB are decoded in groups 5 and 6 instead.
      if ((group == 3 || group == 4) && op == 0xCB) continue;
      // Padding with 12h means any n reads 12h and any nn reads 1212h, so a placeholder filled
      // from the padding is visible as hex.
      bytes.resize(4, 0x12);
      if (group >= 5) bytes[3] = static_cast<uint8_t>(op);
      const Instruction in = Put(bytes, 0x300);
      const std::string listed = MnemonicText(list, kPrefixGroups[group], op);
      ++decoded;
      // A form that is not reported must leave no lower-case n, d or e, since mnemonics and filled
      // hex are upper case; any leftover is collected by its prefix and opcode.
      if (in.reported) {
        EXPECT_EQ(in.mnemonic, listed);
        continue;
      }
      // Filled values are upper-case hex with an "h"; no label stands at 1212h.
      if (in.mnemonic.find_first_of("nde") != std::string::npos)
        unfilled.insert(std::string(kPrefixGroups[group]) + Hex2(op));
    }
  }
  // 252 unprefixed forms, 256 in each of the six prefixed groups, less the two DD CB and FD CB
  // skips: 1786.
  EXPECT_EQ(decoded, 252 + 256 * 6 - 2);
  // Only DD 26 (LD IXH,n*) keeps its n, matching the earlier test where the n byte runs next.
  EXPECT_EQ(unfilled, (std::set<std::string>{"DD26"}));
}

TEST_F(DebugViewsTest, DisassemblyStartsOnInstructionBoundariesBeforePc) {
  // Three whole instructions before main_loop (0034h) are OUT at 0032h, LD HL at 002Fh and LD
  // (IY-03h) at 002Ch, so the start is 002Ch.
  EXPECT_EQ(DisassemblyStart(cpu->Mem, At("main_loop"), 3), 0x2C);
  EXPECT_EQ(DisassemblyStart(cpu->Mem, At("inner"), 1), 0x40);
  // At address 0 there is nothing before, so the start stays 0.
  EXPECT_EQ(DisassemblyStart(cpu->Mem, 0, 5), 0);
  // loop is at 003Bh and the two-byte LD B,02h before it starts at outer, 0039h.
  EXPECT_EQ(PreviousInstruction(cpu->Mem, At("loop")), At("outer"));
}

TEST_F(DebugViewsTest, BreakpointRowsGiveKindPlaceConditionCountsAndState) {
  // The condition holds at main_loop, where SP is back to 0000h after LD SP,0000h and each return;
  // 2 is the ignore count.
  ASSERT_TRUE(debug.Model().AddBreakpoint(At("main_loop"), "SP == 0", 2).ok);
  const int second = debug.Model().AddBreakpoint(At("inner")).id;
  ASSERT_TRUE(debug.Model().EnableBreakpoint(second, false).ok);
  // The watch range includes both ends, 8000h to 80FFh.
  ASSERT_TRUE(debug.Model().AddWatchpoint(0x8000, 0x80FF, Access::Write).ok);
  // Port 30 is 1Eh, the port written by OUT (1Eh),A at 0032h, which runs before main_loop is first
  // reached.
  ASSERT_TRUE(debug.Model().AddPortBreak(30, PortDirection::Out).ok);
  ASSERT_TRUE(RunUntilStop());
  ASSERT_EQ(debug.LastStop().kind, StopKind::PortBreak);
  debug.Continue();
  ASSERT_TRUE(RunUntilStop());  // two hits ignored, then the stop
  ASSERT_EQ(debug.LastStop().kind, StopKind::Breakpoint);

  // Rows come in the order the breakpoints were added.
  const auto rows = BreakpointRows(debug.Model(), &debug.Symbols());
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].kindText, "Breakpoint");
  EXPECT_EQ(rows[0].where, "0034h (main_loop)");
  EXPECT_EQ(rows[0].condition, "SP == 0");
  EXPECT_EQ(rows[0].ignoreCount, 2);
  // Three hits: the two ignored passes and the one that stopped.
  EXPECT_EQ(rows[0].hitCount, 3);
  EXPECT_TRUE(rows[0].enabled);
  EXPECT_EQ(rows[1].where, "0041h (inner)");
  EXPECT_FALSE(rows[1].enabled);
  // inner was passed on every loop while this breakpoint was off, yet its count stays 0.
  EXPECT_EQ(rows[1].hitCount, 0);
  EXPECT_EQ(rows[2].kindText, "Watch w");
  EXPECT_EQ(rows[2].where, "8000h-80FFh");
  EXPECT_EQ(rows[3].kindText, "Port out");
  EXPECT_EQ(rows[3].where, "port 30");
  // OUT runs once, before the loop, so the port break was hit once.
  EXPECT_EQ(rows[3].hitCount, 1);
}

TEST_F(DebugViewsTest, StatusLineSaysWhyItStopped) {
  struct Case {
    StopReason stop;
    bool paused;
    const char* text;
  };
  const StopReason breakpoint = MakeStop(StopKind::Breakpoint, 0x34, 2, 0x34);
  StopReason write = MakeStop(StopKind::Watchpoint, 0x459, 1, 0x8000, 0x3C, 0x456);
  write.access = Access::Write;
  const StopReason read = MakeStop(StopKind::Watchpoint, 0x459, 1, 0x46, 0x07, 0x42);
  StopReason missing = MakeStop(StopKind::MissingOpcode, 0x1234);
  missing.detail = "ED77";
  const StopReason trace = MakeStop(StopKind::TraceMismatch, 0x20, 1500);
  StopReason port = MakeStop(StopKind::PortBreak, 0x32, 1, 30, 0, 0x32);
  port.direction = PortDirection::Out;
  // An address matching a label gets the name in parentheses (0034h main_loop, 0046h counter);
  // 8000h has none. A default StopReason gives plain "Paused" or "Running" from the paused flag
  // alone.
  const Case cases[] = {
      {breakpoint, true, "Paused: Breakpoint 2 at 0034h (main_loop)"},
      {write, true, "Paused: Write of 3Ch to 8000h by 0456h"},
      {read, true, "Paused: Read of 07h from 0046h (counter) by 0042h"},
      {missing, true, "Paused: Missing opcode ED77 at 1234h"},
      {trace, true, "Paused: Trace mismatch at line 1500"},
      {port, true, "Paused: Port break 1: OUT to port 30 at 0032h"},
      {MakeStop(StopKind::Pause, 0x3B), true, "Paused at 003Bh (loop)"},
      {MakeStop(StopKind::StepDone, 0x39), true, "Paused: Step done at 0039h (outer)"},
      {StopReason{}, true, "Paused"},
      {StopReason{}, false, "Running"},
  };
  for (const Case& c : cases) EXPECT_EQ(StatusLine(c.stop, c.paused, &debug.Symbols()), c.text);

  // The only breakpoint of this run gets id 1, and the stop it causes reads back through LastStop.
  ASSERT_TRUE(debug.Model().AddBreakpoint(At("inner")).ok);
  ASSERT_TRUE(RunUntilStop());
  EXPECT_EQ(StatusLine(debug.LastStop(), debug.Paused(), &debug.Symbols()), "Paused: Breakpoint 1 at 0041h (inner)");
}

TEST_F(DebugViewsTest, CallStackListsReturnAddressesAfterCallsAndRsts) {
  // Stopping at rst8 leaves three return addresses from SP = 0000h down: 0037h at FFFEh after CALL
  // outer, 0040h at FFFCh after CALL inner, 0042h at FFFAh after RST 08h at 0041h.
  RunTo("rst8");
  // A pushed value that does not follow a call is passed over.
  cpu->SP -= 2;
  // start+3 is 0023h, and the instruction before it at 0020h is LD SP, not a call, so the word at
  // FFF8h is dropped.
  cpu->WriteMem(cpu->SP, At("start") + 3);
  cpu->WriteMem(cpu->SP + 1, 0);
  EXPECT_EQ(Texts(CallStackRows(*cpu, &debug.Symbols())), (std::vector<std::string>{
                                                                "FFFA  0042h  RST 08h (rst8)",
                                                                "FFFC  0040h  CALL inner",
                                                                "FFFE  0037h  CALL outer",
                                                            }));
  // Depth 2 reads the words at FFF8h and FFFAh; only FFFAh follows a call, so one frame remains
  // and its call address is inner, 0041h.
  const auto frames = CallStack(*cpu, 2);
  ASSERT_EQ(frames.size(), 1u);  // the depth counts words, not frames
  EXPECT_EQ(frames[0].callAddress, At("inner"));
}

// The label in front of each changed value.
std::vector<std::string> ChangedNames(const std::vector<ViewRow>& rows) {
  // For each changed span, a span longer than one character takes the name from the span before it
  // (the register's label); a one-character span such as a flag dot names itself. Spaces are
  // removed, so "A " reads "A".
  std::vector<std::string> names;
  for (const ViewRow& row : rows) {
    for (size_t i = 0; i < row.spans.size(); ++i) {
      if (!(row.spans[i].attributes & kRowChanged)) continue;
      std::string name = i > 0 && row.spans[i].text.size() > 1 ? row.spans[i - 1].text : row.spans[i].text;
      name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
      names.push_back(name);
    }
  }
  return names;
}

TEST_F(DebugViewsTest, RegistersChangedByTheLastStepAndSinceTheLastStop) {
  // The watch keeps register values from the stops noted on it; Reference picks which set to
  // compare with.
  RegisterWatch watch;
  RunTo("rst8");
  watch.NoteStop(*cpu);
  debug.StepInto();  // INC A: 3Ch -> 3Dh
  ASSERT_TRUE(RunUntilStop());
  watch.NoteStop(*cpu);
  // Reference(true) compares with the values from before the last step, so the INC A changes are
  // marked.
  const auto rows = RegisterRows(*cpu, watch.Reference(true));
  // A, F, PC, R and the five flags INC A cleared (all were set at power-on).
  EXPECT_EQ(ChangedNames(rows), (std::vector<std::string>{"A", "F", "PC", "R", ".", ".", ".", ".", "."}));
  // F = 29h sets only bits 5, 3 and 0, which the flags row shows as Y, X and C.
  EXPECT_EQ(rows[0].Text().substr(0, 12), "A  3D  F  29");
  EXPECT_EQ(rows.back().Text(), "Flags  ..Y.X..C   Flags' SZYHXPNC");

  // Running on: compared with the values at the last stop, not the step before.
  debug.StepInto();  // RET
  ASSERT_TRUE(RunUntilStop());
  // A, F and the flags are unchanged since the noted stop after INC A; RET changes only PC and SP,
  // with R counting on.
  EXPECT_EQ(ChangedNames(RegisterRows(*cpu, watch.Reference(false))), (std::vector<std::string>{"PC", "SP", "R"}));
}

TEST_F(DebugViewsTest, MemoryRowsFollowARegisterAndMarkWatchRanges) {
  RunTo("main_loop");
  ASSERT_TRUE(debug.Model().AddWatchpoint(At("counter"), At("counter") + 1, Access::Write).ok);
  // Starts are aligned down to 16 bytes: PC 0034h gives 0030h, IX 0048h gives 0040h, 8123h gives
  // 8120h.
  EXPECT_EQ(MemoryStart(*cpu, MemoryFollow::PC, 0), 0x30);
  EXPECT_EQ(MemoryStart(*cpu, MemoryFollow::IX, 0), 0x40);
  EXPECT_EQ(MemoryStart(*cpu, MemoryFollow::Address, 0x8123), 0x8120);
  // Two rows of 16 bytes, from 0040h and 0050h.
  const auto rows = MemoryRows(*cpu, debug.Model(), 0x40, 2);
  ASSERT_EQ(rows.size(), 2u);
  // The text part shows printable bytes as characters and the rest as dots: 32h is '2', 46h is
  // 'F', and 3Ch at 004Dh is '<', written there by LD (IX+05h),A with IX = 0048h.
  EXPECT_EQ(rows[0].Text(), "0040  C9 CF 32 46 00 C9 00 00 00 00 00 00 00 3C 00 00  ..2F.........<..");
  std::vector<std::string> watched;
  for (const ViewSpan& span : rows[0].spans)
    if (span.attributes & kRowWatched) watched.push_back(span.text);
  // The watch covers counter and counter+1, 0046h and 0047h, so just those two byte spans are
  // marked.
  EXPECT_EQ(watched, (std::vector<std::string>{"00", "00"}));
  EXPECT_EQ(rows[1].attributes & kRowWatched, 0);
  // Rows stop at the end of memory, so only the row from FFF0h is built though four were asked
  // for.
  EXPECT_EQ(MemoryRows(*cpu, debug.Model(), 0xFFF0, 4).size(), 1u);
}

TEST_F(DebugViewsTest, MemoryEditsOnlyWhilePausedAndOnlyGoodBytes) {
  struct Case {
    bool paused;
    const char* address;
    const char* text;
    const char* error;  // nullptr: accepted
  };
  // Every case fails, and the loop below checks that memory is left byte for byte as it was.
  const Case cases[] = {
      {false, "8000h", "3C", "Memory can be changed only while the run is paused."},
      {true, "8000h", "1FF", "\"1FF\" is no byte: write hex bytes from 00 to FF (3C 4F) or a text in quotes"},
      {true, "8000h", "3C zz", "\"zz\" is no byte: write hex bytes from 00 to FF (3C 4F) or a text in quotes"},
      {true, "nowhere", "3C", "unknown label \"nowhere\""},
      {true, "10000h", "3C", "\"10000h\" is no number from 0 to 65535 (write hex as 0123h or 0x123)"},
      {true, "0FFFFh", "3C 4F", "2 bytes from FFFFh would pass FFFFh"},
      {true, "8000h", "  ", "Nothing to write at 8000h: give hex bytes (3C 4F) or a text in quotes"},
  };
  for (const Case& c : cases) {
    const auto before = cpu->Mem;
    const EditResult result = EditMemory(*cpu, c.paused, c.address, c.text, &debug.Symbols());
    EXPECT_FALSE(result.ok) << c.text;
    EXPECT_EQ(result.error, c.error);
    EXPECT_TRUE(cpu->Mem == before) << c.text;
  }
  // Commas and spaces both separate bytes; a byte can have an h suffix, a 0x prefix, or neither,
  // in either case, and the label counter gives 0046h.
  EXPECT_TRUE(EditMemory(*cpu, true, "counter", "3c, 4Fh 0x07", &debug.Symbols()).ok);
  EXPECT_EQ(cpu->ReadMem(0x46), 0x3C);
  EXPECT_EQ(cpu->ReadMem(0x47), 0x4F);
  EXPECT_EQ(cpu->ReadMem(0x48), 0x07);
  // Quoted text writes its characters; "HI" fits exactly in FFFEh and FFFFh.
  EXPECT_TRUE(EditMemory(*cpu, true, "0FFFEh", "\"HI\"", &debug.Symbols()).ok);
  EXPECT_EQ(cpu->ReadMem(0xFFFE), 'H');
  EXPECT_EQ(cpu->ReadMem(0xFFFF), 'I');
}

}  // namespace
}  // namespace primo
