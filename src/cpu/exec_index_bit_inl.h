// DD CB d op and FD CB d op: rotates, shifts, BIT, RES and SET on (XY+d),
// XY being IX (DDCB) or IY (FDCB). One source serves both executors. The
// prefix, CB and d steps cost nothing; the whole instruction is charged here.
//
//   op                          instruction        T    PC                  R
//   06 0E 16 1E 26 2E 3E        RLC..SRA, SRL      23   DDCB +2, FDCB +3    1
//   46 4E .. 7E                 BIT b,(XY+d)       20                       1
//   86 8E .. BE                 RES b,(XY+d)       23                       1
//   C6 CE .. FE                 SET b,(XY+d)       23                       1
//   36 and every op with z != 6 (225 forms)   reported, nothing changes
//
// Where the bytes are: the DD step left PC on d, the FD step left it on CB
// (so both finish at the byte after op). Disp = the byte at PC (DDCB) or
// PC+1 (FDCB). (XY+d) is the plain sum XY + Disp, kept inside Mem by
// ReadMem/WriteMem. Flags are the CB group's, from the same byte helpers.
#pragma once

#include <array>

#include "cpu/cpu.h"
#include "cpu/hot.h"

namespace primo {
namespace index_bit_group {

constexpr std::array<uint8_t, 256> BuildIndexBitTStates() {
  std::array<uint8_t, 256> t{};
  for (int op = 0; op < 256; ++op) {
    if ((op & 7) != 6 || op == 0x36) continue;  // register copies, SLL
    t[op] = (op >> 6) == 1 ? 20 : 23;
  }
  return t;
}

// T-states per operation byte; 0 marks the reported forms.
constexpr std::array<uint8_t, 256> kIndexBitTStates = BuildIndexBitTStates();

enum class IndexReg { IX, IY };

// Where the two executors differ: where d sits and how far PC has to go.
struct IndexBitExecutor {
  int32_t dispOffset;
  int32_t pcAdvance;
};

constexpr std::array<IndexBitExecutor, 2> kIndexBitExecutors = {{
    {0, 2},  // DDCB: PC on d
    {1, 3},  // FDCB: PC on CB
}};

}  // namespace index_bit_group

// One DD CB d op or FD CB d op, h.pc where the index step left it and h.op
// the final byte. Inlined into the loop; ExecDDCB and ExecFDCB run it on
// the members.
template <Prefix kClass, class Hot>
PRIMO_LOOP_INLINE void Cpu::IndexBit(Hot& h) {
  using namespace index_bit_group;
  constexpr IndexReg kReg = kClass == Prefix::DDCB ? IndexReg::IX : IndexReg::IY;
  constexpr const IndexBitExecutor& ex = kIndexBitExecutors[static_cast<int>(kReg)];
  Cpu& cpu = *this;
  const int32_t xy = kReg == IndexReg::IX ? cpu.IX : cpu.IY;
  const int32_t op = h.op;

  cpu.Disp = Cpu::SignedByte(cpu.ReadMem(h.pc + ex.dispOffset));
  const int32_t t = kIndexBitTStates[op];
  if (t == 0) {  // the report sees the prefix pending
    PrefixClass = kClass;
    Store(h);
    ReportMissing();
    Load(h);
    return;
  }
  const int32_t y = (op >> 3) & 7;
  const int32_t ea = xy + cpu.Disp;
  const int32_t m = cpu.Read<Hot>(ea);
  switch (op >> 6) {
    case 0: {
      int32_t r = 0;
      switch (y) {
        case 0: r = cpu.RlcByte(m); break;
        case 1: r = cpu.RrcByte(m); break;
        case 2: r = cpu.RlByte(m); break;
        case 3: r = cpu.RrByte(m); break;
        case 4: r = cpu.SlaByte(m); break;
        case 5: r = cpu.SraByte(m); break;
        default: r = cpu.SrlByte(m); break;  // 7; 6 was reported above
      }
      cpu.Write<Hot>(ea, r);
      break;
    }
    case 1: cpu.BitFlags(m, y); break;  // writes nothing
    case 2: cpu.Write<Hot>(ea, cpu.ResBit(m, y)); break;
    default: cpu.Write<Hot>(ea, cpu.SetBit(m, y)); break;
  }
  h.t += t;
  h.pc += ex.pcAdvance;
  h.r += 1;
  cpu.PrefixClass = Prefix::None;
}


}  // namespace primo
