// The 105-column state line of the trace check, also written by the runner's
// trace: number, instruction address, mnemonic, registers and both flag sets.
#pragma once

#include <string>
#include <string_view>

#include "cpu/cpu.h"

namespace primo {

inline constexpr size_t kTraceLineLength = 105;
// 1-based columns of the fields that are not in the register table.
inline constexpr size_t kTraceNumberWidth = 7;
inline constexpr size_t kTraceAddressColumn = 8;
inline constexpr size_t kTraceFlagsColumn = 33;
inline constexpr size_t kTraceAltFlagsColumn = 79;
inline constexpr std::string_view kTraceFlagNames = "SZYHXPNC";
// Columns 14-28; longer mnemonics are cut.
inline constexpr size_t kTraceMnemonicColumn = 14;
inline constexpr size_t kTraceMnemonicWidth = 15;
inline constexpr std::string_view kTraceHeader =
    "No.     PC   Instruction     A  SZYHXPNC  B  C  D  E  H  L   IX   IY   SP  A' SZYHXPNC' B' C' D' E' H' L'";

// The columns the trace check leaves out, filled with 'x' on both lines: the
// first five digits of the number and the Y, H and X bits of both flag sets.
// The instruction text is not compared either: the check takes it from the
// reference.
struct TraceMask {
  size_t column;  // 1-based
  size_t width;
};
inline constexpr TraceMask kTraceMasks[] = {{1, 5}, {kTraceFlagsColumn + 2, 3}, {kTraceAltFlagsColumn + 2, 3}};

// True for a 1-based column that the check compares.
constexpr bool IsComparedTraceColumn(size_t column) {
  if (column >= kTraceMnemonicColumn && column < kTraceMnemonicColumn + kTraceMnemonicWidth) return false;
  for (const TraceMask& mask : kTraceMasks)
    if (column >= mask.column && column < mask.column + mask.width) return false;
  return true;
}

// Puts the masks into a line, as far as it reaches.
void MaskTraceLine(std::string& line);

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
