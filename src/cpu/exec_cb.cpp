// CB-prefixed instructions run on the members, for a prefix pass that did
// not come straight from the loop. The group itself, with its reference
// table, is in exec_cb_inl.h.
#include "cpu/exec_cb_inl.h"

namespace primo {

void Cpu::ExecCB() {
  Members h{PC, TStates, R, InstrAddr, Opcode};
  Cb(h, std::make_index_sequence<256>{});
}

}  // namespace primo
