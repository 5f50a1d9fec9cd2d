// CB group: results and flags of every operation kind, the costs of every
// opcode, and the SLL gap.
#include <gtest/gtest.h>

#include "step_case.h"

namespace primo::step_test {
namespace {

constexpr int32_t kHL = 0x6000;
// Flags before most cases: only 5 and 3 set, which nothing here may clear.
constexpr int32_t kF53 = Flags("--5-3---");

const std::vector<StepCase> kCbCases = {
    // Rotates and shifts: result, carry from the bit shifted out, S, Z, parity.
    {"RLC A 128", {0xCB, 0x07}, {{Reg::A, 128}, {Reg::F, kF53}}, {},
     {{Reg::A, 1}, {Reg::F, Flags("--5-3--C")}}, {}, 2, 2, 1},
    {"RLC B 0 keeps carry out 0", {0xCB, 0x00}, {{Reg::B, 0}, {Reg::F, Flags("--5-3--C")}}, {},
     {{Reg::F, Flags("-Z5-3P--")}}, {}, 2, 2, 1},
    {"RLC (HL)", {0xCB, 0x06}, {{Reg::H, 0x60}, {Reg::L, 0x00}, {Reg::F, kF53}}, {{kHL, 0x81}},
     {{Reg::F, Flags("--5-3P-C")}}, {{kHL, 0x03}}, 4, 2, 1},
    {"RRC C 1", {0xCB, 0x09}, {{Reg::C, 1}, {Reg::F, kF53}}, {},
     {{Reg::C, 128}, {Reg::F, Flags("S-5-3--C")}}, {}, 8, 2, 1},
    {"RL D 255 with carry", {0xCB, 0x12}, {{Reg::D, 255}, {Reg::F, Flags("--5-3--C")}}, {},
     {{Reg::F, Flags("S-5-3P-C")}}, {}, 8, 2, 1},
    {"RL E 0x80 without carry", {0xCB, 0x13}, {{Reg::E, 0x80}, {Reg::F, kF53}}, {},
     {{Reg::E, 0}, {Reg::F, Flags("-Z5-3P-C")}}, {}, 8, 2, 1},
    {"RR E 1 without carry", {0xCB, 0x1B}, {{Reg::E, 1}, {Reg::F, kF53}}, {},
     {{Reg::E, 0}, {Reg::F, Flags("-Z5-3P-C")}}, {}, 8, 2, 1},
    {"RR (HL) with carry", {0xCB, 0x1E}, {{Reg::H, 0x60}, {Reg::L, 0}, {Reg::F, Flags("--5-3--C")}},
     {{kHL, 0x02}}, {{Reg::F, Flags("S-5-3P--")}}, {{kHL, 0x81}}, 15, 2, 1},
    {"SLA H 0xC0", {0xCB, 0x24}, {{Reg::H, 0xC0}, {Reg::F, kF53}}, {},
     {{Reg::H, 0x80}, {Reg::F, Flags("S-5-3--C")}}, {}, 8, 2, 1},
    {"SRA L 129", {0xCB, 0x2D}, {{Reg::L, 129}, {Reg::F, kF53}}, {},
     {{Reg::L, 192}, {Reg::F, Flags("S-5-3P-C")}}, {}, 8, 2, 1},
    {"SRA (HL) 0x7E", {0xCB, 0x2E}, {{Reg::H, 0x60}, {Reg::L, 0}, {Reg::F, kF53}}, {{kHL, 0x7E}},
     {{Reg::F, Flags("--5-3P--")}}, {{kHL, 0x3F}}, 15, 2, 1},
    {"SRL A 129", {0xCB, 0x3F}, {{Reg::A, 129}, {Reg::F, kF53}}, {},
     {{Reg::A, 64}, {Reg::F, Flags("--5-3--C")}}, {}, 8, 2, 1},
    {"SRL (HL) 0 from all flags set", {0xCB, 0x3E},
     {{Reg::H, 0x60}, {Reg::L, 0}, {Reg::F, Flags("SZ5H3PNC")}}, {{kHL, 0}},
     {{Reg::F, Flags("-Z5-3P--")}}, {}, 15, 2, 1},

    // BIT: S only for bit 7, P/V mirrors Z, H set, N clear, C and 5/3 kept.
    {"BIT 7,H set", {0xCB, 0x7C}, {{Reg::H, 128}, {Reg::F, Flags("SZ5H3PNC")}}, {},
     {{Reg::F, Flags("S-5H3--C")}}, {}, 4, 2, 1},
    {"BIT 6,A set gives no sign", {0xCB, 0x77}, {{Reg::A, 0xC0}, {Reg::F, 0}}, {},
     {{Reg::F, Flags("---H----")}}, {}, 4, 2, 1},
    {"BIT 0,B clear", {0xCB, 0x40}, {{Reg::B, 0xFE}, {Reg::F, 0}}, {},
     {{Reg::F, Flags("-Z-H-P--")}}, {}, 4, 2, 1},
    {"BIT 7,(HL) clear writes nothing", {0xCB, 0x7E},
     {{Reg::H, 0x60}, {Reg::L, 0}, {Reg::F, Flags("SZ5H3PNC")}}, {{kHL, 0x7F}},
     {{Reg::F, Flags("-Z5H3P-C")}}, {}, 12, 2, 1},
    {"BIT 0,(HL) set", {0xCB, 0x46}, {{Reg::H, 0x60}, {Reg::L, 0}, {Reg::F, 0}}, {{kHL, 0x01}},
     {{Reg::F, Flags("---H----")}}, {}, 12, 2, 1},

    // RES and SET: the operand only, no flag at all.
    {"RES 0,(HL)", {0xCB, 0x86}, {{Reg::H, 0x60}, {Reg::L, 0}, {Reg::F, 0}}, {{kHL, 0xFF}}, {},
     {{kHL, 0xFE}}, 2, 2, 1},
    {"RES 7,A", {0xCB, 0xBF}, {{Reg::A, 0xFF}, {Reg::F, Flags("SZ5H3PNC")}}, {},
     {{Reg::A, 0x7F}}, {}, 2, 2, 1},
    {"SET 0,(HL)", {0xCB, 0xC6}, {{Reg::H, 0x60}, {Reg::L, 0}, {Reg::F, 0}}, {{kHL, 0x00}}, {},
     {{kHL, 0x01}}, 15, 2, 1},
    {"SET 7,C", {0xCB, 0xF9}, {{Reg::C, 0}, {Reg::F, Flags("SZ5H3PNC")}}, {}, {{Reg::C, 0x80}},
     {}, 8, 2, 1},
    {"SET 4,L already set", {0xCB, 0xE5}, {{Reg::L, 0x10}, {Reg::F, 0}}, {}, {}, {}, 8, 2, 1},

    // R wraps once the whole instruction is done.
    {"RLC B with R 255", {0xCB, 0x00}, {{Reg::B, 1}, {Reg::F, kF53}, {Reg::R, 255}}, {},
     {{Reg::B, 2}}, {}, 2, 2, 1},
};

TEST(ExecCbTest, OperationsResultsAndFlags) {
  for (const StepCase& c : kCbCases) RunCase(c);
}

// The timing table, one row per operation over its eight operands.
struct CbTiming {
  const char* name;
  int first, last;  // opcode range
  int tReg, tHL;
};
constexpr CbTiming kCbTiming[] = {
    {"RLC", 0x00, 0x07, 2, 4},   {"RRC", 0x08, 0x0F, 8, 15}, {"RL", 0x10, 0x17, 8, 15},
    {"RR", 0x18, 0x1F, 8, 15},   {"SLA", 0x20, 0x27, 8, 15}, {"SRA", 0x28, 0x2F, 8, 15},
    {"SRL", 0x38, 0x3F, 8, 15},  {"BIT", 0x40, 0x7F, 4, 12}, {"RES", 0x80, 0xBF, 2, 2},
    {"SET", 0xC0, 0xFF, 8, 15},
};

// Every second byte: exactly the timing table executes (R + 1, PC past the
// byte), everything else (SLL) is reported and leaves the state alone.
TEST(ExecCbTest, EverySecondByteExecutesOrReports) {
  int executed = 0;
  for (int op = 0; op < 256; ++op) {
    SCOPED_TRACE(testing::Message() << "CB " << std::hex << op);
    const CbTiming* row = nullptr;
    for (const CbTiming& t : kCbTiming) {
      if (op >= t.first && op <= t.last) row = &t;
    }
    const StepCase c{"", {0xCB, static_cast<uint8_t>(op), 0x00},
                     {{Reg::H, 0x60}, {Reg::L, 0x00}}, {{kHL, 0x5A}}, {}, {}, 0, 0, 0};
    auto before = MakeCpu(c);
    auto cpu = MakeCpu(c);
    cpu->Step();
    if (row == nullptr) {
      ExpectReported(*before, *cpu, kStart + 1);  // PC on the operation byte
      continue;
    }
    ++executed;
    EXPECT_EQ(cpu->Detached().missingReports, 0) << row->name;
    EXPECT_TRUE(cpu->PrefixClass == Prefix::None);
    EXPECT_EQ(cpu->TStates, (op & 7) == 6 ? row->tHL : row->tReg) << row->name;
    EXPECT_EQ(cpu->R, 1);
    EXPECT_EQ(cpu->PC, kStart + 2);
  }
  EXPECT_EQ(executed, 248);
}

// After the SLL report PC is on the CB operation byte, so the loop's next
// pass runs it as a plain opcode: CB 36 n becomes LD (HL),n.
TEST(ExecCbTest, ReportedSllByteRunsNextAsUnprefixed) {
  auto cpu = MakeCpu({"", {0xCB, 0x36, 0x99}, {{Reg::H, 0x60}, {Reg::L, 0}}, {}, {}, {}, 0, 0, 0});
  cpu->Step();
  EXPECT_EQ(cpu->Detached().missingReports, 1);
  EXPECT_EQ(cpu->Mem[kHL], 0);
  cpu->Step();
  EXPECT_EQ(cpu->Mem[kHL], 0x99);
  EXPECT_EQ(cpu->PC, kStart + 3);
}

}  // namespace
}  // namespace primo::step_test
