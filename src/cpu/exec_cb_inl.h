// CB-prefixed instructions: rotates, shifts, BIT, RES and SET on B, C, D, E,
// H, L, (HL) and A. The CB byte itself costs nothing; this group charges the
// whole instruction. Costs are this machine's own:
//
//   op      instruction            T reg  T (HL)  PC  R   (published T)
//   00-07   RLC r                    2      4     1   1   (8 / 15)
//   08-2F   RRC, RL, RR, SLA, SRA    8     15     1   1
//   30-37   SLL r                  reported, nothing changes
//   38-3F   SRL r                    8     15     1   1
//   40-7F   BIT b,r                  4     12     1   1   (8 / 12)
//   80-BF   RES b,r                  2      2     1   1   (8 / 15)
//   C0-FF   SET b,r                  8     15     1   1
//
// Regular, so decoded by fields: x = bits 7-6 (shift, BIT, RES, SET),
// y = bits 5-3 (shift kind or bit number), z = bits 2-0 (B C D E H L (HL) A).
// Flags come from the byte helpers; Flag5 and Flag3 are never touched.
#pragma once

#include <array>
#include <utility>

#include "cpu/cpu.h"
#include "cpu/hot.h"

namespace primo {
namespace cb_group {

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

}  // namespace cb_group

// One operation byte, decoded at compile time; h.pc is on it. The 256 of
// them form one jump table, inlined into the loop.
template <int kOp, class Hot>
PRIMO_LOOP_INLINE void Cpu::CbOperation(Hot& h) {
  constexpr int32_t t = cb_group::kCbTStates[kOp];
  constexpr int x = kOp >> 6;
  constexpr int y = (kOp >> 3) & 7;
  constexpr int z = kOp & 7;
  Cpu& cpu = *this;
  if constexpr (t == 0) {  // SLL: the report sees the prefix pending
    PrefixClass = Prefix::CB;
    Store(h);
    ReportMissing();
    Load(h);
  } else {
    const int32_t hl = cpu.H * 256 + cpu.L;
    int32_t v;
    if constexpr (z == 6) {
      v = cpu.Read<Hot>(hl);
    } else {
      v = RegisterOperand<z>(cpu);
    }
    if constexpr (x == 1) {  // BIT stores nothing
      cpu.BitFlags(v, y);
    } else {
      int32_t result;
      if constexpr (x == 0 && y == 0) result = cpu.RlcByte(v);
      if constexpr (x == 0 && y == 1) result = cpu.RrcByte(v);
      if constexpr (x == 0 && y == 2) result = cpu.RlByte(v);
      if constexpr (x == 0 && y == 3) result = cpu.RrByte(v);
      if constexpr (x == 0 && y == 4) result = cpu.SlaByte(v);
      if constexpr (x == 0 && y == 5) result = cpu.SraByte(v);
      if constexpr (x == 0 && y == 7) result = cpu.SrlByte(v);
      if constexpr (x == 2) result = cpu.ResBit(v, y);
      if constexpr (x == 3) result = cpu.SetBit(v, y);
      if constexpr (z == 6) {
        cpu.Write<Hot>(hl, result);
      } else {
        RegisterOperand<z>(cpu) = result;
      }
    }
    h.t += t;
    h.pc += 1;
    h.r += 1;
    cpu.PrefixClass = Prefix::None;
  }
}

template <class Hot, size_t... kOps>
PRIMO_LOOP_INLINE void Cpu::Cb(Hot& h, std::index_sequence<kOps...>) {
  const int32_t op = h.op;
  (void)((op == static_cast<int32_t>(kOps) && (CbOperation<static_cast<int>(kOps)>(h), true)) || ...);
}

}  // namespace primo
