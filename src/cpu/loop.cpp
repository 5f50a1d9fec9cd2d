// The execution loop: fetch, dispatch on the pending prefix, R wrap, frames.
#include "cpu/cpu.h"

namespace primo {

// InstrAddr is taken from PC at every fetch, lowered by the number of bytes PC
// has moved past the first prefix byte, so it always names the first byte of
// the instruction being executed (what the monitor and the trace check show).
bool Cpu::Step() {
  do {
    Opcode = static_cast<uint8_t>(ReadMem(PC));
    switch (PrefixClass) {
      case Prefix::None:
        InstrAddr = PC;
        ExecMain();
        break;
      case Prefix::CB:
        InstrAddr = PC - 1;
        ExecCB();
        break;
      case Prefix::ED:
        InstrAddr = PC - 1;
        ExecED();
        break;
      case Prefix::DD:
        InstrAddr = PC - 1;
        ExecDD();
        break;
      case Prefix::FD:
        InstrAddr = PC - 1;
        ExecFD();
        break;
      case Prefix::FDCB:
        Opcode = static_cast<uint8_t>(ReadMem(PC + 2));
        InstrAddr = PC - 1;
        ExecFDCB();
        break;
      case Prefix::DDCB:
        Opcode = static_cast<uint8_t>(ReadMem(PC + 1));
        InstrAddr = PC - 2;
        ExecDDCB();
        break;
      default:
        UnknownPrefix();
    }
  } while (PrefixClass != Prefix::None);

  if (R > 255) R -= 256;
  // PC may run past 65535 into the upper area; past 131071 it comes round to
  // 0 like any other index, and so never grows without bound.
  PC &= kMemMask;
  if (TStates > kFrameTStates) {
    EndFrame();
    return true;
  }
  return false;
}

void Cpu::RunFrame() {
  while (!Step()) {
  }
}

void Cpu::EndFrame() {
  FrameCount += 1;
  hooks_->FrameEnd();
  TStates = 0;  // the overrun is dropped, not carried
}

}  // namespace primo
