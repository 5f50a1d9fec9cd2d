// The execution loop: fetch, dispatch on the pending prefix, R wrap, frames.
#include "cpu/cpu.h"

namespace primo {

// The passes of a prefixed instruction, until its group has completed it.
void Cpu::StepPrefixed() {
  do {
    Opcode = static_cast<uint8_t>(ReadMem(PC));
    switch (PrefixClass) {
      case Prefix::None:
        return;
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
}

void Cpu::EndFrame() {
  FrameCount += 1;
  hooks_->FrameEnd();
  TStates = 0;  // the overrun is dropped, not carried
}

}  // namespace primo
