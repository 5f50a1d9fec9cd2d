// Not built yet: every opcode of this group is reported.
#include "cpu/cpu.h"

namespace primo {

void Cpu::ExecDDCB() { ReportMissing(); }
void Cpu::ExecFDCB() { ReportMissing(); }

}  // namespace primo
