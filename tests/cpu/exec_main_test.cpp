// Unprefixed instructions: one table of {bytes, state before, what changes,
// T, PC, R}. Each case runs one Step() from a distinctive register set; the
// whole state and all of Mem must come out as the case says and no other
// way, so a wrong register, a stray write or a wrong count all show.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "cpu/cpu.h"
#include "platform/files.h"

namespace primo {
namespace {

constexpr int32_t kOrg = 0x4000;
constexpr int32_t kHL = 0xBCDE, kBC = 0x3456, kDE = 0x789A, kSP = 0x8000;

void BaseState(Cpu& c) {
  c.A = 0x12, c.B = 0x34, c.C = 0x56, c.D = 0x78, c.E = 0x9A, c.H = 0xBC, c.L = 0xDE;
  c.AltA = 0x21, c.AltB = 0x43, c.AltC = 0x65, c.AltD = 0x87, c.AltE = 0xA9, c.AltH = 0xCB,
  c.AltL = 0xED;
  c.IX = 0x1357, c.IY = 0x2468, c.SP = kSP, c.PC = kOrg;
  c.I = 0x3F, c.R = 0x10, c.IM = 1, c.IFF1 = 0, c.IFF2 = 1;
  c.FlagS = 1, c.FlagZ = 0, c.Flag5 = 1, c.FlagH = 0, c.Flag3 = 1, c.FlagPV = 0, c.FlagN = 1,
  c.FlagC = 0;
  c.AltFlagS = 0, c.AltFlagZ = 1, c.AltFlag5 = 0, c.AltFlagH = 1, c.AltFlag3 = 0,
  c.AltFlagPV = 1, c.AltFlagN = 0, c.AltFlagC = 1;
  c.TStates = 1000;
  c.Mem[kHL] = 0x5A;
  c.Mem[kBC] = 0x6B;
  c.Mem[kDE] = 0x7C;
  c.Mem[kSP] = 0x34;  // a return address 1234h on the stack
  c.Mem[kSP + 1] = 0x12;
  c.PortIn[0x1F] = 0x81;
}

struct Case {
  std::string name;
  std::vector<int> bytes;             // placed at PC after `before`
  std::function<void(Cpu&)> before;   // on top of BaseState
  std::function<void(Cpu&)> change;   // what the instruction does
  int t;
  int32_t pc;  // PC after the step
  int r;
};

void Nothing(Cpu&) {}

template <typename T>
void Check(const std::string& name, const char* what, T got, T want) {
  EXPECT_EQ(+got, +want) << name << ": " << what;
}

void ExpectSameState(const std::string& name, const Cpu& got, const Cpu& want) {
  struct Reg {
    const char* name;
    int32_t CpuState::*field;
  };
  static const Reg kRegs[] = {
      {"A", &CpuState::A},       {"B", &CpuState::B},        {"C", &CpuState::C},
      {"D", &CpuState::D},       {"E", &CpuState::E},        {"H", &CpuState::H},
      {"L", &CpuState::L},       {"A'", &CpuState::AltA},    {"B'", &CpuState::AltB},
      {"C'", &CpuState::AltC},   {"D'", &CpuState::AltD},    {"E'", &CpuState::AltE},
      {"H'", &CpuState::AltH},   {"L'", &CpuState::AltL},    {"IX", &CpuState::IX},
      {"IY", &CpuState::IY},     {"SP", &CpuState::SP},      {"PC", &CpuState::PC},
      {"I", &CpuState::I},       {"R", &CpuState::R},        {"IM", &CpuState::IM},
      {"IFF1", &CpuState::IFF1}, {"IFF2", &CpuState::IFF2},  {"Disp", &CpuState::Disp},
      {"TStates", &CpuState::TStates}, {"InstrAddr", &CpuState::InstrAddr},
      {"InstrCount", &CpuState::InstrCount},
  };
  struct Flag {
    const char* name;
    uint8_t CpuState::*field;
  };
  static const Flag kFlags[] = {
      {"FlagS", &CpuState::FlagS},       {"FlagZ", &CpuState::FlagZ},
      {"Flag5", &CpuState::Flag5},       {"FlagH", &CpuState::FlagH},
      {"Flag3", &CpuState::Flag3},       {"FlagPV", &CpuState::FlagPV},
      {"FlagN", &CpuState::FlagN},       {"FlagC", &CpuState::FlagC},
      {"AltFlagS", &CpuState::AltFlagS}, {"AltFlagZ", &CpuState::AltFlagZ},
      {"AltFlag5", &CpuState::AltFlag5}, {"AltFlagH", &CpuState::AltFlagH},
      {"AltFlag3", &CpuState::AltFlag3}, {"AltFlagPV", &CpuState::AltFlagPV},
      {"AltFlagN", &CpuState::AltFlagN}, {"AltFlagC", &CpuState::AltFlagC},
      {"Opcode", &CpuState::Opcode},
  };
  for (const auto& r : kRegs) Check(name, r.name, got.*r.field, want.*r.field);
  for (const auto& f : kFlags) Check(name, f.name, got.*f.field, want.*f.field);
  Check(name, "PrefixClass", static_cast<int>(got.PrefixClass), static_cast<int>(want.PrefixClass));
  Check(name, "FrameCount", got.FrameCount, want.FrameCount);
  Check(name, "SpeakerCount", got.SpeakerCount, want.SpeakerCount);
  EXPECT_TRUE(got.PortIn == want.PortIn) << name << ": PortIn";
  int shown = 0;
  for (int32_t i = 0; i < kMemSize && shown < 4; ++i) {
    if (got.Mem[i] != want.Mem[i]) {
      ADD_FAILURE() << name << ": Mem[" << i << "] = " << int(got.Mem[i]) << ", want "
                    << int(want.Mem[i]);
      ++shown;
    }
  }
}

void RunCase(const Case& c) {
  auto got = std::make_unique<Cpu>();
  auto want = std::make_unique<Cpu>();
  for (Cpu* cpu : {got.get(), want.get()}) {
    BaseState(*cpu);
    if (c.before) c.before(*cpu);
    int32_t at = cpu->PC;
    for (int b : c.bytes) cpu->Mem[at++ & kMemMask] = static_cast<uint8_t>(b);
  }
  const int32_t start = want->PC;
  want->Opcode = static_cast<uint8_t>(c.bytes[0]);
  want->InstrAddr = start;
  c.change(*want);
  want->TStates += c.t;
  want->PC = c.pc;
  want->R += c.r;

  got->Step();
  EXPECT_EQ(got->Detached().missingReports, 0) << c.name;
  ExpectSameState(c.name, *got, *want);
}

// ---- generated groups: the regular 8-bit encodings ----

int32_t& Reg8(Cpu& c, int code) {
  switch (code) {
    case 0: return c.B;
    case 1: return c.C;
    case 2: return c.D;
    case 3: return c.E;
    case 4: return c.H;
    case 5: return c.L;
    default: return c.A;
  }
}

int32_t ReadOperand(Cpu& c, int code) { return code == 6 ? c.ReadMem(c.H * 256 + c.L) : Reg8(c, code); }

std::vector<Case> RegularCases() {
  static const char* kNames[] = {"B", "C", "D", "E", "H", "L", "(HL)", "A"};
  std::vector<Case> cases;
  // LD r,r' (40..7F but 76), LD r,(HL), LD (HL),r
  for (int dst = 0; dst < 8; ++dst) {
    for (int src = 0; src < 8; ++src) {
      if (dst == 6 && src == 6) continue;  // HALT
      const int op = 0x40 + dst * 8 + src;
      const bool memory = dst == 6 || src == 6;
      cases.push_back({std::string("LD ") + kNames[dst] + "," + kNames[src], {op}, nullptr,
                       [dst, src](Cpu& c) {
                         const int32_t v = ReadOperand(c, src);
                         if (dst == 6) {
                           c.Mem[kHL] = static_cast<uint8_t>(v);
                         } else {
                           Reg8(c, dst) = v;
                         }
                       },
                       memory ? 7 : 4, kOrg + 1, 1});
    }
  }
  // ALU A,r: the helper of the row, the operand of the column.
  using Alu = void (Cpu::*)(int32_t);
  static const Alu kAlu[] = {&Cpu::AddA, &Cpu::AdcA, &Cpu::SubA, &Cpu::SbcA,
                             &Cpu::AndA, &Cpu::XorA, &Cpu::OrA,  &Cpu::CpA};
  static const char* kAluNames[] = {"ADD A,", "ADC A,", "SUB ", "SBC A,", "AND ", "XOR ", "OR ", "CP "};
  for (int row = 0; row < 8; ++row) {
    for (int src = 0; src < 8; ++src) {
      for (int carry = 0; carry < 2; ++carry) {
        cases.push_back({std::string(kAluNames[row]) + kNames[src] + " carry " + std::to_string(carry),
                         {0x80 + row * 8 + src},
                         [carry](Cpu& c) { c.FlagC = static_cast<uint8_t>(carry); },
                         [alu = kAlu[row], src](Cpu& c) { (c.*alu)(ReadOperand(c, src)); },
                         src == 6 ? 7 : 4, kOrg + 1, 1});
      }
    }
    // ALU A,n: C6 CE D6 DE E6 EE F6 FE, with this machine's costs.
    static const int kImmediateT[] = {7, 7, 7, 4, 2, 2, 2, 7};
    for (int carry = 0; carry < 2; ++carry) {
      cases.push_back({std::string(kAluNames[row]) + "n carry " + std::to_string(carry),
                       {0xC6 + row * 8, 0xE7},
                       [carry](Cpu& c) { c.FlagC = static_cast<uint8_t>(carry); },
                       [alu = kAlu[row]](Cpu& c) { (c.*alu)(0xE7); }, kImmediateT[row], kOrg + 2, 1});
    }
  }
  // INC r, DEC r, LD r,n
  for (int r = 0; r < 8; ++r) {
    const bool memory = r == 6;
    cases.push_back({std::string("INC ") + kNames[r], {0x04 + r * 8}, nullptr,
                     [r](Cpu& c) {
                       if (r == 6) {
                         c.Mem[kHL] = static_cast<uint8_t>(c.IncByte(c.Mem[kHL]));
                       } else {
                         Reg8(c, r) = c.IncByte(Reg8(c, r));
                       }
                     },
                     memory ? 11 : 4, kOrg + 1, 1});
    cases.push_back({std::string("DEC ") + kNames[r], {0x05 + r * 8}, nullptr,
                     [r](Cpu& c) {
                       if (r == 6) {
                         c.Mem[kHL] = static_cast<uint8_t>(c.DecByte(c.Mem[kHL]));
                       } else {
                         Reg8(c, r) = c.DecByte(Reg8(c, r));
                       }
                     },
                     memory ? 11 : 4, kOrg + 1, 1});
    cases.push_back({std::string("LD ") + kNames[r] + ",n", {0x06 + r * 8, 0xA5}, nullptr,
                     [r](Cpu& c) {
                       if (r == 6) {
                         c.Mem[kHL] = 0xA5;
                       } else {
                         Reg8(c, r) = 0xA5;
                       }
                     },
                     memory ? 10 : 7, kOrg + 2, 1});
  }
  return cases;
}

// ---- conditional jumps, calls and returns ----

struct Condition {
  const char* name;
  uint8_t CpuState::*flag;
  uint8_t takenWhen;
};
const Condition kConditions[] = {
    {"NZ", &CpuState::FlagZ, 0},  {"Z", &CpuState::FlagZ, 1},  {"NC", &CpuState::FlagC, 0},
    {"C", &CpuState::FlagC, 1},   {"PO", &CpuState::FlagPV, 0}, {"PE", &CpuState::FlagPV, 1},
    {"P", &CpuState::FlagS, 0},   {"M", &CpuState::FlagS, 1},
};

std::vector<Case> ConditionalCases() {
  std::vector<Case> cases;
  for (int cc = 0; cc < 8; ++cc) {
    const Condition cond = kConditions[cc];
    for (int taken = 0; taken < 2; ++taken) {
      const auto set = [cond, taken](Cpu& c) {
        c.*cond.flag = static_cast<uint8_t>(taken ? cond.takenWhen : 1 - cond.takenWhen);
      };
      const std::string suffix = std::string(cond.name) + (taken ? " taken" : " not taken");
      // JP cc,nn: not taken costs 6, except JP NZ which keeps 10.
      cases.push_back({"JP " + suffix, {0xC2 + cc * 8, 0x34, 0x56}, set, Nothing,
                       taken ? 10 : (cc == 0 ? 10 : 6), taken ? 0x5634 : kOrg + 3, 1});
      cases.push_back({"CALL " + suffix, {0xC4 + cc * 8, 0x34, 0x56}, set,
                       [taken](Cpu& c) {
                         if (!taken) return;
                         c.SP = kSP - 2;
                         c.Mem[kSP - 1] = (kOrg + 3) >> 8;
                         c.Mem[kSP - 2] = (kOrg + 3) & 255;
                       },
                       taken ? 17 : 10, taken ? 0x5634 : kOrg + 3, 1});
      // RET cc: 10 or 5 T-states, R + 2 either way.
      cases.push_back({"RET " + suffix, {0xC0 + cc * 8}, set,
                       [taken](Cpu& c) {
                         if (taken) c.SP = kSP + 2;
                       },
                       taken ? 10 : 5, taken ? 0x1234 : kOrg + 1, 2});
      if (cc < 4) {
        cases.push_back({"JR " + suffix, {0x20 + cc * 8, 0x10}, set, Nothing, taken ? 12 : 7,
                         taken ? kOrg + 0x12 : kOrg + 2, 1});
      }
    }
  }
  // RST p: R + 2, except RST 38h with R + 1.
  for (int p = 0; p < 8; ++p) {
    cases.push_back({"RST " + std::to_string(p * 8), {0xC7 + p * 8}, nullptr,
                     [](Cpu& c) {
                       c.SP = kSP - 2;
                       c.Mem[kSP - 1] = (kOrg + 1) >> 8;
                       c.Mem[kSP - 2] = (kOrg + 1) & 255;
                     },
                     11, p * 8, p == 7 ? 1 : 2});
  }
  return cases;
}

// ---- everything irregular, one row each ----

void SetFlags(Cpu& c, const char* sz5h3pnc) {
  uint8_t* flags[] = {&c.FlagS, &c.FlagZ, &c.Flag5, &c.FlagH, &c.Flag3, &c.FlagPV, &c.FlagN, &c.FlagC};
  for (int i = 0; i < 8; ++i) *flags[i] = sz5h3pnc[i] != '-';
}

std::vector<Case> IrregularCases() {
  return {
      // loads
      {"LD BC,nn", {0x01, 0x34, 0x12}, nullptr, [](Cpu& c) { c.B = 0x12, c.C = 0x34; }, 10, kOrg + 3, 1},
      {"LD DE,nn", {0x11, 0x34, 0x12}, nullptr, [](Cpu& c) { c.D = 0x12, c.E = 0x34; }, 10, kOrg + 3, 1},
      {"LD HL,nn", {0x21, 0x34, 0x12}, nullptr, [](Cpu& c) { c.H = 0x12, c.L = 0x34; }, 10, kOrg + 3, 1},
      {"LD SP,nn", {0x31, 0x34, 0x12}, nullptr, [](Cpu& c) { c.SP = 0x1234; }, 10, kOrg + 3, 1},
      {"LD (BC),A", {0x02}, nullptr, [](Cpu& c) { c.Mem[kBC] = 0x12; }, 7, kOrg + 1, 1},
      {"LD (DE),A", {0x12}, nullptr, [](Cpu& c) { c.Mem[kDE] = 0x12; }, 7, kOrg + 1, 1},
      {"LD A,(BC)", {0x0A}, nullptr, [](Cpu& c) { c.A = 0x6B; }, 7, kOrg + 1, 1},
      {"LD A,(DE)", {0x1A}, nullptr, [](Cpu& c) { c.A = 0x7C; }, 7, kOrg + 1, 1},
      {"LD (nn),HL", {0x22, 0x00, 0x90}, nullptr,
       [](Cpu& c) { c.Mem[0x9000] = 0xDE, c.Mem[0x9001] = 0xBC; }, 16, kOrg + 3, 1},
      {"LD (FFFFh),HL", {0x22, 0xFF, 0xFF}, nullptr,
       [](Cpu& c) { c.Mem[0xFFFF] = 0xDE, c.Mem[0x10000] = 0xBC; }, 16, kOrg + 3, 1},
      {"LD HL,(nn)", {0x2A, 0x00, 0x80}, nullptr, [](Cpu& c) { c.L = 0x34, c.H = 0x12; }, 16, kOrg + 3, 1},
      {"LD HL,(FFFFh)", {0x2A, 0xFF, 0xFF}, [](Cpu& c) { c.Mem[0xFFFF] = 1, c.Mem[0] = 2, c.Mem[0x10000] = 3; },
       [](Cpu& c) { c.L = 1, c.H = 3; }, 16, kOrg + 3, 1},
      {"LD (nn),A", {0x32, 0x00, 0x90}, nullptr, [](Cpu& c) { c.Mem[0x9000] = 0x12; }, 13, kOrg + 3, 1},
      {"LD A,(nn)", {0x3A, 0x00, 0x80}, nullptr, [](Cpu& c) { c.A = 0x34; }, 13, kOrg + 3, 1},
      {"LD SP,HL", {0xF9}, nullptr, [](Cpu& c) { c.SP = kHL; }, 10, kOrg + 1, 1},
      {"EX AF,AF'", {0x08}, nullptr,
       [](Cpu& c) {
         c.A = 0x21, c.AltA = 0x12;
         SetFlags(c, "-Z-H-P-C");
         c.AltFlagS = 1, c.AltFlagZ = 0, c.AltFlag5 = 1, c.AltFlagH = 0, c.AltFlag3 = 1,
         c.AltFlagPV = 0, c.AltFlagN = 1, c.AltFlagC = 0;
       },
       4, kOrg + 1, 1},
      {"EXX", {0xD9}, nullptr,
       [](Cpu& c) {
         c.B = 0x43, c.C = 0x65, c.D = 0x87, c.E = 0xA9, c.H = 0xCB, c.L = 0xED;
         c.AltB = 0x34, c.AltC = 0x56, c.AltD = 0x78, c.AltE = 0x9A, c.AltH = 0xBC, c.AltL = 0xDE;
       },
       4, kOrg + 1, 1},
      {"EX DE,HL", {0xEB}, nullptr, [](Cpu& c) { c.D = 0xBC, c.E = 0xDE, c.H = 0x78, c.L = 0x9A; }, 4,
       kOrg + 1, 1},
      {"EX (SP),HL", {0xE3}, nullptr,
       [](Cpu& c) { c.L = 0x34, c.H = 0x12, c.Mem[kSP] = 0xDE, c.Mem[kSP + 1] = 0xBC; }, 19, kOrg + 1, 2},
      {"EX (SP),HL at SP=FFFFh", {0xE3},
       [](Cpu& c) { c.SP = 0xFFFF, c.Mem[0xFFFF] = 0x11, c.Mem[0x10000] = 0x22, c.Mem[0] = 0x33; },
       [](Cpu& c) { c.L = 0x11, c.H = 0x22, c.Mem[0xFFFF] = 0xDE, c.Mem[0x10000] = 0xBC; }, 19, kOrg + 1, 2},

      // 16-bit arithmetic
      {"ADD HL,BC", {0x09}, nullptr, [](Cpu& c) { c.AddHL(kBC); }, 11, kOrg + 1, 1},
      {"ADD HL,DE", {0x19}, nullptr, [](Cpu& c) { c.AddHL(kDE); }, 11, kOrg + 1, 1},
      {"ADD HL,HL", {0x29}, nullptr, [](Cpu& c) { c.AddHL(kHL); }, 11, kOrg + 1, 1},
      {"ADD HL,SP", {0x39}, nullptr, [](Cpu& c) { c.AddHL(kSP); }, 11, kOrg + 1, 1},
      {"INC BC", {0x03}, nullptr, [](Cpu& c) { c.C = 0x57; }, 6, kOrg + 1, 1},
      {"INC DE", {0x13}, [](Cpu& c) { c.D = 0xFF, c.E = 0xFF; }, [](Cpu& c) { c.D = 0, c.E = 0; }, 6,
       kOrg + 1, 1},
      {"INC HL", {0x23}, [](Cpu& c) { c.L = 0xFF; }, [](Cpu& c) { c.H = 0xBD, c.L = 0; }, 6, kOrg + 1, 1},
      {"INC SP", {0x33}, [](Cpu& c) { c.SP = 0xFFFF; }, [](Cpu& c) { c.SP = 0; }, 6, kOrg + 1, 1},
      {"DEC BC", {0x0B}, [](Cpu& c) { c.B = 0, c.C = 0; }, [](Cpu& c) { c.B = 0xFF, c.C = 0xFF; }, 6,
       kOrg + 1, 1},
      {"DEC DE", {0x1B}, [](Cpu& c) { c.E = 0; }, [](Cpu& c) { c.D = 0x77, c.E = 0xFF; }, 6, kOrg + 1, 1},
      {"DEC HL", {0x2B}, nullptr, [](Cpu& c) { c.L = 0xDD; }, 6, kOrg + 1, 1},
      {"DEC SP", {0x3B}, [](Cpu& c) { c.SP = 0; }, [](Cpu& c) { c.SP = 0xFFFF; }, 6, kOrg + 1, 1},

      // accumulator rotates and flag operations: S, Z, P/V, 5, 3 untouched
      {"RLCA 81h", {0x07}, [](Cpu& c) { c.A = 0x81, SetFlags(c, "SZ5H3PN-"); },
       [](Cpu& c) { c.A = 0x03, SetFlags(c, "SZ5-3P-C"); }, 4, kOrg + 1, 1},
      {"RLCA 40h", {0x07}, [](Cpu& c) { c.A = 0x40, SetFlags(c, "-------C"); },
       [](Cpu& c) { c.A = 0x80, SetFlags(c, "--------"); }, 4, kOrg + 1, 1},
      {"RLCA FFh", {0x07}, [](Cpu& c) { c.A = 0xFF; }, [](Cpu& c) { c.FlagN = 0, c.FlagC = 1; }, 4,
       kOrg + 1, 1},
      {"RRCA 01h", {0x0F}, [](Cpu& c) { c.A = 0x01, SetFlags(c, "SZ5H3PN-"); },
       [](Cpu& c) { c.A = 0x80, SetFlags(c, "SZ5-3P-C"); }, 4, kOrg + 1, 1},
      {"RRCA 02h", {0x0F}, [](Cpu& c) { c.A = 0x02, SetFlags(c, "-------C"); },
       [](Cpu& c) { c.A = 0x01, SetFlags(c, "--------"); }, 4, kOrg + 1, 1},
      {"RLA 80h C=0", {0x17}, [](Cpu& c) { c.A = 0x80, SetFlags(c, "SZ5H3PN-"); },
       [](Cpu& c) { c.A = 0x00, SetFlags(c, "SZ5-3P-C"); }, 4, kOrg + 1, 1},
      {"RLA 41h C=1", {0x17}, [](Cpu& c) { c.A = 0x41, SetFlags(c, "-------C"); },
       [](Cpu& c) { c.A = 0x83, SetFlags(c, "--------"); }, 4, kOrg + 1, 1},
      {"RRA 01h C=0", {0x1F}, [](Cpu& c) { c.A = 0x01, SetFlags(c, "SZ5H3PN-"); },
       [](Cpu& c) { c.A = 0x00, SetFlags(c, "SZ5-3P-C"); }, 4, kOrg + 1, 1},
      {"RRA 82h C=1", {0x1F}, [](Cpu& c) { c.A = 0x82, SetFlags(c, "-------C"); },
       [](Cpu& c) { c.A = 0xC1, SetFlags(c, "--------"); }, 4, kOrg + 1, 1},
      {"CPL", {0x2F}, [](Cpu& c) { SetFlags(c, "--------"); },
       [](Cpu& c) { c.A = 0xED, SetFlags(c, "---H--N-"); }, 4, kOrg + 1, 1},
      {"SCF", {0x37}, [](Cpu& c) { SetFlags(c, "SZ5H3PN-"); }, [](Cpu& c) { SetFlags(c, "SZ5-3P-C"); }, 4,
       kOrg + 1, 1},
      {"CCF C=1", {0x3F}, [](Cpu& c) { SetFlags(c, "------NC"); }, [](Cpu& c) { SetFlags(c, "---H----"); },
       4, kOrg + 1, 1},
      {"CCF C=0", {0x3F}, [](Cpu& c) { SetFlags(c, "SZ5H3PN-"); }, [](Cpu& c) { SetFlags(c, "SZ5-3P-C"); },
       4, kOrg + 1, 1},
      {"DAA", {0x27}, [](Cpu& c) { c.A = 0x3C, SetFlags(c, "--------"); },
       [](Cpu& c) { c.A = 0x42, SetFlags(c, "-----P--"); }, 7, kOrg + 1, 1},

      // jumps
      {"JR e", {0x18, 0x05}, nullptr, Nothing, 12, kOrg + 7, 1},
      {"JR $ (e=FEh) loops on itself", {0x18, 0xFE}, nullptr, Nothing, 12, kOrg, 1},
      {"JR -128", {0x18, 0x80}, nullptr, Nothing, 12, kOrg + 2 - 128, 1},
      {"JR +127 from 65500 runs past 65535", {0x18, 0x7F}, [](Cpu& c) { c.PC = 65500; }, Nothing, 12,
       65629, 1},
      {"DJNZ B=1 falls through", {0x10, 0xFE}, [](Cpu& c) { c.B = 1; }, [](Cpu& c) { c.B = 0; }, 8,
       kOrg + 2, 1},
      {"DJNZ B=0 jumps, B=255", {0x10, 0x10}, [](Cpu& c) { c.B = 0; }, [](Cpu& c) { c.B = 255; }, 13,
       kOrg + 0x12, 1},
      {"DJNZ B=5 jumps back", {0x10, 0xFC}, [](Cpu& c) { c.B = 5; }, [](Cpu& c) { c.B = 4; }, 13,
       kOrg - 2, 1},
      {"JP nn", {0xC3, 0x78, 0x56}, nullptr, Nothing, 10, 0x5678, 1},
      {"JP (HL)", {0xE9}, nullptr, Nothing, 4, kHL, 1},
      {"CALL nn", {0xCD, 0x78, 0x56}, nullptr,
       [](Cpu& c) { c.SP = kSP - 2, c.Mem[kSP - 1] = 0x40, c.Mem[kSP - 2] = 0x03; }, 17, 0x5678, 1},
      {"CALL nn with SP=1", {0xCD, 0x78, 0x56}, [](Cpu& c) { c.SP = 1; },
       [](Cpu& c) { c.SP = 65535, c.Mem[0] = 0x40, c.Mem[65535] = 0x03; }, 17, 0x5678, 1},
      {"RET", {0xC9}, nullptr, [](Cpu& c) { c.SP = kSP + 2; }, 10, 0x1234, 1},
      {"RET with SP=65535", {0xC9}, [](Cpu& c) { c.SP = 65535, c.Mem[65535] = 0x78, c.Mem[0] = 0x56, c.Mem[65536] = 0x99; },
       [](Cpu& c) { c.SP = 1; }, 10, 0x5678, 1},
      {"RST 38h at the top returns past 65535", {0xFF}, [](Cpu& c) { c.PC = 0xFFFF; },
       [](Cpu& c) { c.SP = kSP - 2, c.Mem[kSP - 1] = 0x00, c.Mem[kSP - 2] = 0x00; }, 11, 0x38, 1},

      // stack
      {"PUSH BC", {0xC5}, nullptr, [](Cpu& c) { c.SP = kSP - 2, c.Mem[kSP - 1] = 0x34, c.Mem[kSP - 2] = 0x56; },
       11, kOrg + 1, 1},
      {"PUSH DE", {0xD5}, nullptr, [](Cpu& c) { c.SP = kSP - 2, c.Mem[kSP - 1] = 0x78, c.Mem[kSP - 2] = 0x9A; },
       11, kOrg + 1, 1},
      {"PUSH HL", {0xE5}, nullptr, [](Cpu& c) { c.SP = kSP - 2, c.Mem[kSP - 1] = 0xBC, c.Mem[kSP - 2] = 0xDE; },
       11, kOrg + 1, 1},
      {"PUSH AF drops bits 5 and 3", {0xF5}, [](Cpu& c) { SetFlags(c, "SZ5H3PNC"); },
       [](Cpu& c) { c.SP = kSP - 2, c.Mem[kSP - 1] = 0x12, c.Mem[kSP - 2] = 0xD7; }, 11, kOrg + 1, 1},
      {"PUSH AF at SP=0", {0xF5}, [](Cpu& c) { c.SP = 0, SetFlags(c, "-Z----N-"); },
       [](Cpu& c) { c.SP = 65534, c.Mem[65535] = 0x12, c.Mem[65534] = 0x42; }, 11, kOrg + 1, 1},
      {"POP BC", {0xC1}, nullptr, [](Cpu& c) { c.SP = kSP + 2, c.B = 0x12, c.C = 0x34; }, 10, kOrg + 1, 1},
      {"POP DE", {0xD1}, nullptr, [](Cpu& c) { c.SP = kSP + 2, c.D = 0x12, c.E = 0x34; }, 10, kOrg + 1, 1},
      {"POP HL", {0xE1}, nullptr, [](Cpu& c) { c.SP = kSP + 2, c.H = 0x12, c.L = 0x34; }, 10, kOrg + 1, 1},
      {"POP HL at SP=65535", {0xE1}, [](Cpu& c) { c.SP = 65535, c.Mem[65535] = 0x11, c.Mem[0] = 0x22; },
       [](Cpu& c) { c.SP = 1, c.H = 0x22, c.L = 0x11; }, 10, kOrg + 1, 1},
      {"POP AF of FFh sets all eight flags", {0xF1}, [](Cpu& c) { c.Mem[kSP] = 0xFF, SetFlags(c, "--------"); },
       [](Cpu& c) { c.SP = kSP + 2, c.A = 0x12, SetFlags(c, "SZ5H3PNC"); }, 10, kOrg + 1, 1},
      {"POP AF of 28h sets only 5 and 3", {0xF1}, [](Cpu& c) { c.Mem[kSP] = 0x28, SetFlags(c, "SZ-H-PNC"); },
       [](Cpu& c) { c.SP = kSP + 2, c.A = 0x12, SetFlags(c, "--5-3---"); }, 10, kOrg + 1, 1},

      // input, output, interrupts, others
      {"NOP", {0x00}, nullptr, Nothing, 4, kOrg + 1, 1},
      {"HALT moves on", {0x76}, nullptr, Nothing, 4, kOrg + 1, 1},
      {"IN A,(n) leaves the flags", {0xDB, 0x1F}, nullptr, [](Cpu& c) { c.A = 0x81; }, 11, kOrg + 2, 3},
      {"IN A,(n) early in the frame", {0xDB, 0x1F}, [](Cpu& c) { c.TStates = 0, SetFlags(c, "--------"); },
       [](Cpu& c) { c.A = 0xA1; }, 11, kOrg + 2, 3},
      {"IN A,(n) above 63", {0xDB, 0x9F}, [](Cpu& c) { c.PortIn[0x9F] = 0xFF; }, [](Cpu& c) { c.A = 0; }, 11,
       kOrg + 2, 3},
      {"OUT (n),A speaker", {0xD3, 0x1F}, [](Cpu& c) { c.A = 0x10; }, [](Cpu& c) { c.SpeakerCount = 1; }, 11,
       kOrg + 2, 1},
      {"OUT (n),A bit 4 clear", {0xD3, 0x1F}, [](Cpu& c) { c.A = 0xEF; }, Nothing, 11, kOrg + 2, 1},
      {"OUT (n),A above 63", {0xD3, 0x50}, [](Cpu& c) { c.A = 0x10; }, Nothing, 11, kOrg + 2, 1},
      {"DI", {0xF3}, [](Cpu& c) { c.IFF1 = 1, c.IFF2 = 1; }, [](Cpu& c) { c.IFF1 = 0, c.IFF2 = 0; }, 4,
       kOrg + 1, 1},
      {"EI", {0xFB}, nullptr, [](Cpu& c) { c.IFF1 = 1, c.IFF2 = 1; }, 4, kOrg + 1, 1},
  };
}

TEST(ExecMainTest, RegularGroups) {
  for (const Case& c : RegularCases()) RunCase(c);
}

TEST(ExecMainTest, ConditionalJumpsCallsReturnsAndRestarts) {
  for (const Case& c : ConditionalCases()) RunCase(c);
}

TEST(ExecMainTest, IrregularInstructions) {
  for (const Case& c : IrregularCases()) RunCase(c);
}

// The tables above between them name every opcode but the four prefixes.
TEST(ExecMainTest, TablesCoverEveryOpcode) {
  std::set<int> seen;
  for (const auto& group : {RegularCases(), ConditionalCases(), IrregularCases()}) {
    for (const Case& c : group) seen.insert(c.bytes[0]);
  }
  for (int op = 0; op < 256; ++op) {
    if (op == 0xCB || op == 0xDD || op == 0xED || op == 0xFD) continue;
    EXPECT_TRUE(seen.count(op)) << "no case for opcode " << op;
  }
}

// Every unprefixed opcode is implemented: none is ever reported, each one
// adds T-states and R and leaves no prefix pending.
TEST(ExecMainTest, NoOpcodeIsReported) {
  for (int op = 0; op < 256; ++op) {
    if (op == 0xCB || op == 0xDD || op == 0xED || op == 0xFD) continue;
    auto cpu = std::make_unique<Cpu>();
    BaseState(*cpu);
    cpu->Mem[kOrg] = static_cast<uint8_t>(op);
    cpu->Step();
    EXPECT_EQ(cpu->Detached().missingReports, 0) << op;
    EXPECT_EQ(cpu->PrefixClass, Prefix::None) << op;
    EXPECT_GT(cpu->TStates, 1000) << op;
    EXPECT_GT(cpu->R, 0x10) << op;
  }
}

// A prefix byte only records the class: PC + 1, no T-states, no R.
TEST(ExecMainTest, PrefixBytesOnlySetThePrefix) {
  struct Prefixes {
    int op;
    Prefix prefix;
  };
  for (const auto& p : {Prefixes{0xCB, Prefix::CB}, Prefixes{0xDD, Prefix::DD},
                        Prefixes{0xED, Prefix::ED}, Prefixes{0xFD, Prefix::FD}}) {
    auto got = std::make_unique<Cpu>();
    auto want = std::make_unique<Cpu>();
    for (Cpu* cpu : {got.get(), want.get()}) {
      BaseState(*cpu);
      cpu->Mem[kOrg] = static_cast<uint8_t>(p.op);
      cpu->Opcode = static_cast<uint8_t>(p.op);
    }
    got->ExecMain();
    want->PC = kOrg + 1;
    want->PrefixClass = p.prefix;
    ExpectSameState("prefix " + std::to_string(p.op), *got, *want);
    EXPECT_EQ(PrefixText(got->PrefixClass), PrefixText(p.prefix));
  }
}

// ---- short sequences ----

TEST(ExecMainTest, HaltThenNop) {
  auto cpu = std::make_unique<Cpu>();
  BaseState(*cpu);
  cpu->Mem[kOrg] = 0x76;
  cpu->Mem[kOrg + 1] = 0x00;
  cpu->Step();
  cpu->Step();
  EXPECT_EQ(cpu->TStates, 1008);
  EXPECT_EQ(cpu->PC, kOrg + 2);
  EXPECT_EQ(cpu->R, 0x12);
}

TEST(ExecMainTest, JrToItselfAdds12PerPass) {
  auto cpu = std::make_unique<Cpu>();
  BaseState(*cpu);
  cpu->Mem[kOrg] = 0x18;
  cpu->Mem[kOrg + 1] = 0xFE;
  for (int i = 0; i < 5; ++i) cpu->Step();
  EXPECT_EQ(cpu->PC, kOrg);
  EXPECT_EQ(cpu->TStates, 1060);
}

TEST(ExecMainTest, PushAFThenPopBCClearsBits5And3) {
  auto cpu = std::make_unique<Cpu>();
  BaseState(*cpu);
  SetFlags(*cpu, "SZ5H3PNC");
  cpu->Mem[kOrg] = 0xF5;      // PUSH AF
  cpu->Mem[kOrg + 1] = 0xC1;  // POP BC
  cpu->Step();
  cpu->Step();
  EXPECT_EQ(cpu->B, 0x12);
  EXPECT_EQ(cpu->C, 0xD7);
  EXPECT_EQ(cpu->SP, kSP);
}

}  // namespace
}  // namespace primo

namespace primo {
namespace {

// A whole program: BCD addition with ADC and DAA, a call, a stack that wraps
// through 0, and this machine's costs added up over the run.
TEST(ExecMainProgram, BcdSum) {
  auto cpu = std::make_unique<Cpu>();
  ASSERT_TRUE(LoadImage(PRIMO_TEST_PROGRAM_DIR "/bcd_sum.bin", {"program", kMemSize}, cpu->Mem).ok());
  int steps = 0;
  for (int32_t before = -1; cpu->PC != before && steps < 1000; ++steps) {
    before = cpu->PC;
    cpu->Step();
  }
  // 12345678 + 29384756 = 41730434
  EXPECT_EQ(cpu->Mem[0x100], 0x41);
  EXPECT_EQ(cpu->Mem[0x101], 0x73);
  EXPECT_EQ(cpu->Mem[0x102], 0x04);
  EXPECT_EQ(cpu->Mem[0x103], 0x34);
  EXPECT_EQ(cpu->Mem[0x108], 0xEC);  // 41h + 73h + 04h + 34h
  EXPECT_EQ(cpu->Mem[0x109], 0x80);  // F after the last ADD: only S
  EXPECT_EQ(cpu->SP, 0);
  EXPECT_EQ(cpu->Mem[0xFFFF], 0xEC);  // PUSH AF went to FFFFh/FFFEh, not 0
  EXPECT_EQ(cpu->Mem[0xFFFE], 0x80);
  EXPECT_EQ(cpu->Mem[0x10000], 0);
  // 56 instructions, the last the first pass of JR $: 458 T-states.
  EXPECT_EQ(steps, 56);
  EXPECT_EQ(cpu->R, 56);
  EXPECT_EQ(cpu->TStates, 458);
}

}  // namespace
}  // namespace primo
