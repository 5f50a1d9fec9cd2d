// Not built yet: every opcode of this group is reported.
#include "cpu/cpu.h"

namespace primo {

void Cpu::ExecED() { ReportMissing(); }

}  // namespace primo
