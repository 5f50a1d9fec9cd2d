// The 105-column state line of the trace check, also printed by the runner.
#pragma once

#include <string>
#include <string_view>

#include "cpu/cpu.h"

namespace primo {

inline constexpr size_t kTraceLineLength = 105;
inline constexpr std::string_view kTraceHeader =
    "No.     PC   Instruction     A  SZYHXPNC  B  C  D  E  H  L   IX   IY   SP  A' SZYHXPNC' B' C' D' E' H' L'";

// Writes value into line at a 1-based column, at most width characters and
// never past the end of the line.
void PlaceField(std::string& line, size_t column, size_t width, std::string_view value);

// The state as a trace line: number, instruction address, the first four
// characters of the mnemonic, registers and both flag sets.
std::string StateLine(const CpuState& cpu, std::string_view mnemonic);

}  // namespace primo
