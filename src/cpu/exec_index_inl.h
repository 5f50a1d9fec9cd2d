// DD and FD prefixed instructions: the HL and (HL) forms on IX and IY. One
// source serves both executors; XY below is IX (DD) or IY (FD). The rows of
// kIndexRows are the reference table, and where the two executors differ in
// cost the row holds both figures, each as T, PC, R. A T of 0 means "not in
// this executor"; PC counts from the operation byte (0 for the jump).
//
// On entry, Disp = the signed byte at PC+1 for every operation byte. (XY+d)
// is the plain sum XY + Disp; ReadMem/WriteMem keep any sum inside Mem.
//
// On CB neither executor charges anything: DD moves PC onto d and hands over
// to DDCB, FD leaves PC on the CB byte and hands over to FDCB; the loop then
// fetches the last byte from PC+1 or PC+2, the same byte for both.
//
// Every byte without a row (DD 00, DD DD, DD ED, FD 26, FD 7C ...) is
// reported and changes nothing: the prefix is never dropped in favour of the
// plain instruction.
#pragma once

#include <array>

#include "cpu/cpu.h"
#include "cpu/hot.h"

namespace primo {
namespace index_group {

struct IndexRow {
  uint8_t op;
  Cost dd;  // t = 0: not in this executor
  Cost fd;
};

constexpr IndexRow kIndexRows[] = {
    //  op     DD T, PC, R   FD T, PC, R
    {0x09, {15, 1, 1}, {15, 1, 1}},  // ADD XY,BC
    {0x19, {15, 1, 1}, {15, 1, 1}},  // ADD XY,DE
    {0x21, {19, 3, 1}, {19, 3, 1}},  // LD XY,nn
    {0x22, {20, 3, 2}, {20, 3, 2}},  // LD (nn),XY
    {0x23, {6, 1, 1}, {6, 1, 1}},    // INC XY
    {0x26, {4, 1, 0}, {}},           // DD only, "LD IXH,n*": no effect, n runs next
    {0x29, {15, 1, 1}, {15, 1, 1}},  // ADD XY,XY
    {0x2A, {20, 3, 1}, {20, 3, 1}},  // LD XY,(nn)
    {0x2B, {6, 1, 1}, {10, 1, 2}},   // DEC XY
    {0x34, {23, 2, 1}, {23, 2, 2}},  // INC (XY+d)
    {0x35, {23, 2, 1}, {23, 2, 2}},  // DEC (XY+d)
    {0x36, {19, 3, 1}, {19, 3, 1}},  // LD (XY+d),n
    {0x39, {15, 1, 1}, {15, 1, 1}},  // ADD XY,SP
    {0x46, {19, 2, 1}, {19, 2, 2}},  // LD B,(XY+d)
    {0x4E, {19, 2, 1}, {19, 2, 2}},  // LD C,(XY+d)
    {0x56, {19, 2, 1}, {19, 2, 2}},  // LD D,(XY+d)
    {0x5C, {7, 1, 1}, {}},           // DD only: LD E,IXH
    {0x5E, {19, 2, 1}, {19, 2, 2}},  // LD E,(XY+d)
    {0x62, {7, 1, 2}, {}},           // DD only: LD IXH,D
    {0x66, {19, 2, 2}, {19, 2, 2}},  // LD H,(XY+d)
    {0x6E, {19, 2, 1}, {19, 2, 2}},  // LD L,(XY+d)
    {0x6F, {7, 1, 1}, {}},           // DD only: LD IXL,A
    {0x70, {19, 2, 1}, {19, 2, 1}},  // LD (XY+d),B
    {0x71, {19, 2, 1}, {19, 2, 1}},  // LD (XY+d),C
    {0x72, {19, 2, 1}, {19, 2, 1}},  // LD (XY+d),D
    {0x73, {19, 2, 1}, {19, 2, 1}},  // LD (XY+d),E
    {0x74, {19, 2, 1}, {19, 2, 1}},  // LD (XY+d),H
    {0x75, {19, 2, 1}, {19, 2, 1}},  // LD (XY+d),L
    {0x77, {19, 2, 1}, {19, 2, 1}},  // LD (XY+d),A
    {0x7C, {7, 1, 1}, {}},           // DD only: LD A,IXH
    {0x7E, {19, 2, 2}, {19, 2, 2}},  // LD A,(XY+d)
    {0x86, {19, 2, 1}, {19, 2, 1}},  // ADD A,(XY+d)
    {0x8E, {19, 2, 1}, {19, 2, 1}},  // ADC A,(XY+d)
    {0x96, {19, 2, 1}, {19, 2, 1}},  // SUB (XY+d)
    {0x9E, {19, 2, 1}, {19, 2, 1}},  // SBC A,(XY+d)
    {0xA6, {19, 2, 1}, {19, 2, 1}},  // AND (XY+d)
    {0xAE, {19, 2, 1}, {19, 2, 1}},  // XOR (XY+d)
    {0xB6, {19, 2, 1}, {19, 2, 1}},  // OR (XY+d)
    {0xBE, {19, 2, 1}, {19, 2, 1}},  // CP (XY+d)
    {0xE1, {10, 1, 1}, {10, 1, 1}},  // POP XY
    {0xE3, {23, 1, 2}, {23, 1, 2}},  // EX (SP),XY
    {0xE5, {15, 1, 1}, {15, 1, 1}},  // PUSH XY
    {0xE9, {8, 0, 1}, {8, 0, 1}},    // JP (XY)
    {0xF9, {10, 1, 2}, {10, 1, 2}},  // LD SP,XY
};

enum class IndexReg { IX, IY };

// What else differs between the two executors: the CB hand-over.
struct IndexExecutor {
  std::array<Cost, 256> cost;  // t = 0: reported
  int32_t pcOnCB;
  Prefix bitPrefix;
};

constexpr IndexExecutor BuildExecutor(IndexReg reg) {
  IndexExecutor e{};
  for (const IndexRow& row : kIndexRows) {
    e.cost[row.op] = reg == IndexReg::IX ? row.dd : row.fd;
  }
  e.pcOnCB = reg == IndexReg::IX ? 1 : 0;
  e.bitPrefix = reg == IndexReg::IX ? Prefix::DDCB : Prefix::FDCB;
  return e;
}

constexpr std::array<IndexExecutor, 2> kIndexExecutors = {
    BuildExecutor(IndexReg::IX),
    BuildExecutor(IndexReg::IY),
};

template <IndexReg kReg>
void AddXY(Cpu& cpu, int32_t w) {
  if constexpr (kReg == IndexReg::IX) {
    cpu.AddIX(w);
  } else {
    cpu.AddIY(w);
  }
}

}  // namespace index_group

// One operation byte of a DD or FD instruction, h.pc on it; `xy` is the
// index register and `ea` the sum XY + d.
template <Prefix kClass, int kOp, class Hot>
PRIMO_LOOP_INLINE void Cpu::IndexOperation(Hot& h, [[maybe_unused]] int32_t& xy, [[maybe_unused]] int32_t ea) {
  using namespace index_group;
  constexpr IndexReg kReg = kClass == Prefix::DD ? IndexReg::IX : IndexReg::IY;
  constexpr const IndexExecutor& ex = kIndexExecutors[static_cast<int>(kReg)];
  constexpr Cost cost = ex.cost[kOp];
  [[maybe_unused]] Cpu& cpu = *this;
  [[maybe_unused]] const int32_t pc = h.pc;
  if constexpr (kOp == 0xCB) {  // no charge: the bit group takes over
    h.pc += ex.pcOnCB;
    PrefixClass = ex.bitPrefix;
  } else if constexpr (cost.t == 0) {  // not in this executor: reported, the prefix pending
    PrefixClass = kClass;
    Store(h);
    ReportMissing();
    Load(h);
    return;
  } else {
    if constexpr (kOp == 0x09) {  // ADD XY,BC
      AddXY<kReg>(cpu, cpu.B * 256 + cpu.C);
    } else if constexpr (kOp == 0x19) {  // ADD XY,DE
      AddXY<kReg>(cpu, cpu.D * 256 + cpu.E);
    } else if constexpr (kOp == 0x29) {  // ADD XY,XY
      AddXY<kReg>(cpu, xy);
    } else if constexpr (kOp == 0x39) {  // ADD XY,SP
      AddXY<kReg>(cpu, cpu.SP);
    } else if constexpr (kOp == 0x21) {  // LD XY,nn
      xy = cpu.ReadMem(pc + 1) + 256 * cpu.ReadMem(pc + 2);
    } else if constexpr (kOp == 0x22) {  // LD (nn),XY; nn+1 is not wrapped
      const int32_t nn = cpu.ReadMem(pc + 1) + 256 * cpu.ReadMem(pc + 2);
      cpu.Write<Hot>(nn, xy & 255);
      cpu.Write<Hot>(nn + 1, xy >> 8);
    } else if constexpr (kOp == 0x2A) {  // LD XY,(nn)
      const int32_t nn = cpu.ReadMem(pc + 1) + 256 * cpu.ReadMem(pc + 2);
      xy = cpu.Read<Hot>(nn) + 256 * cpu.Read<Hot>(nn + 1);
    } else if constexpr (kOp == 0x23) {  // INC XY
      xy = xy == 65535 ? 0 : xy + 1;
    } else if constexpr (kOp == 0x2B) {  // DEC XY
      xy = xy == 0 ? 65535 : xy - 1;
    } else if constexpr (kOp == 0x26) {  // DD only: accepted, no effect
    } else if constexpr (kOp == 0x34) {  // INC (XY+d)
      cpu.Write<Hot>(ea, cpu.IncByte(cpu.Read<Hot>(ea)));
    } else if constexpr (kOp == 0x35) {  // DEC (XY+d)
      cpu.Write<Hot>(ea, cpu.DecByte(cpu.Read<Hot>(ea)));
    } else if constexpr (kOp == 0x36) {  // LD (XY+d),n
      cpu.Write<Hot>(ea, cpu.ReadMem(pc + 2));
    } else if constexpr (kOp == 0x46) {  // LD B,(XY+d)
      cpu.B = cpu.Read<Hot>(ea);
    } else if constexpr (kOp == 0x4E) {  // LD C,(XY+d)
      cpu.C = cpu.Read<Hot>(ea);
    } else if constexpr (kOp == 0x56) {  // LD D,(XY+d)
      cpu.D = cpu.Read<Hot>(ea);
    } else if constexpr (kOp == 0x5E) {  // LD E,(XY+d)
      cpu.E = cpu.Read<Hot>(ea);
    } else if constexpr (kOp == 0x66) {  // LD H,(XY+d)
      cpu.H = cpu.Read<Hot>(ea);
    } else if constexpr (kOp == 0x6E) {  // LD L,(XY+d)
      cpu.L = cpu.Read<Hot>(ea);
    } else if constexpr (kOp == 0x7E) {  // LD A,(XY+d)
      cpu.A = cpu.Read<Hot>(ea);
    } else if constexpr (kOp == 0x5C) {  // LD E,IXH
      cpu.E = xy >> 8;
    } else if constexpr (kOp == 0x62) {  // LD IXH,D
      xy = cpu.D * 256 + (xy & 255);
    } else if constexpr (kOp == 0x6F) {  // LD IXL,A
      xy = (xy - (xy & 255)) + cpu.A;
    } else if constexpr (kOp == 0x7C) {  // LD A,IXH
      cpu.A = xy >> 8;
    } else if constexpr (kOp == 0x70) {  // LD (XY+d),B
      cpu.Write<Hot>(ea, cpu.B);
    } else if constexpr (kOp == 0x71) {  // LD (XY+d),C
      cpu.Write<Hot>(ea, cpu.C);
    } else if constexpr (kOp == 0x72) {  // LD (XY+d),D
      cpu.Write<Hot>(ea, cpu.D);
    } else if constexpr (kOp == 0x73) {  // LD (XY+d),E
      cpu.Write<Hot>(ea, cpu.E);
    } else if constexpr (kOp == 0x74) {  // LD (XY+d),H
      cpu.Write<Hot>(ea, cpu.H);
    } else if constexpr (kOp == 0x75) {  // LD (XY+d),L
      cpu.Write<Hot>(ea, cpu.L);
    } else if constexpr (kOp == 0x77) {  // LD (XY+d),A
      cpu.Write<Hot>(ea, cpu.A);
    } else if constexpr (kOp == 0x86) {  // ADD A,(XY+d)
      cpu.AddA(cpu.Read<Hot>(ea));
    } else if constexpr (kOp == 0x8E) {  // ADC A,(XY+d)
      cpu.AdcA(cpu.Read<Hot>(ea));
    } else if constexpr (kOp == 0x96) {  // SUB (XY+d)
      cpu.SubA(cpu.Read<Hot>(ea));
    } else if constexpr (kOp == 0x9E) {  // SBC A,(XY+d)
      cpu.SbcA(cpu.Read<Hot>(ea));
    } else if constexpr (kOp == 0xA6) {  // AND (XY+d)
      cpu.AndA(cpu.Read<Hot>(ea));
    } else if constexpr (kOp == 0xAE) {  // XOR (XY+d)
      cpu.XorA(cpu.Read<Hot>(ea));
    } else if constexpr (kOp == 0xB6) {  // OR (XY+d)
      cpu.OrA(cpu.Read<Hot>(ea));
    } else if constexpr (kOp == 0xBE) {  // CP (XY+d)
      cpu.CpA(cpu.Read<Hot>(ea));
    } else if constexpr (kOp == 0xE1) {  // POP XY
      xy = cpu.PopWord<Hot>();
    } else if constexpr (kOp == 0xE3) {  // EX (SP),XY; SP+1 is not wrapped
      const int32_t low = cpu.Read<Hot>(cpu.SP);
      const int32_t high = cpu.Read<Hot>(cpu.SP + 1);
      cpu.Write<Hot>(cpu.SP, xy & 255);
      cpu.Write<Hot>(cpu.SP + 1, xy >> 8);
      xy = high * 256 + low;
    } else if constexpr (kOp == 0xE5) {  // PUSH XY
      cpu.PushWord<Hot>(xy);
    } else if constexpr (kOp == 0xE9) {  // JP (XY)
      h.pc = xy;
    } else if constexpr (kOp == 0xF9) {  // LD SP,XY
      cpu.SP = xy;
    } else {
      static_assert(kOp < 0, "a cost row without its operation");
    }
    h.t += cost.t;
    h.pc += cost.pc;
    h.r += cost.r;
    cpu.PrefixClass = Prefix::None;
  }
}

// One DD or FD instruction, h.pc on its operation byte and h.op that byte.
// Inlined into the loop; ExecDD and ExecFD run it on the members.
template <Prefix kClass, class Hot>
PRIMO_LOOP_INLINE void Cpu::Index(Hot& h) {
  using namespace index_group;
  constexpr IndexReg kReg = kClass == Prefix::DD ? IndexReg::IX : IndexReg::IY;
  Cpu& cpu = *this;
  int32_t& xy = kReg == IndexReg::IX ? cpu.IX : cpu.IY;
  const int32_t op = h.op;
  cpu.Disp = Cpu::SignedByte(cpu.ReadMem(h.pc + 1));
  const int32_t ea = xy + cpu.Disp;
  [&]<size_t... kOps>(std::index_sequence<kOps...>) __attribute__((always_inline)) {
    (void)((op == static_cast<int32_t>(kOps) &&
            (IndexOperation<kClass, static_cast<int>(kOps)>(h, xy, ea), true)) ||
           ...);
  }(std::make_index_sequence<256>{});
}

}  // namespace primo
