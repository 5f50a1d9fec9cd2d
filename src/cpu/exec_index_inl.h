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

// One DD or FD instruction, h.pc on its operation byte and h.op that byte.
// Inlined into the loop; ExecDD and ExecFD run it on the members.
template <Prefix kClass, class Hot>
PRIMO_LOOP_INLINE void Cpu::Index(Hot& h) {
  using namespace index_group;
  constexpr IndexReg kReg = kClass == Prefix::DD ? IndexReg::IX : IndexReg::IY;
  constexpr const IndexExecutor& ex = kIndexExecutors[static_cast<int>(kReg)];
  Cpu& cpu = *this;
  int32_t& xy = kReg == IndexReg::IX ? cpu.IX : cpu.IY;
  const int32_t op = h.op;
  // The report sees the prefix pending, as the loop left it.
  const auto report = [&]() __attribute__((always_inline)) {
    PrefixClass = kClass;
    Store(h);
    ReportMissing();
    Load(h);
  };

  cpu.Disp = Cpu::SignedByte(cpu.ReadMem(h.pc + 1));
  if (op == 0xCB) {
    h.pc += ex.pcOnCB;
    cpu.PrefixClass = ex.bitPrefix;
    return;
  }
  const Cost cost = ex.cost[op];
  if (cost.t == 0) {
    report();
    return;
  }

  const int32_t ea = xy + cpu.Disp;
  const int32_t pc = h.pc;
  switch (op) {
    case 0x09: AddXY<kReg>(cpu, cpu.B * 256 + cpu.C); break;  // ADD XY,BC
    case 0x19: AddXY<kReg>(cpu, cpu.D * 256 + cpu.E); break;  // ADD XY,DE
    case 0x29: AddXY<kReg>(cpu, xy); break;                   // ADD XY,XY
    case 0x39: AddXY<kReg>(cpu, cpu.SP); break;               // ADD XY,SP
    case 0x21: xy = cpu.ReadMem(pc + 1) + 256 * cpu.ReadMem(pc + 2); break;  // LD XY,nn
    case 0x22: {  // LD (nn),XY; nn+1 is not wrapped
      const int32_t nn = cpu.ReadMem(pc + 1) + 256 * cpu.ReadMem(pc + 2);
      cpu.WriteMem(nn, xy & 255);
      cpu.WriteMem(nn + 1, xy >> 8);
      break;
    }
    case 0x2A: {  // LD XY,(nn)
      const int32_t nn = cpu.ReadMem(pc + 1) + 256 * cpu.ReadMem(pc + 2);
      xy = cpu.ReadMem(nn) + 256 * cpu.ReadMem(nn + 1);
      break;
    }
    case 0x23: xy = xy == 65535 ? 0 : xy + 1; break;  // INC XY
    case 0x2B: xy = xy == 0 ? 65535 : xy - 1; break;  // DEC XY
    case 0x26: break;                                 // DD only: accepted, no effect
    case 0x34: cpu.WriteMem(ea, cpu.IncByte(cpu.ReadMem(ea))); break;  // INC (XY+d)
    case 0x35: cpu.WriteMem(ea, cpu.DecByte(cpu.ReadMem(ea))); break;  // DEC (XY+d)
    case 0x36: cpu.WriteMem(ea, cpu.ReadMem(pc + 2)); break;          // LD (XY+d),n
    case 0x46: cpu.B = cpu.ReadMem(ea); break;  // LD B,(XY+d)
    case 0x4E: cpu.C = cpu.ReadMem(ea); break;  // LD C,(XY+d)
    case 0x56: cpu.D = cpu.ReadMem(ea); break;  // LD D,(XY+d)
    case 0x5E: cpu.E = cpu.ReadMem(ea); break;  // LD E,(XY+d)
    case 0x66: cpu.H = cpu.ReadMem(ea); break;  // LD H,(XY+d)
    case 0x6E: cpu.L = cpu.ReadMem(ea); break;  // LD L,(XY+d)
    case 0x7E: cpu.A = cpu.ReadMem(ea); break;  // LD A,(XY+d)
    case 0x5C: cpu.E = xy >> 8; break;                      // LD E,IXH
    case 0x62: xy = cpu.D * 256 + (xy & 255); break;        // LD IXH,D
    case 0x6F: xy = (xy - (xy & 255)) + cpu.A; break;       // LD IXL,A
    case 0x7C: cpu.A = xy >> 8; break;                      // LD A,IXH
    case 0x70: cpu.WriteMem(ea, cpu.B); break;  // LD (XY+d),B
    case 0x71: cpu.WriteMem(ea, cpu.C); break;  // LD (XY+d),C
    case 0x72: cpu.WriteMem(ea, cpu.D); break;  // LD (XY+d),D
    case 0x73: cpu.WriteMem(ea, cpu.E); break;  // LD (XY+d),E
    case 0x74: cpu.WriteMem(ea, cpu.H); break;  // LD (XY+d),H
    case 0x75: cpu.WriteMem(ea, cpu.L); break;  // LD (XY+d),L
    case 0x77: cpu.WriteMem(ea, cpu.A); break;  // LD (XY+d),A
    case 0x86: cpu.AddA(cpu.ReadMem(ea)); break;  // ADD A,(XY+d)
    case 0x8E: cpu.AdcA(cpu.ReadMem(ea)); break;  // ADC A,(XY+d)
    case 0x96: cpu.SubA(cpu.ReadMem(ea)); break;  // SUB (XY+d)
    case 0x9E: cpu.SbcA(cpu.ReadMem(ea)); break;  // SBC A,(XY+d)
    case 0xA6: cpu.AndA(cpu.ReadMem(ea)); break;  // AND (XY+d)
    case 0xAE: cpu.XorA(cpu.ReadMem(ea)); break;  // XOR (XY+d)
    case 0xB6: cpu.OrA(cpu.ReadMem(ea)); break;   // OR (XY+d)
    case 0xBE: cpu.CpA(cpu.ReadMem(ea)); break;   // CP (XY+d)
    case 0xE1: {  // POP XY
      const int32_t low = cpu.ReadMem(cpu.SP);
      cpu.IncSP();
      const int32_t high = cpu.ReadMem(cpu.SP);
      cpu.IncSP();
      xy = high * 256 + low;
      break;
    }
    case 0xE3: {  // EX (SP),XY; SP+1 is not wrapped
      const int32_t low = cpu.ReadMem(cpu.SP);
      const int32_t high = cpu.ReadMem(cpu.SP + 1);
      cpu.WriteMem(cpu.SP, xy & 255);
      cpu.WriteMem(cpu.SP + 1, xy >> 8);
      xy = high * 256 + low;
      break;
    }
    case 0xE5: cpu.PushWord(xy); break;  // PUSH XY
    case 0xE9: h.pc = xy; break;        // JP (XY)
    case 0xF9: cpu.SP = xy; break;       // LD SP,XY
    default:  // a row without behaviour: report rather than charge for nothing
      report();
      return;
  }
  h.t += cost.t;
  h.pc += cost.pc;
  h.r += cost.r;
  cpu.PrefixClass = Prefix::None;
}


}  // namespace primo
