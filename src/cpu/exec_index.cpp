// DD and FD prefixed instructions run on the members, for a prefix pass
// that did not come straight from the loop. The group itself, with its
// reference table, is in exec_index_inl.h.
#include "cpu/exec_index_inl.h"

namespace primo {

void Cpu::ExecDD() {
  Members h{PC, TStates, R, InstrAddr, Opcode};
  Index<Prefix::DD>(h);
}

void Cpu::ExecFD() {
  Members h{PC, TStates, R, InstrAddr, Opcode};
  Index<Prefix::FD>(h);
}

}  // namespace primo
