// DD and FD groups. Most cases are twins: written once with IX standing for
// the index register and run under both prefixes (the FD run on IY, so it
// also proves IX is left alone), with each executor's own T and R.
#include <gtest/gtest.h>

#include <vector>

#include "step_case.h"

namespace primo::step_test {
namespace {

constexpr int32_t kXY = 0x2000;

struct TwinCase {
  std::string name;
  std::vector<uint8_t> bytes;  // after the prefix
  std::vector<RegValue> before;
  std::vector<ByteAt> memBefore;
  std::vector<RegValue> after;
  std::vector<ByteAt> memAfter;
  int32_t tDD, rDD, tFD, rFD;
  int32_t pc;  // from the prefix byte
  int32_t rStart = 0;
};

StepCase ForPrefix(const TwinCase& t, uint8_t prefix) {
  const auto swap = [prefix](std::vector<RegValue> regs) {
    if (prefix == 0xFD) {
      for (RegValue& v : regs) {
        if (v.reg == Reg::IX) v.reg = Reg::IY;
      }
    }
    return regs;
  };
  std::vector<RegValue> before = swap(t.before);
  before.push_back({Reg::R, t.rStart});
  StepCase c{t.name + (prefix == 0xDD ? " (DD)" : " (FD)"),
             {prefix},
             before,
             t.memBefore,
             swap(t.after),
             t.memAfter,
             prefix == 0xDD ? t.tDD : t.tFD,
             t.pc,
             prefix == 0xDD ? t.rDD : t.rFD};
  c.bytes.insert(c.bytes.end(), t.bytes.begin(), t.bytes.end());
  return c;
}

const std::vector<TwinCase> kTwinCases = {
    // 16-bit loads, stores and steps.
    {"LD XY,nn", {0x21, 0x34, 0x12}, {}, {}, {{Reg::IX, 0x1234}}, {}, 19, 1, 19, 1, 4},
    {"LD (nn),XY", {0x22, 0x00, 0x50}, {{Reg::IX, 0x1234}}, {}, {},
     {{0x5000, 0x34}, {0x5001, 0x12}}, 20, 2, 20, 2, 4},
    {"LD (65535),XY reaches 65536, not 0", {0x22, 0xFF, 0xFF}, {{Reg::IX, 0xABCD}}, {}, {},
     {{65535, 0xCD}, {65536, 0xAB}}, 20, 2, 20, 2, 4},
    {"LD XY,(nn)", {0x2A, 0x00, 0x50}, {}, {{0x5000, 0x78}, {0x5001, 0x56}},
     {{Reg::IX, 0x5678}}, {}, 20, 1, 20, 1, 4},
    {"LD XY,(65535) takes the high byte from 65536", {0x2A, 0xFF, 0xFF}, {},
     {{65535, 0x78}, {65536, 0x11}, {0, 0x22}}, {{Reg::IX, 0x1178}}, {}, 20, 1, 20, 1, 4},
    {"INC XY wraps", {0x23}, {{Reg::IX, 0xFFFF}, {Reg::F, 0}}, {}, {{Reg::IX, 0}}, {},
     6, 1, 6, 1, 2},
    {"DEC XY wraps", {0x2B}, {{Reg::IX, 0}, {Reg::F, 0}}, {}, {{Reg::IX, 0xFFFF}}, {},
     6, 1, 10, 2, 2},
    {"DEC XY with R 255: R wraps after the instruction", {0x2B}, {{Reg::IX, 5}}, {},
     {{Reg::IX, 4}}, {}, 6, 1, 10, 2, 2, 255},

    // ADD XY,rr: H from bit 11, C from bit 15, N cleared, S Z P/V kept.
    {"ADD XY,BC half carry", {0x09}, {{Reg::IX, 0x0FFF}, {Reg::B, 0}, {Reg::C, 1},
     {Reg::F, Flags("SZ5-3PNC")}}, {}, {{Reg::IX, 0x1000}, {Reg::F, Flags("SZ5H3P--")}}, {},
     15, 1, 15, 1, 2},
    {"ADD XY,DE", {0x19}, {{Reg::IX, 0x1234}, {Reg::D, 0x11}, {Reg::E, 0x11}, {Reg::F, 0}}, {},
     {{Reg::IX, 0x2345}}, {}, 15, 1, 15, 1, 2},
    {"ADD XY,XY doubles, Z kept", {0x29}, {{Reg::IX, 0x8000}, {Reg::F, 0}}, {},
     {{Reg::IX, 0}, {Reg::F, Flags("-------C")}}, {}, 15, 1, 15, 1, 2},
    {"ADD XY,SP", {0x39}, {{Reg::IX, 0xF000}, {Reg::SP, 0x1800}, {Reg::F, 0}}, {},
     {{Reg::IX, 0x0800}, {Reg::F, Flags("-------C")}}, {}, 15, 1, 15, 1, 2},

    // (XY+d) read-modify-write and stores.
    {"INC (XY+5)", {0x34, 0x05}, {{Reg::IX, kXY}, {Reg::F, Flags("-------C")}},
     {{kXY + 5, 0x7F}}, {{Reg::F, Flags("S--H-P-C")}}, {{kXY + 5, 0x80}}, 23, 1, 23, 2, 3},
    {"DEC (XY-1)", {0x35, 0xFF}, {{Reg::IX, kXY}, {Reg::F, 0}}, {{kXY - 1, 0x00}},
     {{Reg::F, Flags("S--H--N-")}}, {{kXY - 1, 0xFF}}, 23, 1, 23, 2, 3},
    {"LD (XY+5),n writes the byte at PC+2", {0x36, 0x05, 0x99}, {{Reg::IX, kXY}}, {}, {},
     {{kXY + 5, 0x99}}, 19, 1, 19, 1, 4},

    // LD r,(XY+d): the register named by bits 5-3; DD 66 and 7E cost R 2.
    {"LD B,(XY+d)", {0x46, 0x03}, {{Reg::IX, kXY}}, {{kXY + 3, 0x11}}, {{Reg::B, 0x11}}, {},
     19, 1, 19, 2, 3},
    {"LD C,(XY+d)", {0x4E, 0x03}, {{Reg::IX, kXY}}, {{kXY + 3, 0x22}}, {{Reg::C, 0x22}}, {},
     19, 1, 19, 2, 3},
    {"LD D,(XY+d)", {0x56, 0x03}, {{Reg::IX, kXY}}, {{kXY + 3, 0x33}}, {{Reg::D, 0x33}}, {},
     19, 1, 19, 2, 3},
    {"LD E,(XY+d)", {0x5E, 0x03}, {{Reg::IX, kXY}}, {{kXY + 3, 0x44}}, {{Reg::E, 0x44}}, {},
     19, 1, 19, 2, 3},
    {"LD H,(XY+d)", {0x66, 0x03}, {{Reg::IX, kXY}}, {{kXY + 3, 0x55}}, {{Reg::H, 0x55}}, {},
     19, 2, 19, 2, 3},
    {"LD L,(XY+d)", {0x6E, 0x03}, {{Reg::IX, kXY}}, {{kXY + 3, 0x66}}, {{Reg::L, 0x66}}, {},
     19, 1, 19, 2, 3},
    {"LD A,(XY+d)", {0x7E, 0x03}, {{Reg::IX, kXY}}, {{kXY + 3, 0x77}}, {{Reg::A, 0x77}}, {},
     19, 2, 19, 2, 3},
    {"LD A,(XY-1) at 0x8000 reads 0x7FFF", {0x7E, 0xFF}, {{Reg::IX, 0x8000}},
     {{0x7FFF, 0x5A}, {0x8000, 0xA5}}, {{Reg::A, 0x5A}}, {}, 19, 2, 19, 2, 3},

    // LD (XY+d),r: the register named by bits 2-0.
    {"LD (XY+d),B", {0x70, 0x10}, {{Reg::IX, kXY}, {Reg::B, 0x11}}, {}, {}, {{kXY + 0x10, 0x11}},
     19, 1, 19, 1, 3},
    {"LD (XY+d),C", {0x71, 0x10}, {{Reg::IX, kXY}, {Reg::C, 0x22}}, {}, {}, {{kXY + 0x10, 0x22}},
     19, 1, 19, 1, 3},
    {"LD (XY+d),D", {0x72, 0x10}, {{Reg::IX, kXY}, {Reg::D, 0x33}}, {}, {}, {{kXY + 0x10, 0x33}},
     19, 1, 19, 1, 3},
    {"LD (XY+d),E", {0x73, 0x10}, {{Reg::IX, kXY}, {Reg::E, 0x44}}, {}, {}, {{kXY + 0x10, 0x44}},
     19, 1, 19, 1, 3},
    {"LD (XY+d),H", {0x74, 0x10}, {{Reg::IX, kXY}, {Reg::H, 0x55}}, {}, {}, {{kXY + 0x10, 0x55}},
     19, 1, 19, 1, 3},
    {"LD (XY+d),L", {0x75, 0x10}, {{Reg::IX, kXY}, {Reg::L, 0x66}}, {}, {}, {{kXY + 0x10, 0x66}},
     19, 1, 19, 1, 3},
    {"LD (XY+d),A", {0x77, 0x10}, {{Reg::IX, kXY}, {Reg::A, 0x77}}, {}, {}, {{kXY + 0x10, 0x77}},
     19, 1, 19, 1, 3},

    // The eight accumulator operations on (XY+d).
    {"ADD A,(XY+d) overflow", {0x86, 0x01}, {{Reg::IX, kXY}, {Reg::A, 0x7F}, {Reg::F, 0}},
     {{kXY + 1, 0x01}}, {{Reg::A, 0x80}, {Reg::F, Flags("S--H-P--")}}, {}, 19, 1, 19, 1, 3},
    {"ADC A,(XY+d) with carry", {0x8E, 0x01},
     {{Reg::IX, kXY}, {Reg::A, 0xFF}, {Reg::F, Flags("-------C")}}, {{kXY + 1, 0x00}},
     {{Reg::A, 0x00}, {Reg::F, Flags("-Z-H---C")}}, {}, 19, 1, 19, 1, 3},
    {"SUB (XY+d) borrow", {0x96, 0x01}, {{Reg::IX, kXY}, {Reg::A, 0x00}, {Reg::F, 0}},
     {{kXY + 1, 0x01}}, {{Reg::A, 0xFF}, {Reg::F, Flags("S--H--NC")}}, {}, 19, 1, 19, 1, 3},
    {"SBC A,(XY+d) with carry", {0x9E, 0x01},
     {{Reg::IX, kXY}, {Reg::A, 0x05}, {Reg::F, Flags("-------C")}}, {{kXY + 1, 0x04}},
     {{Reg::A, 0x00}, {Reg::F, Flags("-Z----N-")}}, {}, 19, 1, 19, 1, 3},
    {"AND (XY+d)", {0xA6, 0x01}, {{Reg::IX, kXY}, {Reg::A, 0xF0}, {Reg::F, Flags("-------C")}},
     {{kXY + 1, 0x3C}}, {{Reg::A, 0x30}, {Reg::F, Flags("---H-P--")}}, {}, 19, 1, 19, 1, 3},
    {"XOR (XY+d)", {0xAE, 0x01}, {{Reg::IX, kXY}, {Reg::A, 0xFF}, {Reg::F, 0}},
     {{kXY + 1, 0xFF}}, {{Reg::A, 0x00}, {Reg::F, Flags("-Z---P--")}}, {}, 19, 1, 19, 1, 3},
    {"OR (XY+d)", {0xB6, 0x01}, {{Reg::IX, kXY}, {Reg::A, 0x80}, {Reg::F, 0}},
     {{kXY + 1, 0x01}}, {{Reg::A, 0x81}, {Reg::F, Flags("S----P--")}}, {}, 19, 1, 19, 1, 3},
    {"CP (XY+d) equal, A kept", {0xBE, 0x01}, {{Reg::IX, kXY}, {Reg::A, 0x42}, {Reg::F, 0}},
     {{kXY + 1, 0x42}}, {{Reg::F, Flags("-Z----N-")}}, {}, 19, 1, 19, 1, 3},

    // Stack and jump.
    {"POP XY", {0xE1}, {{Reg::SP, 0x5000}}, {{0x5000, 0x34}, {0x5001, 0x12}},
     {{Reg::IX, 0x1234}, {Reg::SP, 0x5002}}, {}, 10, 1, 10, 1, 2},
    {"POP XY at SP 65535 wraps to 0 for the high byte", {0xE1}, {{Reg::SP, 65535}},
     {{65535, 0x34}, {0, 0x12}, {65536, 0x77}}, {{Reg::IX, 0x1234}, {Reg::SP, 1}}, {},
     10, 1, 10, 1, 2},
    {"EX (SP),XY", {0xE3}, {{Reg::SP, 0x5000}, {Reg::IX, 0xABCD}},
     {{0x5000, 0x34}, {0x5001, 0x12}}, {{Reg::IX, 0x1234}}, {{0x5000, 0xCD}, {0x5001, 0xAB}},
     23, 2, 23, 2, 2},
    {"EX (SP),XY at SP 65535 uses 65536, not 0", {0xE3}, {{Reg::SP, 65535}, {Reg::IX, 0xABCD}},
     {{65535, 0x34}, {65536, 0x12}, {0, 0x99}}, {{Reg::IX, 0x1234}},
     {{65535, 0xCD}, {65536, 0xAB}}, 23, 2, 23, 2, 2},
    {"PUSH XY", {0xE5}, {{Reg::SP, 0x5002}, {Reg::IX, 0x1234}}, {}, {{Reg::SP, 0x5000}},
     {{0x5000, 0x34}, {0x5001, 0x12}}, 15, 1, 15, 1, 2},
    {"JP (XY)", {0xE9}, {{Reg::IX, 0x1234}}, {}, {{Reg::PC, 0x1234}}, {}, 8, 1, 8, 1, 0},
    {"LD SP,XY", {0xF9}, {{Reg::IX, 0x1234}}, {}, {{Reg::SP, 0x1234}}, {}, 10, 2, 10, 2, 2},

    // Effective addresses past either end of the 64K space stay inside Mem:
    // below 0 lands at the top of the 128K array, above 65535 in the upper
    // area; address 0 is never touched.
    {"LD A,(XY-1) with XY 0 reads Mem[131071]", {0x7E, 0xFF}, {{Reg::IX, 0}},
     {{131071, 0x5A}, {0, 0xA5}, {65535, 0xA6}}, {{Reg::A, 0x5A}}, {}, 19, 2, 19, 2, 3},
    {"LD (XY-1),A with XY 0 writes Mem[131071]", {0x77, 0xFF}, {{Reg::IX, 0}, {Reg::A, 0x3C}},
     {}, {}, {{131071, 0x3C}}, 19, 1, 19, 1, 3},
    {"INC (XY-128) with XY 5 wraps into the top", {0x34, 0x80}, {{Reg::IX, 5}, {Reg::F, 0}},
     {{131072 - 123, 0x10}}, {}, {{131072 - 123, 0x11}}, 23, 1, 23, 2, 3},
    {"LD A,(XY+1) with XY 65535 reads Mem[65536]", {0x7E, 0x01}, {{Reg::IX, 0xFFFF}},
     {{65536, 0x5A}, {0, 0xA5}}, {{Reg::A, 0x5A}}, {}, 19, 2, 19, 2, 3},
    {"LD (XY+1),B with XY 65535 writes Mem[65536]", {0x70, 0x01}, {{Reg::IX, 0xFFFF}, {Reg::B, 7}},
     {}, {}, {{65536, 7}}, 19, 1, 19, 1, 3},
};

TEST(ExecIndexTest, TwinInstructionsUnderBothPrefixes) {
  for (const TwinCase& t : kTwinCases) {
    RunCase(ForPrefix(t, 0xDD));
    RunCase(ForPrefix(t, 0xFD));
  }
}

// The DD-only half-register forms and DD 26.
const std::vector<StepCase> kDdOnlyCases = {
    {"LD E,IXH", {0xDD, 0x5C}, {{Reg::IX, 0xAB12}}, {}, {{Reg::E, 0xAB}}, {}, 7, 2, 1},
    {"LD IXH,D", {0xDD, 0x62}, {{Reg::IX, 0x1234}, {Reg::D, 0x77}}, {}, {{Reg::IX, 0x7734}}, {},
     7, 2, 2},
    {"LD IXL,A changes only the low byte of IX, not L", {0xDD, 0x6F},
     {{Reg::IX, 0x1234}, {Reg::A, 0x99}, {Reg::L, 0x01}}, {}, {{Reg::IX, 0x1299}}, {}, 7, 2, 1},
    {"LD A,IXH", {0xDD, 0x7C}, {{Reg::IX, 0xAB12}}, {}, {{Reg::A, 0xAB}}, {}, 7, 2, 1},
    {"DD 26 n: accepted, IX kept, PC stops on n", {0xDD, 0x26, 0x3C}, {{Reg::IX, 0x1234}}, {},
     {}, {}, 4, 2, 0},
};

TEST(ExecIndexTest, DdOnlyForms) {
  for (const StepCase& c : kDdOnlyCases) RunCase(c);
}

// DD 26 leaves PC on n, so n is the next instruction (here INC A).
TEST(ExecIndexTest, Dd26OperandRunsAsNextInstruction) {
  auto cpu = MakeCpu({"", {0xDD, 0x26, 0x3C}, {{Reg::A, 1}}, {}, {}, {}, 0, 0, 0});
  cpu->Step();
  cpu->Step();
  EXPECT_EQ(cpu->A, 2);
  EXPECT_EQ(cpu->PC, kStart + 3);
  EXPECT_EQ(cpu->TStates, 4 + 4);
  EXPECT_EQ(cpu->Detached().missingReports, 0);
}

// The cost table of both executors, one row per opcode group, written from
// the instruction list independently of the code. A T of 0 means the
// executor reports that byte; PC -1 marks the jump.
struct IndexTiming {
  std::vector<int> ops;
  int tDD, rDD, tFD, rFD;
  int pc;  // advance from the operation byte
};
const std::vector<IndexTiming> kIndexTiming = {
    {{0x09, 0x19, 0x29, 0x39}, 15, 1, 15, 1, 1},
    {{0x21}, 19, 1, 19, 1, 3},
    {{0x22}, 20, 2, 20, 2, 3},
    {{0x2A}, 20, 1, 20, 1, 3},
    {{0x23}, 6, 1, 6, 1, 1},
    {{0x2B}, 6, 1, 10, 2, 1},
    {{0x34, 0x35}, 23, 1, 23, 2, 2},
    {{0x36}, 19, 1, 19, 1, 3},
    {{0x46, 0x4E, 0x56, 0x5E, 0x6E}, 19, 1, 19, 2, 2},
    {{0x66, 0x7E}, 19, 2, 19, 2, 2},
    {{0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x77}, 19, 1, 19, 1, 2},
    {{0x86, 0x8E, 0x96, 0x9E, 0xA6, 0xAE, 0xB6, 0xBE}, 19, 1, 19, 1, 2},
    {{0xE1}, 10, 1, 10, 1, 1},
    {{0xE3}, 23, 2, 23, 2, 1},
    {{0xE5}, 15, 1, 15, 1, 1},
    {{0xE9}, 8, 1, 8, 1, -1},
    {{0xF9}, 10, 2, 10, 2, 1},
    {{0x5C, 0x6F, 0x7C}, 7, 1, 0, 0, 1},
    {{0x62}, 7, 2, 0, 0, 1},
    {{0x26}, 4, 0, 0, 0, 1},
};

// Every second byte under each prefix: the listed ones execute with their
// costs, CB hands over to the indexed bit group, every other byte (plain
// opcodes with no index form, a second prefix, FD 26/5C/62/6F/7C) is
// reported with nothing changed and PC left on the operation byte.
void WalkIndexGroup(uint8_t prefix) {
  const bool dd = prefix == 0xDD;
  int executed = 0;
  for (int op = 0; op < 256; ++op) {
    SCOPED_TRACE(testing::Message() << std::hex << int{prefix} << " " << op);
    const StepCase c{"", {prefix, static_cast<uint8_t>(op), 0x05, 0x06, 0x00},
                     {{Reg::IX, kXY}, {Reg::IY, kXY + 0x100}, {Reg::SP, 0x5000}},
                     {}, {}, {}, 0, 0, 0};
    auto before = MakeCpu(c);
    auto cpu = MakeCpu(c);
    cpu->Step();
    if (op == 0xCB) {  // prefix CB 05 06: RLC (XY+5)
      EXPECT_EQ(cpu->Detached().missingReports, 0);
      EXPECT_EQ(cpu->TStates, 23);
      EXPECT_EQ(cpu->PC, kStart + 4);
      continue;
    }
    const IndexTiming* row = nullptr;
    for (const IndexTiming& t : kIndexTiming) {
      for (int o : t.ops) {
        if (o == op) row = &t;
      }
    }
    const int t = row == nullptr ? 0 : (dd ? row->tDD : row->tFD);
    if (t == 0) {
      ExpectReported(*before, *cpu, kStart + 1);
      continue;
    }
    ++executed;
    EXPECT_EQ(cpu->Detached().missingReports, 0);
    EXPECT_TRUE(cpu->PrefixClass == Prefix::None);
    EXPECT_EQ(cpu->TStates, t);
    EXPECT_EQ(cpu->R, dd ? row->rDD : row->rFD);
    EXPECT_EQ(cpu->PC, row->pc < 0 ? (dd ? kXY : kXY + 0x100) : kStart + 1 + row->pc);
  }
  EXPECT_EQ(executed, dd ? 44 : 39);
}

TEST(ExecIndexTest, EveryDdSecondByteExecutesOrReports) { WalkIndexGroup(0xDD); }
TEST(ExecIndexTest, EveryFdSecondByteExecutesOrReports) { WalkIndexGroup(0xFD); }

// Disp is taken from PC+1 on entry for every operation byte, even one that
// has no displacement or is reported.
TEST(ExecIndexTest, DispSetOnEntryForEveryByte) {
  for (const uint8_t op : {0x7E, 0x23, 0x00}) {
    SCOPED_TRACE(int{op});
    auto cpu = MakeCpu({"", {0xFD, op, 0xFE}, {}, {}, {}, {}, 0, 0, 0});
    cpu->Step();
    EXPECT_EQ(cpu->Disp, -2);
  }
}

// A reported byte is not lost: the loop's next pass runs it as a plain
// opcode (DD 3E n: the LD A,n without the prefix).
TEST(ExecIndexTest, ReportedByteRunsNextAsUnprefixed) {
  auto cpu = MakeCpu({"", {0xDD, 0x3E, 0x42}, {{Reg::A, 0}}, {}, {}, {}, 0, 0, 0});
  cpu->Step();
  EXPECT_EQ(cpu->Detached().missingReports, 1);
  EXPECT_EQ(cpu->A, 0);
  EXPECT_EQ(cpu->PC, kStart + 1);
  cpu->Step();
  EXPECT_EQ(cpu->A, 0x42);
  EXPECT_EQ(cpu->PC, kStart + 3);
}

}  // namespace
}  // namespace primo::step_test
