// The ED group's helpers, and its instructions run on the members for a
// prefix pass that did not come straight from the loop. The group itself,
// with its reference table, is in exec_ed_inl.h.
#include "cpu/exec_ed_inl.h"

namespace primo {
// ---- RRD ----
template <class Hot>
void Cpu::DigitRotateRight() {
  const int32_t hl = H * 256 + L;
  const int32_t m = Read<Hot>(hl);
  const int32_t newA = (A & 240) + (m & 15);
  Write<Hot>(hl, (A & 15) * 16 + m / 16);
  A = newA;
  FlagS = A > 127;
  FlagZ = A == 0;
  FlagH = 0;
  FlagN = 0;
  FlagPV = static_cast<uint8_t>(Parity(A));
}

// ---- RLD ----
template <class Hot>
void Cpu::DigitRotateLeft() {
  const int32_t hl = H * 256 + L;
  const int32_t m = Read<Hot>(hl);
  Write<Hot>(hl, ((m * 16) & 255) + (A & 15));
  A = (A & 240) + m / 16;
  FlagS = A > 127;
  FlagZ = A == 0;
  FlagH = 0;
  FlagN = 0;
  FlagPV = static_cast<uint8_t>(Parity(A));
}

// Out of line, one copy per register set.
template void Cpu::DigitRotateRight<Locals>();
template void Cpu::DigitRotateRight<Members>();
template void Cpu::DigitRotateRight<Watched>();
template void Cpu::DigitRotateRight<WatchedLocals>();
template void Cpu::DigitRotateLeft<Locals>();
template void Cpu::DigitRotateLeft<Members>();
template void Cpu::DigitRotateLeft<Watched>();
template void Cpu::DigitRotateLeft<WatchedLocals>();

void Cpu::ExecED() {
  Members h{PC, TStates, R, InstrAddr, Opcode};
  Ed(h);
}

}  // namespace primo
