// CB-prefixed instructions: rotates, shifts, BIT, RES and SET on B, C, D, E,
// H, L, (HL) and A. The CB byte itself costs nothing; this group charges the
// whole instruction. Costs are this machine's own:
//
//   op      instruction            T reg  T (HL)  R   PC   (published T)
//   00-07   RLC r                    2      4     1   1    (8 / 15)
//   08-2F   RRC, RL, RR, SLA, SRA    8     15     1   1
//   30-37   SLL r                  reported, nothing changes
//   38-3F   SRL r                    8     15     1   1
//   40-7F   BIT b,r                  4     12     1   1    (8 / 12)
//   80-BF   RES b,r                  2      2     1   1    (8 / 15)
//   C0-FF   SET b,r                  8     15     1   1
//
// Regular, so decoded by fields: x = bits 7-6 (shift, BIT, RES, SET),
// y = bits 5-3 (shift kind or bit number), z = bits 2-0 (B C D E H L (HL) A).
// Flags come from the byte helpers; Flag5 and Flag3 are never touched.
#include <array>

#include "cpu/cpu.h"

namespace primo {
namespace {

struct CbCost {
  uint8_t reg;  // T with a register operand; 0: not implemented
  uint8_t hl;   // T with (HL)
};

// Group 0 by y: RLC RRC RL RR SLA SRA SLL SRL.
constexpr std::array<CbCost, 8> kShiftCost = {{
    {2, 4}, {8, 15}, {8, 15}, {8, 15}, {8, 15}, {8, 15}, {0, 0}, {8, 15},
}};
// Groups 1-3 by x: BIT, RES, SET.
constexpr std::array<CbCost, 4> kBitGroupCost = {{{0, 0}, {4, 12}, {2, 2}, {8, 15}}};

constexpr std::array<uint8_t, 256> BuildCbTStates() {
  std::array<uint8_t, 256> t{};
  for (int op = 0; op < 256; ++op) {
    const int x = op >> 6;
    const CbCost cost = x == 0 ? kShiftCost[(op >> 3) & 7] : kBitGroupCost[x];
    t[op] = (op & 7) == 6 ? cost.hl : cost.reg;
  }
  return t;
}

// T-states per operation byte; 0 marks the reported SLL forms.
constexpr std::array<uint8_t, 256> kCbTStates = BuildCbTStates();

// The register named by z (never called with 6, the memory operand).
int32_t& RegisterOperand(CpuState& s, int32_t z) {
  switch (z) {
    case 0: return s.B;
    case 1: return s.C;
    case 2: return s.D;
    case 3: return s.E;
    case 4: return s.H;
    case 5: return s.L;
    default: return s.A;
  }
}

}  // namespace

void Cpu::ExecCB() {
  const int32_t t = kCbTStates[Opcode];
  if (t == 0) {  // SLL
    ReportMissing();
    return;
  }
  const int32_t x = Opcode >> 6;
  const int32_t y = (Opcode >> 3) & 7;
  const int32_t z = Opcode & 7;
  const int32_t hl = H * 256 + L;
  const int32_t v = z == 6 ? ReadMem(hl) : RegisterOperand(*this, z);

  int32_t result = 0;
  switch (x) {
    case 0:
      switch (y) {
        case 0: result = RlcByte(v); break;
        case 1: result = RrcByte(v); break;
        case 2: result = RlByte(v); break;
        case 3: result = RrByte(v); break;
        case 4: result = SlaByte(v); break;
        case 5: result = SraByte(v); break;
        default: result = SrlByte(v); break;  // 7; 6 was reported above
      }
      break;
    case 1:  // BIT stores nothing
      BitFlags(v, y);
      Done(t, 1, 1);
      PrefixClass = Prefix::None;
      return;
    case 2: result = ResBit(v, y); break;
    default: result = SetBit(v, y); break;
  }
  if (z == 6) {
    WriteMem(hl, result);
  } else {
    RegisterOperand(*this, z) = result;
  }
  Done(t, 1, 1);
  PrefixClass = Prefix::None;
}

}  // namespace primo
