// ALU, flag and stack helpers: each helper's flag rules as tables of edge
// cases, the flags a helper must leave alone, and DAA over every input.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "cpu/cpu.h"

namespace primo {
namespace {

// Flags as six letters in the order S Z H P(V) N C; '.' stands for 0.
std::string Flags(const Cpu& cpu) {
  std::string text = "......";
  if (cpu.FlagS) text[0] = 'S';
  if (cpu.FlagZ) text[1] = 'Z';
  if (cpu.FlagH) text[2] = 'H';
  if (cpu.FlagPV) text[3] = 'P';
  if (cpu.FlagN) text[4] = 'N';
  if (cpu.FlagC) text[5] = 'C';
  return text;
}

// Which of S Z H P N C a helper writes; the others must keep their value.
constexpr int kS = 1, kZ = 2, kH = 4, kP = 8, kN = 16, kC = 32;

// Sets the six tested flags to v, which must be 0 or 1 because Flag3 gets 1 - v.
void SetAllFlags(Cpu& cpu, uint8_t v) {
  cpu.FlagS = cpu.FlagZ = cpu.FlagH = cpu.FlagPV = cpu.FlagN = cpu.FlagC = v;
  // Flag5 and Flag3 get opposite values so a stray copy of either shows.
  cpu.Flag5 = v;
  cpu.Flag3 = static_cast<uint8_t>(1 - v);
}

// The expected letters for the written flags, the background for the rest.
std::string Expected(const std::string& written, int mask, uint8_t background) {
  const std::string letters = "SZHPNC";
  std::string text = written;
  for (int i = 0; i < 6; ++i) {
    // Bit i of mask matches letter i, from kS = 1 at index 0 to kC = 32 at index 5; with written
    // "..H...", mask kH|kN|kC and background 1, the result is "SZHP..".
    if (!(mask & (1 << i))) text[i] = background ? letters[i] : '.';
  }
  return text;
}

class AluTest : public ::testing::Test {
 protected:
  std::unique_ptr<Cpu> cpu = std::make_unique<Cpu>();

  // Runs `op` twice, once over all flags 0 and once over all flags 1 (the
  // carry-in is set afterwards), and checks written and untouched flags.
  template <typename Op>
  void CheckFlags(const std::string& label, int mask, int carryIn, const std::string& flags,
                  Op op) {
    // Two passes catch both a flag left at 1 that should be cleared and one left at 0 that should
    // be set; any flag outside the mask must still show the background.
    for (uint8_t background : {0, 1}) {
      SetAllFlags(*cpu, background);
      // A carryIn of -1 means the helper does not read C, so C keeps the background value.
      if (carryIn >= 0) cpu->FlagC = static_cast<uint8_t>(carryIn);
      const uint8_t f5 = cpu->Flag5, f3 = cpu->Flag3;
      op();
      std::string want = Expected(flags, mask, background);
      // A carry-in the helper reads but does not write must come out as it went in, so it
      // overrides the background letter at index 5.
      if (carryIn >= 0 && !(mask & kC)) want[5] = carryIn ? 'C' : '.';
      EXPECT_EQ(Flags(*cpu), want) << label << " background " << int(background);
      // Bits 5 and 3 are expected to keep their values for every helper tested through CheckFlags.
      EXPECT_EQ(cpu->Flag5, f5) << label;
      EXPECT_EQ(cpu->Flag3, f3) << label;
    }
  }
};

// ---- eight-bit accumulator operations ----

struct ByteCase {
  int a, n, carry;  // carry -1: not an input
  int result;
  const char* flags;
};

std::string Label(const char* op, const ByteCase& c) {
  return std::string(op) + " A=" + std::to_string(c.a) + " n=" + std::to_string(c.n) +
         " c=" + std::to_string(c.carry);
}

// Most helpers write all six flags; smaller masks are passed where a helper must leave some flags
// alone.
constexpr int kAllSix = kS | kZ | kH | kP | kN | kC;

TEST_F(AluTest, AddA) {
  // H is the carry out of bit 3: 15 + 1 and 8 + 8 set it, 16 + 15 does not. P is signed overflow:
  // 127 + 1 = 128 flips the sign, and -128 + -1 = -129 does too.
  const ByteCase cases[] = {
      {127, 1, -1, 128, "S.HP.."},  // signed overflow into the sign bit
      {0, 0, -1, 0, ".Z...."},
      {255, 1, -1, 0, ".ZH..C"},
      {128, 128, -1, 0, ".Z.P.C"},  // -128 + -128
      {128, 255, -1, 127, "...P.C"},
      {15, 1, -1, 16, "..H..."},
      {16, 15, -1, 31, "......"},
      {200, 100, -1, 44, ".....C"},  // -56 + 100 = 44: carry, no overflow
      {8, 8, -1, 16, "..H..."},
  };
  for (const auto& c : cases) {
    // The lambda runs once per background pass, so A is reloaded inside it each time.
    CheckFlags(Label("AddA", c), kAllSix, -1, c.flags, [&] {
      cpu->A = c.a;
      cpu->AddA(c.n);
      EXPECT_EQ(cpu->A, c.result) << Label("AddA", c);
    });
  }
}

TEST_F(AluTest, AdcA) {
  // As these rows have it, H is set when the result's low nibble is below A's: 1 + 14 + 1 = 16 has
  // 0 below 1, but 255 + 255 + 1 leaves the nibble at F, so H stays 0.
  const ByteCase cases[] = {
      {0, 15, 1, 16, "......"},  // the nibble rule sees 0 not below 0: H = 0
      {1, 14, 1, 16, "..H..."},
      {0, 14, 1, 15, "......"},
      {10, 5, 0, 15, "......"},
      {127, 0, 1, 128, "S.HP.."},
      {255, 0, 1, 0, ".ZH..C"},
      {255, 255, 1, 255, "S....C"},  // nibble comes out equal: H = 0
      {127, 127, 0, 254, "S.HP.."},
      {128, 128, 1, 1, "...P.C"},
      {128, 127, 1, 0, ".Z...C"},  // -128 + 127 + 1 = 0; low nibble 0 not below 0
  };
  for (const auto& c : cases) {
    // Each row sets its own carry-in, so both background passes add the same carry.
    CheckFlags(Label("AdcA", c), kAllSix, c.carry, c.flags, [&] {
      cpu->A = c.a;
      cpu->AdcA(c.n);
      EXPECT_EQ(cpu->A, c.result) << Label("AdcA", c);
    });
  }
}

TEST_F(AluTest, SubA) {
  // H is the borrow out of bit 4: 16 - 1 borrows from the low nibble, 0x40 - 0x20 does not, and
  // 127 - 255 has F - F with no borrow.
  const ByteCase cases[] = {
      {0, 1, -1, 255, "S.H.NC"},
      {128, 1, -1, 127, "..HPN."},
      {5, 5, -1, 0, ".Z..N."},
      {127, 255, -1, 128, "S..PNC"},  // 127 - (-1) overflows
      {16, 1, -1, 15, "..H.N."},
      {0x40, 0x20, -1, 0x20, "....N."},
  };
  for (const auto& c : cases) {
    CheckFlags(Label("SubA", c), kAllSix, -1, c.flags, [&] {
      cpu->A = c.a;
      cpu->SubA(c.n);
      EXPECT_EQ(cpu->A, c.result) << Label("SubA", c);
    });
  }
}

TEST_F(AluTest, SbcA) {
  // The notes show the carry added to n before subtracting: 0x20 - (0x10 + 1) = 0x0F borrows from
  // the low nibble and sets H.
  const ByteCase cases[] = {
      {0, 127, 1, 128, "S.HPNC"},  // 127 + 1 counts as -128: 0 - (-128) overflows
      {5, 255, 1, 5, "..H.NC"},    // 255 + 1 counts as 0: no overflow, not zero
      {5, 5, 0, 0, ".Z..N."},
      {5, 4, 1, 0, ".Z..N."},
      {0, 0, 1, 255, "S.H.NC"},
      {128, 0, 1, 127, "..HPN."},
      {0x20, 0x10, 1, 0x0F, "..H.N."},
  };
  for (const auto& c : cases) {
    CheckFlags(Label("SbcA", c), kAllSix, c.carry, c.flags, [&] {
      cpu->A = c.a;
      cpu->SbcA(c.n);
      EXPECT_EQ(cpu->A, c.result) << Label("SbcA", c);
    });
  }
}

TEST_F(AluTest, CpA) {
  // The result column equals a in every row, because CpA only sets flags and leaves A as it was.
  const ByteCase cases[] = {
      {5, 5, -1, 5, ".Z..N."},
      {0, 1, -1, 0, "S.H.NC"},
      {128, 0, -1, 128, "S...N."},  // n = 0: H and C forced to 0
      {128, 1, -1, 128, "..HPN."},
      {0x10, 0x20, -1, 0x10, "S...NC"},
      {0, 0, -1, 0, ".Z..N."},
      {0x7F, 0xFF, -1, 0x7F, "S..PNC"},
  };
  for (const auto& c : cases) {
    CheckFlags(Label("CpA", c), kAllSix, -1, c.flags, [&] {
      cpu->A = c.a;
      cpu->CpA(c.n);
      EXPECT_EQ(cpu->A, c.result) << Label("CpA", c);
    });
  }
}

TEST_F(AluTest, CpAOfZeroNeverSetsHalfCarryOrCarry) {
  // Every A value is tried with all flags preset to 1, so a leftover H or C would show.
  for (int a = 0; a < 256; ++a) {
    SetAllFlags(*cpu, 1);
    cpu->A = a;
    cpu->CpA(0);
    EXPECT_EQ(cpu->FlagH, 0) << a;
    EXPECT_EQ(cpu->FlagC, 0) << a;
    EXPECT_EQ(cpu->FlagZ, a == 0) << a;
  }
}

TEST_F(AluTest, Logic) {
  struct Case {
    const char* op;
    int a, n, result;
    const char* flags;
  };
  // AND sets H in every row, XOR and OR clear it; P is even parity, so 0x33 with four ones sets it
  // and 0x07 with three does not.
  const Case cases[] = {
      {"AND", 0xF0, 0x0F, 0x00, ".ZHP.."},
      {"AND", 0xFF, 0x81, 0x81, "S.HP.."},
      {"AND", 0xFF, 0x01, 0x01, "..H..."},
      {"XOR", 0xFF, 0xFF, 0x00, ".Z.P.."},
      {"XOR", 0x80, 0x00, 0x80, "S....."},
      {"XOR", 0x0F, 0x3C, 0x33, "...P.."},
      {"OR", 0x03, 0x04, 0x07, "......"},
      {"OR", 0x00, 0x00, 0x00, ".Z.P.."},
      {"OR", 0x80, 0x01, 0x81, "S..P.."},
  };
  for (const auto& c : cases) {
    const std::string label = std::string(c.op) + " " + std::to_string(c.a) + "," + std::to_string(c.n);
    CheckFlags(label, kAllSix, -1, c.flags, [&] {
      cpu->A = c.a;
      // Dispatch is on the first letter of op; each row names exactly one of AND, XOR and OR.
      if (c.op[0] == 'A') cpu->AndA(c.n);
      if (c.op[0] == 'X') cpu->XorA(c.n);
      if (c.op[0] == 'O') cpu->OrA(c.n);
      EXPECT_EQ(cpu->A, c.result) << label;
    });
  }
}

// ---- INC r / DEC r: the carry is never touched ----

TEST_F(AluTest, IncByteAndDecByte) {
  struct Case {
    bool inc;
    int v, result;
    const char* flags;
  };
  // INC 127 and DEC 128 are the overflow rows; INC 15 and DEC 16 cross a nibble and set H.
  const Case cases[] = {
      {true, 127, 128, "S.HP.."},
      {true, 255, 0, ".ZH..."},
      {true, 15, 16, "..H..."},
      {true, 0, 1, "......"},
      {true, 128, 129, "S....."},
      {false, 0, 255, "S.H.N."},
      {false, 128, 127, "..HPN."},
      {false, 1, 0, ".Z..N."},
      {false, 16, 15, "..H.N."},
      {false, 129, 128, "S...N."},
  };
  for (const auto& c : cases) {
    const std::string label = std::string(c.inc ? "IncByte " : "DecByte ") + std::to_string(c.v);
    // The mask leaves out kC, so both background passes show that C is kept at 0 and at 1.
    CheckFlags(label, kS | kZ | kH | kP | kN, -1, c.flags, [&] {
      // The result is checked through the return value.
      const int32_t r = c.inc ? cpu->IncByte(c.v) : cpu->DecByte(c.v);
      EXPECT_EQ(r, c.result) << label;
    });
  }
}

// ---- sixteen-bit arithmetic ----

struct WordCase {
  int acc, w, carry;
  int result;
  const char* flags;
};

TEST_F(AluTest, AddHLIXIYKeepSZP) {
  // The notes show zero and sign results leaving Z and S alone; H is the carry out of bit 11, set
  // by 0x0FFF + 1 and 0x0800 + 0x0800 but not by 0x8000 + 0x8000.
  const WordCase cases[] = {
      {0x0FFF, 0x0001, -1, 0x1000, "..H..."},
      {0xFFFF, 0x0001, -1, 0x0000, "..H..C"},  // zero result, Z untouched
      {0x8000, 0x8000, -1, 0x0000, ".....C"},
      {0x1234, 0x1111, -1, 0x2345, "......"},
      {0x7FFF, 0x0001, -1, 0x8000, "..H..."},  // sign result, S untouched
      {0x0800, 0x0800, -1, 0x1000, "..H..."},
  };
  // Target 0 is HL split over H and L, 1 is IX and 2 is IY; all three share one table.
  for (int target = 0; target < 3; ++target) {
    for (const auto& c : cases) {
      const std::string label = "Add16 target " + std::to_string(target) + " " +
                                std::to_string(c.acc) + "+" + std::to_string(c.w);
      CheckFlags(label, kH | kN | kC, -1, c.flags, [&] {
        if (target == 0) {
          cpu->H = c.acc >> 8;
          cpu->L = c.acc & 255;
          cpu->AddHL(c.w);
          EXPECT_EQ(cpu->H * 256 + cpu->L, c.result) << label;
        } else if (target == 1) {
          cpu->IX = c.acc;
          cpu->AddIX(c.w);
          EXPECT_EQ(cpu->IX, c.result) << label;
        } else {
          cpu->IY = c.acc;
          cpu->AddIY(c.w);
          EXPECT_EQ(cpu->IY, c.result) << label;
        }
      });
    }
  }
}

TEST_F(AluTest, AdcHLLeavesN) {
  const WordCase cases[] = {
      {0xFFFF, 0x0000, 1, 0x0000, ".ZH..C"},
      {0x7FFF, 0x0000, 1, 0x8000, "S.HP.."},
      {0x1000, 0x0FFF, 1, 0x2000, "......"},  // carry folded into w first: no half carry
      {0x8000, 0x8000, 0, 0x0000, ".Z.P.C"},
      {0x0001, 0xFFFF, 0, 0x0000, ".ZH..C"},
      {0x1234, 0x4321, 0, 0x5555, "......"},
  };
  for (const auto& c : cases) {
    const std::string label = "AdcHL " + std::to_string(c.acc) + "+" + std::to_string(c.w);
    // The mask omits kN, so N must keep the background, while S, Z, P (overflow) and C are
    // written; 0x8000 + 0x8000 overflows to 0.
    CheckFlags(label, kS | kZ | kH | kP | kC, c.carry, c.flags, [&] {
      cpu->H = c.acc >> 8;
      cpu->L = c.acc & 255;
      cpu->AdcHL(c.w);
      EXPECT_EQ(cpu->H * 256 + cpu->L, c.result) << label;
    });
  }
}

TEST_F(AluTest, SbcHLHalfCarryCopiesBorrow) {
  // In every row H equals C: 0x7FFF - 0xFFFF borrows out of bit 15 and sets both, while 0x1000 - 1
  // borrows only out of bit 11 and sets neither.
  const WordCase cases[] = {
      {0x0000, 0x0001, 0, 0xFFFF, "S.H.NC"},
      {0x8000, 0x0001, 0, 0x7FFF, "...PN."},
      {0x0005, 0x0004, 1, 0x0000, ".Z..N."},
      {0x1000, 0x0001, 0, 0x0FFF, "....N."},  // borrow out of bit 11 does not count
      {0x0000, 0xFFFF, 1, 0x0000, ".ZH.NC"},
      {0x7FFF, 0xFFFF, 0, 0x8000, "S.HPNC"},
  };
  for (const auto& c : cases) {
    const std::string label = "SbcHL " + std::to_string(c.acc) + "-" + std::to_string(c.w);
    CheckFlags(label, kAllSix, c.carry, c.flags, [&] {
      cpu->H = c.acc >> 8;
      cpu->L = c.acc & 255;
      cpu->SbcHL(c.w);
      EXPECT_EQ(cpu->H * 256 + cpu->L, c.result) << label;
    });
  }
}

TEST_F(AluTest, PairAndSPStepsWrapWithoutFlags) {
  struct Case {
    // Each row names a step method and the two register members it updates through pointers to
    // members, so one loop covers BC, DE and HL.
    void (Cpu::*step)();
    int32_t Cpu::*high;
    int32_t Cpu::*low;
    int before, after;
  };
  const Case cases[] = {
      {&Cpu::IncBC, &Cpu::B, &Cpu::C, 0xFFFF, 0x0000}, {&Cpu::IncDE, &Cpu::D, &Cpu::E, 0x00FF, 0x0100},
      {&Cpu::IncHL, &Cpu::H, &Cpu::L, 0x1234, 0x1235}, {&Cpu::DecBC, &Cpu::B, &Cpu::C, 0x0000, 0xFFFF},
      {&Cpu::DecDE, &Cpu::D, &Cpu::E, 0x0100, 0x00FF}, {&Cpu::DecHL, &Cpu::H, &Cpu::L, 0x0001, 0x0000},
  };
  for (const auto& c : cases) {
    // Mask 0 with "......" means all six flags must keep the background in both passes.
    CheckFlags("pair step", 0, -1, "......", [&] {
      Cpu& s = *cpu;
      s.*c.high = c.before >> 8;
      s.*c.low = c.before & 255;
      (s.*c.step)();
      EXPECT_EQ(s.*c.high * 256 + s.*c.low, c.after) << c.before;
    });
  }
  // SP wraps at both ends: 65535 + 1 gives 0 and back again, with no flag written.
  CheckFlags("SP steps", 0, -1, "......", [&] {
    cpu->SP = 65535;
    cpu->IncSP();
    EXPECT_EQ(cpu->SP, 0);
    cpu->DecSP();
    EXPECT_EQ(cpu->SP, 65535);
    cpu->SP = 0x1000;
    cpu->DecSP();
    EXPECT_EQ(cpu->SP, 0x0FFF);
  });
}

// ---- stack and jump primitives ----

TEST_F(AluTest, PushPairAndPopWordWrapSP) {
  // With SP = 1 the high byte lands at 0 and the low byte wraps to 65535; PopWord reads them back
  // as 0x1234 and SP returns to 1.
  cpu->SP = 1;
  cpu->PushPair(0x12, 0x34);
  EXPECT_EQ(cpu->Mem[0], 0x12);
  EXPECT_EQ(cpu->Mem[65535], 0x34);
  EXPECT_EQ(cpu->SP, 65535);
  cpu->PC = cpu->PopWord();
  EXPECT_EQ(cpu->PC, 0x1234);
  EXPECT_EQ(cpu->SP, 1);

  // From SP = 0 both bytes go to the top of the 16-bit space, 65535 and 65534, not to the area at
  // 65536 and up.
  cpu->SP = 0;
  cpu->PushWord(0xBEEF);
  EXPECT_EQ(cpu->Mem[65535], 0xBE);
  EXPECT_EQ(cpu->Mem[65534], 0xEF);
  EXPECT_EQ(cpu->SP, 65534);
}

TEST_F(AluTest, CallAndRestartPushTheReturnAddress) {
  struct Case {
    bool call;
    int pc, sp, target, returnAddress;
  };
  const Case cases[] = {
      {true, 0x1000, 0x8000, 0x2000, 0x1003},
      {true, 0x1000, 1, 0x2000, 0x1003},  // pushes wrap: high byte at 0, low at 65535
      {false, 0x1000, 0x8000, 0x38, 0x1001},
      {false, 0xFFFF, 0, 0x08, 0x0000},  // return address past 65535: low 16 bits stored
  };
  for (const auto& c : cases) {
    cpu->Mem.fill(0);
    cpu->PC = c.pc;
    cpu->SP = c.sp;
    if (c.call) {
      // The third argument is the instruction length added to PC for the return address: 3 for
      // CALL nn gives 0x1003, 1 for RST gives 0x1001.
      cpu->Call(cpu->PC, c.target, 3);
    } else {
      cpu->Call(cpu->PC, c.target, 1);
    }
    // hiAt and loAt are SP - 1 and SP - 2 kept in 0..65535; for SP = 1 they are 0 and 65535.
    const int hiAt = (c.sp + 65535) % 65536;
    const int loAt = (c.sp + 65534) % 65536;
    EXPECT_EQ(cpu->PC, c.target);
    EXPECT_EQ(cpu->SP, loAt);
    EXPECT_EQ(cpu->Mem[hiAt], (c.returnAddress >> 8) & 255) << c.pc;
    EXPECT_EQ(cpu->Mem[loAt], c.returnAddress & 255) << c.pc;
  }
}

TEST_F(AluTest, RelativeTargetIsNotWrapped) {
  struct Case {
    int pc, e, target;
  };
  // The target is PC + 2 plus e read as signed: 0xFE is -2, so 0x1000 + 2 - 2 = 0x1000, and 0x80
  // is -128.
  const Case cases[] = {
      {0x1000, 0xFE, 0x1000},  // JR $ loops on itself
      {0x1000, 0x00, 0x1002},
      {0x1000, 0x80, 0x1000 + 2 - 128},
      {65500, 0x7F, 65629},  // past 65535, left for the loop to reduce
  };
  for (const auto& c : cases) {
    cpu->PC = c.pc;
    cpu->PC = Cpu::RelativeTarget(cpu->PC, c.e);
    EXPECT_EQ(cpu->PC, c.target) << c.pc << " " << c.e;
  }
}

// ---- small pure helpers ----

TEST_F(AluTest, ParitySignedAndTestBit) {
  // Parity gives 1 for an even count of one bits, including zero ones.
  EXPECT_EQ(Cpu::Parity(0), 1);
  EXPECT_EQ(Cpu::Parity(1), 0);
  EXPECT_EQ(Cpu::Parity(255), 1);
  EXPECT_EQ(Cpu::Parity(0x80), 0);
  EXPECT_EQ(Cpu::Parity(0x101), 0);  // only the low eight bits count
  for (int v = 0; v < 256; ++v) {
    int ones = 0;
    for (int b = 0; b < 8; ++b) ones += (v >> b) & 1;
    EXPECT_EQ(Cpu::Parity(v), ones % 2 == 0 ? 1 : 0) << v;
  }

  EXPECT_EQ(Cpu::SignedByte(127), 127);
  EXPECT_EQ(Cpu::SignedByte(128), -128);
  EXPECT_EQ(Cpu::SignedByte(255), -1);
  // 256 and 65536 give 0, so only the low 8 or 16 bits are read.
  EXPECT_EQ(Cpu::SignedByte(256), 0);
  EXPECT_EQ(Cpu::SignedWord(32767), 32767);
  EXPECT_EQ(Cpu::SignedWord(32768), -32768);
  EXPECT_EQ(Cpu::SignedWord(65535), -1);
  EXPECT_EQ(Cpu::SignedWord(65536), 0);

  // Each of the 16 bits is tested alone set and alone cleared; TestBit returns 1 or 0.
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(cpu->TestBit(1 << i, i), 1) << i;
    EXPECT_EQ(cpu->TestBit(0xFFFF ^ (1 << i), i), 0) << i;
  }
}

TEST_F(AluTest, InPortCSetsFlagsFromThePort) {
  struct Case {
    int c, latch, tstates, result;
    const char* flags;
  };
  // Ports above 63 read 0 even with a latch of 0xFF; an empty port at TStates 0 reads 0x20, the
  // frame-start bit. C is outside the mask, so it must keep the background.
  const Case cases[] = {
      {5, 0x80, 300, 0x80, "S....."},
      {5, 0x00, 300, 0x00, ".Z.P.."},
      {5, 0x00, 0, 0x20, "......"},  // frame-start bit 5
      {64, 0xFF, 300, 0x00, ".Z.P.."},  // above 63: nothing there
      {7, 0x03, 300, 0x03, "...P.."},
  };
  for (const auto& c : cases) {
    const std::string label = "InPortC port " + std::to_string(c.c);
    CheckFlags(label, kS | kZ | kH | kP | kN, -1, c.flags, [&] {
      cpu->PortIn.fill(0);
      cpu->PortIn[c.c] = static_cast<uint8_t>(c.latch);
      cpu->C = c.c;
      cpu->TStates = c.tstates;
      EXPECT_EQ(cpu->InPortC(), c.result) << label;
    });
  }
}

// ---- DAA ----

// The published decision table, written out as plain conditions.
struct DaaOutcome {
  int correction;
  int carry;  // -1: unchanged
};

// hi and lo are A's nibbles; each row gives the correction added to A and the carry out. For A =
// 0x3C after an add, hi 3 and lo 12 choose +0x06, giving 0x42. Combinations no row lists fall
// through to no correction with C unchanged.
DaaOutcome DaaRule(int hi, int lo, int n, int h, int c) {
  auto in = [](int v, int from, int to) { return v >= from && v <= to; };
  if (n == 0) {
    if (!c && !h) {
      if (in(hi, 0, 9) && in(lo, 0, 9)) return {0x00, 0};
      if (in(hi, 0, 8) && lo >= 10) return {0x06, 0};
      if (hi >= 10 && in(lo, 0, 9)) return {0x60, 1};
      if (hi >= 9 && lo >= 10) return {0x66, 1};
    }
    if (!c && h) {
      if (in(hi, 0, 9) && in(lo, 0, 3)) return {0x06, 0};
      if (hi >= 10 && in(lo, 0, 3)) return {0x66, 1};
    }
    if (c && !h) {
      if (in(hi, 0, 2) && in(lo, 0, 9)) return {0x60, 1};
      if (in(hi, 0, 2) && lo >= 10) return {0x66, 1};
    }
    if (c && h && in(hi, 0, 3) && in(lo, 0, 3)) return {0x66, 1};
  } else {
    if (!c && !h && in(hi, 0, 9) && in(lo, 0, 9)) return {0x00, 0};
    if (!c && h && in(hi, 0, 8) && lo >= 6) return {-0x06, 0};
    if (c && !h && hi >= 7 && in(lo, 0, 9)) return {-0x60, 1};
    if (c && h && hi >= 6 && lo >= 6) return {-0x66, 1};
  }
  return {0, -1};
}

TEST_F(AluTest, DecimalAdjustOverEveryInput) {
  int adjusted = 0;
  for (int a = 0; a < 256; ++a) {
    for (int n = 0; n < 2; ++n) {
      for (int h = 0; h < 2; ++h) {
        for (int c = 0; c < 2; ++c) {
          SetAllFlags(*cpu, 0);
          cpu->A = a;
          cpu->FlagN = static_cast<uint8_t>(n);
          cpu->FlagH = static_cast<uint8_t>(h);
          cpu->FlagC = static_cast<uint8_t>(c);
          // S, Z and P start at a value that alternates with a + n, so one left stale instead of
          // recomputed fails in either state.
          cpu->FlagS = cpu->FlagZ = cpu->FlagPV = static_cast<uint8_t>((a + n) & 1);
          cpu->DecimalAdjust();

          const DaaOutcome rule = DaaRule(a >> 4, a & 15, n, h, c);
          // Adding 256 keeps negative corrections in range: A = 0x0F after a subtract with H set
          // and C clear takes -0x06, giving 9.
          const int want = (a + rule.correction + 256) % 256;
          const int wantCarry = rule.carry < 0 ? c : rule.carry;
          int ones = 0;
          for (int b = 0; b < 8; ++b) ones += (want >> b) & 1;
          const std::string label = "A=" + std::to_string(a) + " N=" + std::to_string(n) +
                                    " H=" + std::to_string(h) + " C=" + std::to_string(c);
          ASSERT_EQ(cpu->A, want) << label;
          ASSERT_EQ(cpu->FlagC, wantCarry) << label;
          ASSERT_EQ(cpu->FlagS, want >= 128) << label;
          ASSERT_EQ(cpu->FlagZ, want == 0) << label;
          ASSERT_EQ(cpu->FlagPV, ones % 2 == 0) << label;
          // H and N are expected as they went in; Flag5 and Flag3 keep the 0 and 1 that
          // SetAllFlags(0) gave them.
          ASSERT_EQ(cpu->FlagH, h) << label;
          ASSERT_EQ(cpu->FlagN, n) << label;
          ASSERT_EQ(cpu->Flag5, 0) << label;
          ASSERT_EQ(cpu->Flag3, 1) << label;
          adjusted += want != a;
        }
      }
    }
  }
  // Requires that some inputs were corrected, so a rule table that never corrects cannot let the
  // sweep pass trivially.
  EXPECT_GT(adjusted, 0);
}

TEST_F(AluTest, DecimalAdjustExamples) {
  // 0x15 + 0x27 leaves 0x3C: adjusted to 0x42.
  SetAllFlags(*cpu, 0);
  cpu->A = 0x3C;
  cpu->DecimalAdjust();
  EXPECT_EQ(cpu->A, 0x42);
  EXPECT_EQ(cpu->FlagC, 0);

  SetAllFlags(*cpu, 0);
  cpu->A = 0x9A;
  cpu->DecimalAdjust();
  EXPECT_EQ(cpu->A, 0x00);
  EXPECT_EQ(cpu->FlagC, 1);
  EXPECT_EQ(cpu->FlagZ, 1);
}

// Packs a two-digit decimal number into one byte: 42 becomes 0x42, which is 66.
int Bcd(int v) { return (v / 10) * 16 + v % 10; }

// What DAA is for: ADD or SUB of two BCD bytes, then DAA, gives the BCD
// sum or difference and the decimal carry or borrow.
TEST_F(AluTest, DecimalAdjustAfterBcdAddAndSub) {
  // All 10,000 pairs are tried; after DAA, C is the decimal carry of the sum and the borrow when x
  // < y.
  for (int x = 0; x < 100; ++x) {
    for (int y = 0; y < 100; ++y) {
      cpu->A = Bcd(x);
      cpu->AddA(Bcd(y));
      cpu->DecimalAdjust();
      ASSERT_EQ(cpu->A, Bcd((x + y) % 100)) << x << "+" << y;
      ASSERT_EQ(cpu->FlagC, x + y >= 100) << x << "+" << y;

      cpu->A = Bcd(x);
      cpu->SubA(Bcd(y));
      cpu->DecimalAdjust();
      // Adding 100 keeps the expected difference in 0..99: 3 - 5 expects Bcd(98) with C set.
      ASSERT_EQ(cpu->A, Bcd((x - y + 100) % 100)) << x << "-" << y;
      ASSERT_EQ(cpu->FlagC, x < y) << x << "-" << y;
    }
  }
}

// A value put into A from outside the byte range is reported, not lost.
TEST_F(AluTest, DecimalAdjustReportsAnOutOfRangeA) {
  // With no hooks attached, the report lands in the detached hooks' lastMessage; the texts for
  // 1000 and -1000 differ by sign, and the in-range 0x99 leaves it empty.
  SetAllFlags(*cpu, 0);
  cpu->A = 1000;
  cpu->DecimalAdjust();
  EXPECT_EQ(cpu->Detached().lastMessage, "hibaaa+");

  cpu->Detached().lastMessage.clear();
  SetAllFlags(*cpu, 0);
  cpu->A = -1000;
  cpu->DecimalAdjust();
  EXPECT_EQ(cpu->Detached().lastMessage, "hibaaa-");

  cpu->Detached().lastMessage.clear();
  SetAllFlags(*cpu, 0);
  cpu->A = 0x99;
  cpu->DecimalAdjust();
  EXPECT_EQ(cpu->Detached().lastMessage, "");
}

}  // namespace
}  // namespace primo
