// The 105-column state line of the trace check, also written by the runner's
// trace: number, instruction address, mnemonic, registers and both flag sets.
#pragma once

#include <string>
#include <string_view>

#include "cpu/cpu.h"

namespace primo {

inline constexpr size_t kTraceLineLength = 105;
// Columns 14-28; longer mnemonics are cut.
inline constexpr size_t kTraceMnemonicColumn = 14;
inline constexpr size_t kTraceMnemonicWidth = 15;
inline constexpr std::string_view kTraceHeader =
    "No.     PC   Instruction     A  SZYHXPNC  B  C  D  E  H  L   IX   IY   SP  A' SZYHXPNC' B' C' D' E' H' L'";

// Writes value into line at a 1-based column, at most width characters and
// never past the end of the line.
void PlaceField(std::string& line, size_t column, size_t width, std::string_view value);

// Writes the state's line into out[0, kTraceLineLength). `mnemonic` is the
// instruction column, exactly kTraceMnemonicWidth characters. No allocation
// for registers in their range.
void WriteStateLine(const CpuState& cpu, const char* mnemonic, char* out);

// The state's line with `mnemonic` cut or padded to its column.
std::string StateLine(const CpuState& cpu, std::string_view mnemonic);

}  // namespace primo
