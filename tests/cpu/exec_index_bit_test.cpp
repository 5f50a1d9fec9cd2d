// DD CB d op and FD CB d op: where each byte is fetched from, which final
// bytes execute, and the operations on (XY+d) under both prefixes.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "step_case.h"

namespace primo::step_test {
namespace {

constexpr int32_t kXY = 0x1000;

// Written once with IX for the index register; run as DD CB d op on IX and
// as FD CB d op on IY. Both are four bytes, 1 R.
struct BitCase {
  std::string name;
  uint8_t d, op;
  std::vector<RegValue> before;
  std::vector<ByteAt> memBefore;
  std::vector<RegValue> after;
  std::vector<ByteAt> memAfter;
  int32_t t;
  int32_t rStart = 0;
};

StepCase ForPrefix(const BitCase& b, uint8_t prefix) {
  const auto swap = [prefix](std::vector<RegValue> regs) {
    if (prefix == 0xFD) {
      for (RegValue& v : regs) {
        if (v.reg == Reg::IX) v.reg = Reg::IY;
      }
    }
    return regs;
  };
  std::vector<RegValue> before = swap(b.before);
  before.push_back({Reg::R, b.rStart});
  return {b.name + (prefix == 0xDD ? " (DDCB)" : " (FDCB)"),
          {prefix, 0xCB, b.d, b.op},
          before,
          b.memBefore,
          swap(b.after),
          b.memAfter,
          b.t,
          4,
          1};
}

constexpr int32_t kF53 = Flags("--5-3---");

const std::vector<BitCase> kBitCases = {
    // Rotates and shifts: the CB group's flags, result written back.
    {"RLC (XY+5)", 0x05, 0x06, {{Reg::IX, kXY}, {Reg::F, kF53}}, {{kXY + 5, 0x81}},
     {{Reg::F, Flags("--5-3P-C")}}, {{kXY + 5, 0x03}}, 23},
    {"RRC (XY-1)", 0xFF, 0x0E, {{Reg::IX, kXY}, {Reg::F, kF53}}, {{kXY - 1, 0x01}},
     {{Reg::F, Flags("S-5-3--C")}}, {{kXY - 1, 0x80}}, 23},
    {"RL (XY+0) with carry", 0x00, 0x16, {{Reg::IX, kXY}, {Reg::F, Flags("--5-3--C")}},
     {{kXY, 0x40}}, {{Reg::F, Flags("S-5-3P--")}}, {{kXY, 0x81}}, 23},
    {"RR (XY+1) without carry", 0x01, 0x1E, {{Reg::IX, kXY}, {Reg::F, kF53}}, {{kXY + 1, 0x01}},
     {{Reg::F, Flags("-Z5-3P-C")}}, {{kXY + 1, 0x00}}, 23},
    {"SLA (XY+2)", 0x02, 0x26, {{Reg::IX, kXY}, {Reg::F, kF53}}, {{kXY + 2, 0xC0}},
     {{Reg::F, Flags("S-5-3--C")}}, {{kXY + 2, 0x80}}, 23},
    {"SRA (XY+3)", 0x03, 0x2E, {{Reg::IX, kXY}, {Reg::F, kF53}}, {{kXY + 3, 129}},
     {{Reg::F, Flags("S-5-3P-C")}}, {{kXY + 3, 192}}, 23},
    {"SRL (XY+4) of 1", 0x04, 0x3E, {{Reg::IX, kXY}, {Reg::F, Flags("S-5H3-NC")}},
     {{kXY + 4, 0x01}}, {{Reg::F, Flags("-Z5-3P-C")}}, {{kXY + 4, 0x00}}, 23},

    // BIT writes nothing; C, 5 and 3 kept.
    {"BIT 0,(XY+5) clear", 0x05, 0x46, {{Reg::IX, kXY}, {Reg::F, Flags("S-5-3-NC")}},
     {{kXY + 5, 0xFE}}, {{Reg::F, Flags("-Z5H3P-C")}}, {}, 20},
    {"BIT 7,(XY+5) set", 0x05, 0x7E, {{Reg::IX, kXY}, {Reg::F, 0}}, {{kXY + 5, 0x80}},
     {{Reg::F, Flags("S--H----")}}, {}, 20},
    {"BIT 6,(XY+5) set gives no sign", 0x05, 0x76, {{Reg::IX, kXY}, {Reg::F, 0}},
     {{kXY + 5, 0xC0}}, {{Reg::F, Flags("---H----")}}, {}, 20},

    // RES and SET: no flag at all.
    {"RES 0,(XY+5)", 0x05, 0x86, {{Reg::IX, kXY}, {Reg::F, 0}}, {{kXY + 5, 0xFF}}, {},
     {{kXY + 5, 0xFE}}, 23},
    {"RES 7,(XY+5)", 0x05, 0xBE, {{Reg::IX, kXY}, {Reg::F, Flags("SZ5H3PNC")}},
     {{kXY + 5, 0xFF}}, {}, {{kXY + 5, 0x7F}}, 23},
    {"SET 0,(XY+5)", 0x05, 0xC6, {{Reg::IX, kXY}, {Reg::F, 0}}, {}, {}, {{kXY + 5, 0x01}}, 23},
    {"SET 7,(XY-128)", 0x80, 0xFE, {{Reg::IX, kXY}, {Reg::F, Flags("SZ5H3PNC")}}, {}, {},
     {{kXY - 128, 0x80}}, 23},

    // Effective addresses past either end of the 64K space stay inside Mem.
    {"SET 0,(XY-1) with XY 0 writes Mem[131071]", 0xFF, 0xC6, {{Reg::IX, 0}}, {}, {},
     {{131071, 0x01}}, 23},
    {"RLC (XY+1) with XY 65535 uses Mem[65536]", 0x01, 0x06, {{Reg::IX, 0xFFFF}, {Reg::F, 0}},
     {{65536, 0x40}, {0, 0x40}}, {{Reg::F, Flags("S-------")}}, {{65536, 0x80}}, 23},

    {"SET 1,(XY+5) with R 255: R wraps", 0x05, 0xCE, {{Reg::IX, kXY}}, {}, {},
     {{kXY + 5, 0x02}}, 23, 255},
};

TEST(ExecIndexBitTest, OperationsUnderBothPrefixes) {
  for (const BitCase& b : kBitCases) {
    RunCase(ForPrefix(b, 0xDD));
    RunCase(ForPrefix(b, 0xFD));
  }
}

// The hand-over on CB: DD moves PC onto d, FD leaves it on CB; neither
// charges anything.
TEST(ExecIndexBitTest, IndexStepOnCbLeavesPcWhereEachExecutorExpects) {
  auto cpu = std::make_unique<Cpu>();
  cpu->PC = kStart + 1;  // on the CB byte, after the prefix step
  cpu->PrefixClass = Prefix::DD;
  cpu->Opcode = 0xCB;
  cpu->ExecDD();
  EXPECT_EQ(cpu->PC, kStart + 2);
  EXPECT_TRUE(cpu->PrefixClass == Prefix::DDCB);
  EXPECT_EQ(cpu->TStates, 0);
  EXPECT_EQ(cpu->R, 0);

  cpu->PC = kStart + 1;
  cpu->PrefixClass = Prefix::FD;
  cpu->ExecFD();
  EXPECT_EQ(cpu->PC, kStart + 1);
  EXPECT_TRUE(cpu->PrefixClass == Prefix::FDCB);
  EXPECT_EQ(cpu->TStates, 0);
  EXPECT_EQ(cpu->R, 0);
}

// The executors take d from PC (DDCB) or PC+1 (FDCB) and both finish after
// op, four bytes past the prefix.
TEST(ExecIndexBitTest, ExecutorsReadDisplacementFromTheirPcPosition) {
  auto cpu = std::make_unique<Cpu>();
  cpu->IX = kXY;
  cpu->IY = kXY;
  const std::vector<uint8_t> bytes = {0xDD, 0xCB, 0x07, 0xC6};  // SET 0,(XY+7)
  std::copy(bytes.begin(), bytes.end(), cpu->Mem.begin() + kStart);

  cpu->PC = kStart + 2;
  cpu->PrefixClass = Prefix::DDCB;
  cpu->Opcode = 0xC6;
  cpu->ExecDDCB();
  EXPECT_EQ(cpu->Disp, 7);
  EXPECT_EQ(cpu->PC, kStart + 4);
  EXPECT_EQ(cpu->Mem[kXY + 7], 0x01);

  cpu->Mem[kXY + 7] = 0;
  cpu->PC = kStart + 1;
  cpu->PrefixClass = Prefix::FDCB;
  cpu->ExecFDCB();
  EXPECT_EQ(cpu->Disp, 7);
  EXPECT_EQ(cpu->PC, kStart + 4);
  EXPECT_EQ(cpu->Mem[kXY + 7], 0x01);
}

// Through the loop, with d and op chosen so that mixing them up would hit a
// different address with a different operation.
TEST(ExecIndexBitTest, LoopFetchesDisplacementThenOperation) {
  for (const uint8_t prefix : {0xDD, 0xFD}) {
    SCOPED_TRACE(int{prefix});
    auto cpu = MakeCpu({"", {prefix, 0xCB, 0x46, 0x06}, {{Reg::IX, kXY}, {Reg::IY, kXY}},
                        {{kXY + 0x46, 0x01}, {kXY + 0x06, 0x01}}, {}, {}, 0, 0, 0});
    cpu->Step();
    EXPECT_EQ(cpu->Mem[kXY + 0x46], 0x02);  // RLC (XY+0x46)
    EXPECT_EQ(cpu->Mem[kXY + 0x06], 0x01);
    EXPECT_EQ(cpu->PC, kStart + 4);
    EXPECT_EQ(cpu->TStates, 23);
  }
}

// The 31 executed final bytes; everything else is reported.
struct BitTiming {
  std::vector<int> ops;
  int t;
};
const std::vector<BitTiming> kBitTiming = {
    {{0x06, 0x0E, 0x16, 0x1E, 0x26, 0x2E, 0x3E}, 23},
    {{0x46, 0x4E, 0x56, 0x5E, 0x66, 0x6E, 0x76, 0x7E}, 20},
    {{0x86, 0x8E, 0x96, 0x9E, 0xA6, 0xAE, 0xB6, 0xBE}, 23},
    {{0xC6, 0xCE, 0xD6, 0xDE, 0xE6, 0xEE, 0xF6, 0xFE}, 23},
};

// Every final byte under each prefix. A reported one changes nothing (B
// gets no copy, memory is untouched) and leaves PC where the index step
// put it: on d for DDCB, on CB for FDCB.
void WalkIndexBitGroup(uint8_t prefix) {
  const bool dd = prefix == 0xDD;
  int executed = 0;
  for (int op = 0; op < 256; ++op) {
    SCOPED_TRACE(testing::Message() << std::hex << int{prefix} << " CB 05 " << op);
    const StepCase c{"", {prefix, 0xCB, 0x05, static_cast<uint8_t>(op)},
                     {{Reg::IX, kXY}, {Reg::IY, kXY + 0x100}}, {{kXY + 5, 0x5A}, {kXY + 0x105, 0x5A}},
                     {}, {}, 0, 0, 0};
    auto before = MakeCpu(c);
    auto cpu = MakeCpu(c);
    cpu->Step();
    int t = 0;
    for (const BitTiming& row : kBitTiming) {
      if (std::find(row.ops.begin(), row.ops.end(), op) != row.ops.end()) t = row.t;
    }
    if (t == 0) {
      ExpectReported(*before, *cpu, kStart + (dd ? 2 : 1));
      continue;
    }
    ++executed;
    EXPECT_EQ(cpu->Detached().missingReports, 0);
    EXPECT_TRUE(cpu->PrefixClass == Prefix::None);
    EXPECT_EQ(cpu->TStates, t);
    EXPECT_EQ(cpu->R, 1);
    EXPECT_EQ(cpu->PC, kStart + 4);
    // Only the operand of this executor's register may change.
    EXPECT_EQ(cpu->Mem[dd ? kXY + 0x105 : kXY + 5], 0x5A);
  }
  EXPECT_EQ(executed, 31);
}

TEST(ExecIndexBitTest, EveryDdcbFinalByteExecutesOrReports) { WalkIndexBitGroup(0xDD); }
TEST(ExecIndexBitTest, EveryFdcbFinalByteExecutesOrReports) { WalkIndexBitGroup(0xFD); }

// After a report the loop runs the byte PC was left on as a plain opcode:
// d (05, DEC B) for DDCB, the CB byte (CB 05, RLC L) for FDCB.
TEST(ExecIndexBitTest, ReportedFormResumesAtItsPcPosition) {
  auto dd = MakeCpu({"", {0xDD, 0xCB, 0x05, 0x00}, {{Reg::B, 9}}, {}, {}, {}, 0, 0, 0});
  dd->Step();
  EXPECT_EQ(dd->B, 9);  // "LD B,RLC (IX+d)*" gives B no copy
  dd->Step();
  EXPECT_EQ(dd->B, 8);
  EXPECT_EQ(dd->PC, kStart + 3);

  auto fd = MakeCpu({"", {0xFD, 0xCB, 0x05, 0x00}, {{Reg::L, 0x40}}, {}, {}, {}, 0, 0, 0});
  fd->Step();
  EXPECT_EQ(fd->L, 0x40);
  fd->Step();
  EXPECT_EQ(fd->L, 0x80);
  EXPECT_EQ(fd->PC, kStart + 3);
  EXPECT_EQ(dd->Detached().missingReports + fd->Detached().missingReports, 2);
}

}  // namespace
}  // namespace primo::step_test
