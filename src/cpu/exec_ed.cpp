// The ED group's helpers, and its instructions run on the members for a
// prefix pass that did not come straight from the loop. The group itself,
// with its reference table, is in exec_ed_inl.h.
#include "cpu/exec_ed_inl.h"

namespace primo {
// ---- RRD ----
void Cpu::DigitRotateRight() {
  const int32_t hl = H * 256 + L;
  const int32_t m = ReadMem(hl);
  const int32_t newA = (A & 240) + (m & 15);
  WriteMem(hl, (A & 15) * 16 + m / 16);
  A = newA;
  FlagS = A > 127;
  FlagZ = A == 0;
  FlagH = 0;
  FlagN = 0;
  FlagPV = static_cast<uint8_t>(Parity(A));
}

// ---- RLD ----
void Cpu::DigitRotateLeft() {
  const int32_t hl = H * 256 + L;
  const int32_t m = ReadMem(hl);
  WriteMem(hl, ((m * 16) & 255) + (A & 15));
  A = (A & 240) + m / 16;
  FlagS = A > 127;
  FlagZ = A == 0;
  FlagH = 0;
  FlagN = 0;
  FlagPV = static_cast<uint8_t>(Parity(A));
}

void Cpu::ExecED() {
  Members h{PC, TStates, R, InstrAddr, Opcode};
  Ed(h);
}

}  // namespace primo
