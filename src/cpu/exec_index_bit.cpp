// DD CB d op and FD CB d op run on the members, for a prefix pass that did
// not come straight from the loop. The group itself, with its reference
// table, is in exec_index_bit_inl.h.
#include "cpu/exec_index_bit_inl.h"

namespace primo {

void Cpu::ExecDDCB() {
  Members h{PC, TStates, R, InstrAddr, Opcode};
  IndexBit<Prefix::DDCB>(h);
}

void Cpu::ExecFDCB() {
  Members h{PC, TStates, R, InstrAddr, Opcode};
  IndexBit<Prefix::FDCB>(h);
}

}  // namespace primo
