// Unprefixed instructions: one table of {bytes, state before, what changes,
// T, PC, R}. Each case runs one Step() from a distinctive register set; the
// whole state and all of Mem must come out as the case says and no other
// way, so a wrong register, a stray write or a wrong count all show.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/files.h"
#include "step_case.h"

namespace primo::step_test {
namespace {

constexpr int32_t kOrg = 0x4000;
// Values of HL, BC, DE and SP under BaseState (H=BCh with L=DEh gives BCDEh, and so on), so rows
// can name the bytes BaseState plants at those addresses.
constexpr int32_t kHL = 0xBCDE, kBC = 0x3456, kDE = 0x789A, kSP = 0x8000;

// Gives every register, alternate register, index register and flag its own value, so a write to
// the wrong place cannot match by accident. Every case starts from this state. TStates starts at
// 1000 and R at 10h, so a step's added cost shows as the excess over those.
void BaseState(Cpu& c) {
  c.A = 0x12, c.B = 0x34, c.C = 0x56, c.D = 0x78, c.E = 0x9A, c.H = 0xBC, c.L = 0xDE;
  c.AltA = 0x21, c.AltB = 0x43, c.AltC = 0x65, c.AltD = 0x87, c.AltE = 0xA9, c.AltH = 0xCB,
  c.AltL = 0xED;
  c.IX = 0x1357, c.IY = 0x2468, c.SP = kSP, c.PC = kOrg;
  c.I = 0x3F, c.R = 0x10, c.IM = 1, c.IFF1 = 0, c.IFF2 = 1;
  // The main F holds S, 5, 3 and N. The alternate F, written by the call with true, holds exactly
  // the other four, which is what the EX AF,AF' row expects to see swapped.
  UnpackFlags(c, Flags("S-5-3-N-"));
  UnpackFlags(c, Flags("-Z-H-P-C"), true);
  c.TStates = 1000;
  // Distinct bytes at the HL, BC and DE addresses show which pair an indirect access used: LD
  // A,(BC) must give 6Bh and LD A,(DE) must give 7Ch.
  c.Mem[kHL] = 0x5A;
  c.Mem[kBC] = 0x6B;
  c.Mem[kDE] = 0x7C;
  c.Mem[kSP] = 0x34;  // a return address 1234h on the stack
  c.Mem[kSP + 1] = 0x12;
  // Port 1Fh answers 81h, the value the IN A,(1Fh) row expects in A.
  c.PortIn[0x1F] = 0x81;
}

// Runs one table row with BaseState as its starting point.
void RunMainCase(const StepCase& c) { RunCase(c, BaseState); }

using enum Reg;

// ---- generated groups: the regular 8-bit encodings ----

// By operand code B C D E H L (HL) A: the register and what BaseState holds.
constexpr Reg kReg8[8] = {B, C, D, E, H, L, A, A};
// What each operand code reads under BaseState: the seven registers, and for code 6 the byte 5Ah
// stored at kHL. kReg8 holds A at index 6 only as filler, because PutResult sends code 6 to
// memory.
constexpr int32_t kOperand[8] = {0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0x5A, 0x12};
const char* const kNames[] = {"B", "C", "D", "E", "H", "L", "(HL)", "A"};

// The result of a byte operation, as the register or memory byte it lands in.
void PutResult(StepCase& c, int code, int32_t value) {
  // Code 6 is (HL). HL stays BCDEh, so the result is expected as a memory byte at kHL and no
  // register changes.
  if (code == 6) {
    c.memAfter.push_back({kHL, value});
  } else {
    c.after.push_back({kReg8[code], value});
  }
}

// Builds the regularly encoded opcodes from their bit fields rather than listing them. Expected
// values come from kOperand and, for flags, from the Cpu's own helpers.
std::vector<StepCase> RegularCases() {
  std::vector<StepCase> cases;
  // LD r,r' (40..7F but 76), LD r,(HL), LD (HL),r
  for (int dst = 0; dst < 8; ++dst) {
    for (int src = 0; src < 8; ++src) {
      // dst 6 with src 6 encodes 76h, HALT, which has its own row in IrregularCases.
      if (dst == 6 && src == 6) continue;  // HALT
      const bool memory = dst == 6 || src == 6;
      // The opcode is 40h + dst*8 + src. For example, LD D,(HL) is 40h + 16 + 6 = 56h and is
      // expected to put 5Ah in D at 7 T-states.
      StepCase c{std::string("LD ") + kNames[dst] + "," + kNames[src],
                 {static_cast<uint8_t>(0x40 + dst * 8 + src)}};
      // For LD r,r with the same register on both sides, the expected value equals what is already
      // there. Such rows therefore check only the costs and that nothing else changed.
      PutResult(c, dst, kOperand[src]);
      // 4 T-states for register moves and 7 when (HL) is read or written, with one opcode byte and
      // one R increment.
      c.t = memory ? 7 : 4, c.pc = 1, c.r = 1;
      cases.push_back(c);
    }
  }
  // ALU A,r and A,n: the flags come from the helper of the row (checked on
  // its own in the ALU tests); here the opcode's operand, costs and the rest
  // of the state are what is checked.
  using Alu = void (Cpu::*)(int32_t);
  // Indexed by row, which is bits 3 to 5 of the opcode, in the order ADD ADC SUB SBC AND XOR OR
  // CP.
  static const Alu kAlu[] = {&Cpu::AddA, &Cpu::AdcA, &Cpu::SubA, &Cpu::SbcA,
                             &Cpu::AndA, &Cpu::XorA, &Cpu::OrA,  &Cpu::CpA};
  static const char* kAluNames[] = {"ADD A,", "ADC A,", "SUB ", "SBC A,", "AND ", "XOR ", "OR ", "CP "};
  // C6 CE D6 DE E6 EE F6 FE, with this machine's costs.
  static const int kImmediateT[] = {7, 7, 7, 4, 2, 2, 2, 7};
  // Computes the expected A and F by calling the row's helper on a fresh BaseState Cpu whose F is
  // S, 5, 3 and N with the carry ORed in as bit 0. The case gets the same F in .before, so only A
  // and F may differ afterwards.
  const auto alu = [](const std::string& name, std::vector<uint8_t> bytes, Alu op, int32_t operand, int carry,
                      int t) {
    StepCase c{name + " carry " + std::to_string(carry), std::move(bytes)};
    const int32_t flags = Flags("S-5-3-N-") | carry;
    c.before = {{F, flags}};
    auto cpu = std::make_unique<Cpu>();
    BaseState(*cpu);
    UnpackFlags(*cpu, flags);
    ((*cpu).*op)(operand);
    c.after = {{A, cpu->A}, {F, PackFlags(*cpu)}};
    // PC advances by the instruction length: 1 for register forms and 2 for the immediate form.
    c.t = t, c.pc = static_cast<int32_t>(c.bytes.size()), c.r = 1;
    return c;
  };
  // Each row runs with carry clear and with carry set, so ADC and SBC see both carry inputs. 8
  // rows times 2 carries times 9 operands gives 144 cases.
  for (int row = 0; row < 8; ++row) {
    for (int carry = 0; carry < 2; ++carry) {
      for (int src = 0; src < 8; ++src) {
        // The opcode is 80h + row*8 + src. For example, SBC A,(HL) is 80h + 24 + 6 = 9Eh and costs
        // 7 rather than 4.
        cases.push_back(alu(kAluNames[row] + std::string(kNames[src]), {static_cast<uint8_t>(0x80 + row * 8 + src)},
                            kAlu[row], kOperand[src], carry, src == 6 ? 7 : 4));
      }
      // Immediate forms are C6h + row*8 with operand E7h. For example, CP n is C6h + 56 = FEh.
      cases.push_back(alu(kAluNames[row] + std::string("n"), {static_cast<uint8_t>(0xC6 + row * 8), 0xE7},
                          kAlu[row], 0xE7, carry, kImmediateT[row]));
    }
  }
  // INC r, DEC r, LD r,n
  for (int r = 0; r < 8; ++r) {
    // Code 6 targets (HL): INC (HL) and DEC (HL) cost 11 and LD (HL),n costs 10, against 4 and 7
    // for registers.
    const bool memory = r == 6;
    for (const bool inc : {true, false}) {
      auto cpu = std::make_unique<Cpu>();
      BaseState(*cpu);
      // IncByte or DecByte, run on a BaseState Cpu, gives both the expected byte and the flags it
      // leaves; the flags are packed two lines below.
      const int32_t result = inc ? cpu->IncByte(kOperand[r]) : cpu->DecByte(kOperand[r]);
      // The opcode is 04h or 05h + r*8, so INC A is 3Ch and DEC (HL) is 35h.
      StepCase c{std::string(inc ? "INC " : "DEC ") + kNames[r], {static_cast<uint8_t>((inc ? 0x04 : 0x05) + r * 8)}};
      PutResult(c, r, result);
      c.after.push_back({F, PackFlags(*cpu)});
      c.t = memory ? 11 : 4, c.pc = 1, c.r = 1;
      cases.push_back(c);
    }
    // LD r,n is 06h + r*8 with operand A5h. For example, LD (HL),n is 36h and writes A5h to kHL.
    StepCase c{std::string("LD ") + kNames[r] + ",n", {static_cast<uint8_t>(0x06 + r * 8), 0xA5}};
    PutResult(c, r, 0xA5);
    c.t = memory ? 10 : 7, c.pc = 2, c.r = 1;
    cases.push_back(c);
  }
  return cases;
}

// ---- conditional jumps, calls and returns ----

struct Condition {
  const char* name;
  int32_t flag;  // its bit in F
  // 1 when the condition holds with its flag set (Z, C, PE, M), and 0 when it holds with the flag
  // clear.
  int takenWhen;
};
// Listed in the order of the cc field, so adding cc*8 to a base opcode selects the condition.
const Condition kConditions[] = {
    {"NZ", Flags("-Z------"), 0}, {"Z", Flags("-Z------"), 1},  {"NC", Flags("-------C"), 0},
    {"C", Flags("-------C"), 1},  {"PO", Flags("-----P--"), 0}, {"PE", Flags("-----P--"), 1},
    {"P", Flags("S-------"), 0},  {"M", Flags("S-------"), 1},
};

std::vector<StepCase> ConditionalCases() {
  std::vector<StepCase> cases;
  const int32_t base = Flags("S-5-3-N-");
  for (int cc = 0; cc < 8; ++cc) {
    const Condition cond = kConditions[cc];
    for (int taken = 0; taken < 2; ++taken) {
      // The flag is set exactly when the wanted outcome needs it. For example, NZ taken and Z not
      // taken both clear Z, while Z taken sets it.
      const bool set = taken ? cond.takenWhen : !cond.takenWhen;
      // Only the tested flag moves; the rest of F stays S, 5, 3 and N. For P and M, the S bit is
      // therefore explicitly kept or cleared.
      const std::vector<RegValue> before = {{F, set ? base | cond.flag : base & ~cond.flag}};
      const std::string suffix = std::string(cond.name) + (taken ? " taken" : " not taken");
      // y is added to the base opcodes C2h, C4h, C0h and 20h. For example, JP M,nn is C2h + 56 =
      // FAh.
      const uint8_t y = static_cast<uint8_t>(cc * 8);
      // JP cc,nn: not taken costs 6, except JP NZ which keeps 10.
      if (taken) {
        // The operands 34h 56h are little-endian, so a taken jump lands at 5634h, given as an
        // absolute PC with .pc = 0.
        cases.push_back({.name = "JP " + suffix, .bytes = {static_cast<uint8_t>(0xC2 + y), 0x34, 0x56},
                         .before = before, .after = {{PC, 0x5634}}, .t = 10, .pc = 0, .r = 1});
        // CALL pushes the address after its three bytes, 4003h: high byte 40h at kSP-1 and low
        // byte 03h at kSP-2, with SP down by 2.
        cases.push_back({.name = "CALL " + suffix, .bytes = {static_cast<uint8_t>(0xC4 + y), 0x34, 0x56},
                         .before = before, .after = {{SP, kSP - 2}, {PC, 0x5634}},
                         .memAfter = {{kSP - 1, (kOrg + 3) >> 8}, {kSP - 2, (kOrg + 3) & 255}}, .t = 17, .pc = 0,
                         .r = 1});
      } else {
        // A jump or call that is not taken still skips its two operand bytes, so PC ends 3 past
        // the start, and nothing is pushed.
        cases.push_back({.name = "JP " + suffix, .bytes = {static_cast<uint8_t>(0xC2 + y), 0x34, 0x56},
                         .before = before, .t = cc == 0 ? 10 : 6, .pc = 3, .r = 1});
        cases.push_back({.name = "CALL " + suffix, .bytes = {static_cast<uint8_t>(0xC4 + y), 0x34, 0x56},
                         .before = before, .t = 10, .pc = 3, .r = 1});
      }
      // RET cc: 10 or 5 T-states, R + 2 either way.
      cases.push_back({.name = "RET " + suffix, .bytes = {static_cast<uint8_t>(0xC0 + y)}, .before = before,
                       .after = taken ? std::vector<RegValue>{{SP, kSP + 2}, {PC, 0x1234}} : std::vector<RegValue>{},
                       .t = taken ? 10 : 5, .pc = taken ? 0 : 1, .r = 2});
      // Only NZ, Z, NC and C have a JR form (20h, 28h, 30h, 38h). When taken with e=10h, PC ends
      // at kOrg + 2 + 10h, hence .pc = 12h.
      if (cc < 4) {
        cases.push_back({.name = "JR " + suffix, .bytes = {static_cast<uint8_t>(0x20 + y), 0x10}, .before = before,
                         .t = taken ? 12 : 7, .pc = taken ? 0x12 : 2, .r = 1});
      }
    }
  }
  // RST p: R + 2, except RST 38h with R + 1.
  for (int p = 0; p < 8; ++p) {
    // RST p*8 is C7h + p*8 and pushes kOrg + 1 = 4001h, the address after its single byte.
    cases.push_back({.name = "RST " + std::to_string(p * 8), .bytes = {static_cast<uint8_t>(0xC7 + p * 8)},
                     .after = {{SP, kSP - 2}, {PC, p * 8}},
                     .memAfter = {{kSP - 1, (kOrg + 1) >> 8}, {kSP - 2, (kOrg + 1) & 255}}, .t = 11, .pc = 0,
                     .r = p == 7 ? 1 : 2});
  }
  return cases;
}

// ---- everything irregular, one row each ----

std::vector<StepCase> IrregularCases() {
  // Word accesses at FFFFh take their second byte from 10000h, not 0. LD HL,(FFFFh), with 1, 2 and
  // 3 at FFFFh, 0 and 10000h, must give L=1 and H=3, and EX (SP),HL at SP=FFFFh behaves the same
  // way. Stack pointer steps instead wrap at 16 bits: CALL with SP=1 writes to 0 and FFFFh, and
  // RET or POP at SP=FFFFh read their high byte from 0 and leave SP=1. JR does not wrap PC: 65500
  // + 2 + 127 gives 65629.
  return {
      // loads
      {.name = "LD BC,nn", .bytes = {0x01, 0x34, 0x12}, .after = {{B, 0x12}, {C, 0x34}}, .t = 10, .pc = 3,
       .r = 1},
      {.name = "LD DE,nn", .bytes = {0x11, 0x34, 0x12}, .after = {{D, 0x12}, {E, 0x34}}, .t = 10, .pc = 3,
       .r = 1},
      {.name = "LD HL,nn", .bytes = {0x21, 0x34, 0x12}, .after = {{H, 0x12}, {L, 0x34}}, .t = 10, .pc = 3,
       .r = 1},
      {.name = "LD SP,nn", .bytes = {0x31, 0x34, 0x12}, .after = {{SP, 0x1234}}, .t = 10, .pc = 3, .r = 1},
      {.name = "LD (BC),A", .bytes = {0x02}, .memAfter = {{kBC, 0x12}}, .t = 7, .pc = 1, .r = 1},
      {.name = "LD (DE),A", .bytes = {0x12}, .memAfter = {{kDE, 0x12}}, .t = 7, .pc = 1, .r = 1},
      {.name = "LD A,(BC)", .bytes = {0x0A}, .after = {{A, 0x6B}}, .t = 7, .pc = 1, .r = 1},
      {.name = "LD A,(DE)", .bytes = {0x1A}, .after = {{A, 0x7C}}, .t = 7, .pc = 1, .r = 1},
      {.name = "LD (nn),HL", .bytes = {0x22, 0x00, 0x90}, .memAfter = {{0x9000, 0xDE}, {0x9001, 0xBC}}, .t = 16,
       .pc = 3, .r = 1},
      {.name = "LD (FFFFh),HL", .bytes = {0x22, 0xFF, 0xFF}, .memAfter = {{0xFFFF, 0xDE}, {0x10000, 0xBC}},
       .t = 16, .pc = 3, .r = 1},
      {.name = "LD HL,(nn)", .bytes = {0x2A, 0x00, 0x80}, .after = {{L, 0x34}, {H, 0x12}}, .t = 16, .pc = 3,
       .r = 1},
      {.name = "LD HL,(FFFFh)", .bytes = {0x2A, 0xFF, 0xFF}, .memBefore = {{0xFFFF, 1}, {0, 2}, {0x10000, 3}},
       .after = {{L, 1}, {H, 3}}, .t = 16, .pc = 3, .r = 1},
      {.name = "LD (nn),A", .bytes = {0x32, 0x00, 0x90}, .memAfter = {{0x9000, 0x12}}, .t = 13, .pc = 3,
       .r = 1},
      {.name = "LD A,(nn)", .bytes = {0x3A, 0x00, 0x80}, .after = {{A, 0x34}}, .t = 13, .pc = 3, .r = 1},
      {.name = "LD SP,HL", .bytes = {0xF9}, .after = {{SP, kHL}}, .t = 10, .pc = 1, .r = 1},
      {.name = "EX AF,AF'", .bytes = {0x08},
       .after = {{A, 0x21}, {AltA, 0x12}, {F, Flags("-Z-H-P-C")}, {AltF, Flags("S-5-3-N-")}}, .t = 4, .pc = 1, .r = 1},
      {.name = "EXX", .bytes = {0xD9},
       .after = {{B, 0x43}, {C, 0x65}, {D, 0x87}, {E, 0xA9}, {H, 0xCB}, {L, 0xED},
                 {AltB, 0x34}, {AltC, 0x56}, {AltD, 0x78}, {AltE, 0x9A}, {AltH, 0xBC}, {AltL, 0xDE}},
       .t = 4, .pc = 1, .r = 1},
      {.name = "EX DE,HL", .bytes = {0xEB}, .after = {{D, 0xBC}, {E, 0xDE}, {H, 0x78}, {L, 0x9A}}, .t = 4,
       .pc = 1, .r = 1},
      {.name = "EX (SP),HL", .bytes = {0xE3}, .after = {{L, 0x34}, {H, 0x12}},
       .memAfter = {{kSP, 0xDE}, {kSP + 1, 0xBC}}, .t = 19, .pc = 1, .r = 2},
      {.name = "EX (SP),HL at SP=FFFFh", .bytes = {0xE3}, .before = {{SP, 0xFFFF}},
       .memBefore = {{0xFFFF, 0x11}, {0x10000, 0x22}, {0, 0x33}}, .after = {{L, 0x11}, {H, 0x22}},
       .memAfter = {{0xFFFF, 0xDE}, {0x10000, 0xBC}}, .t = 19, .pc = 1, .r = 2},

      // 16-bit arithmetic
      // BCDEh + 3456h, 789Ah, BCDEh, 8000h: H from bit 11, C from bit 15, N cleared.
      {.name = "ADD HL,BC", .bytes = {0x09}, .after = {{HL, 0xF134}, {F, Flags("S-5H3---")}}, .t = 11, .pc = 1,
       .r = 1},
      {.name = "ADD HL,DE", .bytes = {0x19}, .after = {{HL, 0x3578}, {F, Flags("S-5H3--C")}}, .t = 11, .pc = 1,
       .r = 1},
      {.name = "ADD HL,HL", .bytes = {0x29}, .after = {{HL, 0x79BC}, {F, Flags("S-5H3--C")}}, .t = 11, .pc = 1,
       .r = 1},
      {.name = "ADD HL,SP", .bytes = {0x39}, .after = {{HL, 0x3CDE}, {F, Flags("S-5-3--C")}}, .t = 11, .pc = 1,
       .r = 1},
      {.name = "INC BC", .bytes = {0x03}, .after = {{C, 0x57}}, .t = 6, .pc = 1, .r = 1},
      {.name = "INC DE", .bytes = {0x13}, .before = {{D, 0xFF}, {E, 0xFF}}, .after = {{D, 0}, {E, 0}}, .t = 6,
       .pc = 1, .r = 1},
      {.name = "INC HL", .bytes = {0x23}, .before = {{L, 0xFF}}, .after = {{H, 0xBD}, {L, 0}}, .t = 6, .pc = 1,
       .r = 1},
      {.name = "INC SP", .bytes = {0x33}, .before = {{SP, 0xFFFF}}, .after = {{SP, 0}}, .t = 6, .pc = 1,
       .r = 1},
      {.name = "DEC BC", .bytes = {0x0B}, .before = {{B, 0}, {C, 0}}, .after = {{B, 0xFF}, {C, 0xFF}}, .t = 6,
       .pc = 1, .r = 1},
      {.name = "DEC DE", .bytes = {0x1B}, .before = {{E, 0}}, .after = {{D, 0x77}, {E, 0xFF}}, .t = 6, .pc = 1,
       .r = 1},
      {.name = "DEC HL", .bytes = {0x2B}, .after = {{L, 0xDD}}, .t = 6, .pc = 1, .r = 1},
      {.name = "DEC SP", .bytes = {0x3B}, .before = {{SP, 0}}, .after = {{SP, 0xFFFF}}, .t = 6, .pc = 1,
       .r = 1},

      // accumulator rotates and flag operations: S, Z, P/V, 5, 3 untouched
      {.name = "RLCA 81h", .bytes = {0x07}, .before = {{A, 0x81}, {F, Flags("SZ5H3PN-")}},
       .after = {{A, 0x03}, {F, Flags("SZ5-3P-C")}}, .t = 4, .pc = 1, .r = 1},
      {.name = "RLCA 40h", .bytes = {0x07}, .before = {{A, 0x40}, {F, Flags("-------C")}},
       .after = {{A, 0x80}, {F, Flags("--------")}}, .t = 4, .pc = 1, .r = 1},
      {.name = "RLCA FFh", .bytes = {0x07}, .before = {{A, 0xFF}}, .after = {{F, Flags("S-5-3--C")}}, .t = 4,
       .pc = 1, .r = 1},
      {.name = "RRCA 01h", .bytes = {0x0F}, .before = {{A, 0x01}, {F, Flags("SZ5H3PN-")}},
       .after = {{A, 0x80}, {F, Flags("SZ5-3P-C")}}, .t = 4, .pc = 1, .r = 1},
      {.name = "RRCA 02h", .bytes = {0x0F}, .before = {{A, 0x02}, {F, Flags("-------C")}},
       .after = {{A, 0x01}, {F, Flags("--------")}}, .t = 4, .pc = 1, .r = 1},
      {.name = "RLA 80h C=0", .bytes = {0x17}, .before = {{A, 0x80}, {F, Flags("SZ5H3PN-")}},
       .after = {{A, 0x00}, {F, Flags("SZ5-3P-C")}}, .t = 4, .pc = 1, .r = 1},
      {.name = "RLA 41h C=1", .bytes = {0x17}, .before = {{A, 0x41}, {F, Flags("-------C")}},
       .after = {{A, 0x83}, {F, Flags("--------")}}, .t = 4, .pc = 1, .r = 1},
      {.name = "RRA 01h C=0", .bytes = {0x1F}, .before = {{A, 0x01}, {F, Flags("SZ5H3PN-")}},
       .after = {{A, 0x00}, {F, Flags("SZ5-3P-C")}}, .t = 4, .pc = 1, .r = 1},
      {.name = "RRA 82h C=1", .bytes = {0x1F}, .before = {{A, 0x82}, {F, Flags("-------C")}},
       .after = {{A, 0xC1}, {F, Flags("--------")}}, .t = 4, .pc = 1, .r = 1},
      {.name = "CPL", .bytes = {0x2F}, .before = {{F, Flags("--------")}},
       .after = {{A, 0xED}, {F, Flags("---H--N-")}}, .t = 4, .pc = 1, .r = 1},
      {.name = "SCF", .bytes = {0x37}, .before = {{F, Flags("SZ5H3PN-")}}, .after = {{F, Flags("SZ5-3P-C")}},
       .t = 4, .pc = 1, .r = 1},
      {.name = "CCF C=1", .bytes = {0x3F}, .before = {{F, Flags("------NC")}}, .after = {{F, Flags("---H----")}},
       .t = 4, .pc = 1, .r = 1},
      {.name = "CCF C=0", .bytes = {0x3F}, .before = {{F, Flags("SZ5H3PN-")}}, .after = {{F, Flags("SZ5-3P-C")}},
       .t = 4, .pc = 1, .r = 1},
      {.name = "DAA", .bytes = {0x27}, .before = {{A, 0x3C}, {F, Flags("--------")}},
       .after = {{A, 0x42}, {F, Flags("-----P--")}}, .t = 7, .pc = 1, .r = 1},

      // jumps
      {.name = "JR e", .bytes = {0x18, 0x05}, .t = 12, .pc = 7, .r = 1},
      {.name = "JR $ (e=FEh) loops on itself", .bytes = {0x18, 0xFE}, .after = {{PC, kOrg}}, .t = 12, .pc = 0,
       .r = 1},
      {.name = "JR -128", .bytes = {0x18, 0x80}, .after = {{PC, kOrg + 2 - 128}}, .t = 12, .pc = 0, .r = 1},
      {.name = "JR +127 from 65500 runs past 65535", .bytes = {0x18, 0x7F}, .before = {{PC, 65500}},
       .after = {{PC, 65629}}, .t = 12, .pc = 0, .r = 1},
      {.name = "DJNZ B=1 falls through", .bytes = {0x10, 0xFE}, .before = {{B, 1}}, .after = {{B, 0}}, .t = 8,
       .pc = 2, .r = 1},
      {.name = "DJNZ B=0 jumps, B=255", .bytes = {0x10, 0x10}, .before = {{B, 0}},
       .after = {{B, 255}, {PC, kOrg + 0x12}}, .t = 13, .pc = 0, .r = 1},
      {.name = "DJNZ B=5 jumps back", .bytes = {0x10, 0xFC}, .before = {{B, 5}},
       .after = {{B, 4}, {PC, kOrg - 2}}, .t = 13, .pc = 0, .r = 1},
      {.name = "JP nn", .bytes = {0xC3, 0x78, 0x56}, .after = {{PC, 0x5678}}, .t = 10, .pc = 0, .r = 1},
      {.name = "JP (HL)", .bytes = {0xE9}, .after = {{PC, kHL}}, .t = 4, .pc = 0, .r = 1},
      {.name = "CALL nn", .bytes = {0xCD, 0x78, 0x56}, .after = {{SP, kSP - 2}, {PC, 0x5678}},
       .memAfter = {{kSP - 1, 0x40}, {kSP - 2, 0x03}}, .t = 17, .pc = 0, .r = 1},
      {.name = "CALL nn with SP=1", .bytes = {0xCD, 0x78, 0x56}, .before = {{SP, 1}},
       .after = {{SP, 65535}, {PC, 0x5678}}, .memAfter = {{0, 0x40}, {65535, 0x03}}, .t = 17, .pc = 0, .r = 1},
      {.name = "RET", .bytes = {0xC9}, .after = {{SP, kSP + 2}, {PC, 0x1234}}, .t = 10, .pc = 0, .r = 1},
      {.name = "RET with SP=65535", .bytes = {0xC9}, .before = {{SP, 65535}},
       .memBefore = {{65535, 0x78}, {0, 0x56}, {65536, 0x99}}, .after = {{SP, 1}, {PC, 0x5678}}, .t = 10,
       .pc = 0, .r = 1},
      {.name = "RST 38h at the top returns past 65535", .bytes = {0xFF}, .before = {{PC, 0xFFFF}},
       .after = {{SP, kSP - 2}, {PC, 0x38}}, .memAfter = {{kSP - 1, 0x00}, {kSP - 2, 0x00}}, .t = 11, .pc = 0,
       .r = 1},

      // stack
      {.name = "PUSH BC", .bytes = {0xC5}, .after = {{SP, kSP - 2}},
       .memAfter = {{kSP - 1, 0x34}, {kSP - 2, 0x56}}, .t = 11, .pc = 1, .r = 1},
      {.name = "PUSH DE", .bytes = {0xD5}, .after = {{SP, kSP - 2}},
       .memAfter = {{kSP - 1, 0x78}, {kSP - 2, 0x9A}}, .t = 11, .pc = 1, .r = 1},
      {.name = "PUSH HL", .bytes = {0xE5}, .after = {{SP, kSP - 2}},
       .memAfter = {{kSP - 1, 0xBC}, {kSP - 2, 0xDE}}, .t = 11, .pc = 1, .r = 1},
      {.name = "PUSH AF drops bits 5 and 3", .bytes = {0xF5}, .before = {{F, Flags("SZ5H3PNC")}},
       .after = {{SP, kSP - 2}}, .memAfter = {{kSP - 1, 0x12}, {kSP - 2, 0xD7}}, .t = 11, .pc = 1, .r = 1},
      {.name = "PUSH AF at SP=0", .bytes = {0xF5}, .before = {{SP, 0}, {F, Flags("-Z----N-")}},
       .after = {{SP, 65534}}, .memAfter = {{65535, 0x12}, {65534, 0x42}}, .t = 11, .pc = 1, .r = 1},
      {.name = "POP BC", .bytes = {0xC1}, .after = {{SP, kSP + 2}, {B, 0x12}, {C, 0x34}}, .t = 10, .pc = 1,
       .r = 1},
      {.name = "POP DE", .bytes = {0xD1}, .after = {{SP, kSP + 2}, {D, 0x12}, {E, 0x34}}, .t = 10, .pc = 1,
       .r = 1},
      {.name = "POP HL", .bytes = {0xE1}, .after = {{SP, kSP + 2}, {H, 0x12}, {L, 0x34}}, .t = 10, .pc = 1,
       .r = 1},
      {.name = "POP HL at SP=65535", .bytes = {0xE1}, .before = {{SP, 65535}},
       .memBefore = {{65535, 0x11}, {0, 0x22}}, .after = {{SP, 1}, {H, 0x22}, {L, 0x11}}, .t = 10, .pc = 1,
       .r = 1},
      {.name = "POP AF of FFh sets all eight flags", .bytes = {0xF1}, .before = {{F, Flags("--------")}},
       .memBefore = {{kSP, 0xFF}}, .after = {{SP, kSP + 2}, {A, 0x12}, {F, Flags("SZ5H3PNC")}}, .t = 10, .pc = 1,
       .r = 1},
      {.name = "POP AF of 28h sets only 5 and 3", .bytes = {0xF1}, .before = {{F, Flags("SZ-H-PNC")}},
       .memBefore = {{kSP, 0x28}}, .after = {{SP, kSP + 2}, {A, 0x12}, {F, Flags("--5-3---")}}, .t = 10, .pc = 1,
       .r = 1},

      // input, output, interrupts, others
      {.name = "NOP", .bytes = {0x00}, .t = 4, .pc = 1, .r = 1},
      {.name = "HALT moves on", .bytes = {0x76}, .t = 4, .pc = 1, .r = 1},
      {.name = "IN A,(n) leaves the flags", .bytes = {0xDB, 0x1F}, .after = {{A, 0x81}}, .t = 11, .pc = 2,
       .r = 3},
      {.name = "IN A,(n) early in the frame", .bytes = {0xDB, 0x1F}, .before = {{T, 0}, {F, Flags("--------")}},
       .after = {{A, 0xA1}}, .t = 11, .pc = 2, .r = 3},
      {.name = "IN A,(n) above 63", .bytes = {0xDB, 0x9F}, .after = {{A, 0}}, .t = 11, .pc = 2, .r = 3,
       .portsBefore = {{0x9F, 0xFF}}},
      {.name = "OUT (n),A speaker", .bytes = {0xD3, 0x1F}, .before = {{A, 0x10}}, .after = {{Speaker, 1}},
       .t = 11, .pc = 2, .r = 1},
      {.name = "OUT (n),A bit 4 clear", .bytes = {0xD3, 0x1F}, .before = {{A, 0xEF}}, .t = 11, .pc = 2, .r = 1},
      {.name = "OUT (n),A above 63", .bytes = {0xD3, 0x50}, .before = {{A, 0x10}}, .t = 11, .pc = 2, .r = 1},
      {.name = "DI", .bytes = {0xF3}, .before = {{IFF1, 1}, {IFF2, 1}}, .after = {{IFF1, 0}, {IFF2, 0}}, .t = 4,
       .pc = 1, .r = 1},
      {.name = "EI", .bytes = {0xFB}, .after = {{IFF1, 1}, {IFF2, 1}}, .t = 4, .pc = 1, .r = 1},
  };
}

// Runs each generated row as its own single step from BaseState.
TEST(ExecMainTest, RegularGroups) {
  for (const StepCase& c : RegularCases()) RunMainCase(c);
}

// Covers every cc in both outcomes for JP, CALL and RET, and for JR on the first four conditions,
// plus the eight RSTs.
TEST(ExecMainTest, ConditionalJumpsCallsReturnsAndRestarts) {
  for (const StepCase& c : ConditionalCases()) RunMainCase(c);
}

// PUSH AF stores F without bits 5 and 3, so F=FFh is pushed as D7h, while POP AF loads all eight
// bits. IN A,(n) leaves F alone, and with T at 0 the same port reads A1h. Ports above 63 read 0
// even when set to FFh, and writes there leave Speaker unchanged. ADD HL,BC adds CDEh + 456h =
// 1134h, which carries out of bit 11.
TEST(ExecMainTest, IrregularInstructions) {
  for (const StepCase& c : IrregularCases()) RunMainCase(c);
}

// The tables above between them name every opcode but the four prefixes.
TEST(ExecMainTest, TablesCoverEveryOpcode) {
  // Only the first byte of each row counts, so operand bytes such as E7h in the ALU immediates
  // never mark an opcode as covered.
  std::set<int> seen;
  for (const auto& group : {RegularCases(), ConditionalCases(), IrregularCases()}) {
    for (const StepCase& c : group) seen.insert(c.bytes[0]);
  }
  for (int op = 0; op < 256; ++op) {
    // The four prefix bytes only begin longer instructions and are checked in
    // PrefixBytesOnlySetThePrefix.
    if (op == 0xCB || op == 0xDD || op == 0xED || op == 0xFD) continue;
    EXPECT_TRUE(seen.count(op)) << "no case for opcode " << op;
  }
}

// Every unprefixed opcode is implemented: none is ever reported, each one
// adds T-states and R and leaves no prefix pending.
TEST(ExecMainTest, NoOpcodeIsReported) {
  // Each opcode is placed at kOrg over BaseState and stepped once. The bytes after it are whatever
  // the fresh Cpu holds there.
  for (int op = 0; op < 256; ++op) {
    if (op == 0xCB || op == 0xDD || op == 0xED || op == 0xFD) continue;
    auto cpu = std::make_unique<Cpu>();
    BaseState(*cpu);
    cpu->Mem[kOrg] = static_cast<uint8_t>(op);
    cpu->Step();
    EXPECT_EQ(cpu->Detached().missingReports, 0) << op;
    EXPECT_EQ(cpu->PrefixClass, Prefix::None) << op;
    // BaseState starts TStates at 1000 and R at 10h, so every opcode must raise both.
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
    // got and want start identical, with Opcode preset to the prefix byte on both, because
    // ExecMain is called directly rather than through Step.
    auto got = std::make_unique<Cpu>();
    auto want = std::make_unique<Cpu>();
    for (Cpu* cpu : {got.get(), want.get()}) {
      BaseState(*cpu);
      cpu->Mem[kOrg] = static_cast<uint8_t>(p.op);
      cpu->Opcode = static_cast<uint8_t>(p.op);
    }
    got->ExecMain();
    // want receives only PC + 1 and the prefix class, so any other change in got, such as to
    // TStates or R, fails ExpectSameState.
    want->PC = kOrg + 1;
    want->PrefixClass = p.prefix;
    SCOPED_TRACE("prefix " + std::to_string(p.op));
    ExpectSameState(*got, *want);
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
  // 1000 + 4 for HALT + 4 for NOP. HALT does not hold PC, so the NOP runs next and PC ends 2 past
  // kOrg, with R up by one per instruction.
  EXPECT_EQ(cpu->TStates, 1008);
  EXPECT_EQ(cpu->PC, kOrg + 2);
  EXPECT_EQ(cpu->R, 0x12);
}

TEST(ExecMainTest, JrToItselfAdds12PerPass) {
  auto cpu = std::make_unique<Cpu>();
  BaseState(*cpu);
  cpu->Mem[kOrg] = 0x18;
  cpu->Mem[kOrg + 1] = 0xFE;
  // Each pass returns PC to kOrg and adds 12, so five passes give 1000 + 60 = 1060.
  for (int i = 0; i < 5; ++i) cpu->Step();
  EXPECT_EQ(cpu->PC, kOrg);
  EXPECT_EQ(cpu->TStates, 1060);
}

TEST(ExecMainTest, PushAFThenPopBCClearsBits5And3) {
  auto cpu = std::make_unique<Cpu>();
  BaseState(*cpu);
  // With F = FFh, PUSH AF stores it as D7h (FFh without 28h). POP BC then takes A into B and that
  // byte into C, returning SP to kSP.
  Set(*cpu, F, Flags("SZ5H3PNC"));
  cpu->Mem[kOrg] = 0xF5;      // PUSH AF
  cpu->Mem[kOrg + 1] = 0xC1;  // POP BC
  cpu->Step();
  cpu->Step();
  EXPECT_EQ(cpu->B, 0x12);
  EXPECT_EQ(cpu->C, 0xD7);
  EXPECT_EQ(cpu->SP, kSP);
}

}  // namespace
}  // namespace primo::step_test

namespace primo {
namespace {

// A whole program: BCD addition with ADC and DAA, a call, a stack that wraps
// through 0, and this machine's costs added up over the run.
TEST(ExecMainProgram, BcdSum) {
  auto cpu = std::make_unique<Cpu>();
  // The image is loaded into Mem under the label "program", bounded by kMemSize. BaseState is not
  // applied, so the Cpu otherwise keeps its fresh state.
  ASSERT_TRUE(LoadImage(PRIMO_TEST_PROGRAM_DIR "/bcd_sum.bin", {"program", kMemSize}, cpu->Mem).ok());
  int steps = 0;
  // Stops at the first step that leaves PC where it was, the JR $ that ends the program, or after
  // 1000 steps. The counter includes that last step.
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
  // Mem has a byte at 10000h, past 65535. It must stay 0, so the push did not write there.
  EXPECT_EQ(cpu->Mem[0x10000], 0);
  // 56 instructions, the last the first pass of JR $: 458 T-states.
  EXPECT_EQ(steps, 56);
  // R equals the step count here: one increment per instruction.
  EXPECT_EQ(cpu->R, 56);
  EXPECT_EQ(cpu->TStates, 458);
}

}  // namespace
}  // namespace primo
