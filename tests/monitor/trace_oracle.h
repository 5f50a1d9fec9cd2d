// The trace line as the first writer built it, field by field through
// strings: kept as the reference the fast writer must match byte for byte.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

#include "cpu/cpu.h"
#include "monitor/hex.h"

namespace primo::oracle {

inline void Place(std::string& line, size_t column, size_t width, std::string_view value) {
  if (column == 0 || column > line.size()) return;
  const size_t start = column - 1;
  size_t count = std::min(width, value.size());
  count = std::min(count, line.size() - start);
  line.replace(start, count, value.substr(0, count));
}

inline std::string FlagBits(int s, int z, int y, int h, int x, int p, int n, int c) {
  std::string bits;
  for (int bit : {s, z, y, h, x, p, n, c}) bits += bit ? '1' : '0';
  return bits;
}

// The runner's trace line: the full mnemonic, cut to its 15 columns.
inline std::string TraceLine(const CpuState& cpu, std::string_view mnemonic) {
  std::string line(105, ' ');
  Place(line, 1, 7, std::to_string(cpu.InstrCount));
  Place(line, 8, 4, Hex4(cpu.InstrAddr));
  Place(line, 14, 15, mnemonic);
  Place(line, 30, 2, Hex2(cpu.A));
  Place(line, 33, 8, FlagBits(cpu.FlagS, cpu.FlagZ, cpu.Flag5, cpu.FlagH, cpu.Flag3, cpu.FlagPV, cpu.FlagN, cpu.FlagC));
  Place(line, 43, 2, Hex2(cpu.B));
  Place(line, 46, 2, Hex2(cpu.C));
  Place(line, 49, 2, Hex2(cpu.D));
  Place(line, 52, 2, Hex2(cpu.E));
  Place(line, 55, 2, Hex2(cpu.H));
  Place(line, 58, 2, Hex2(cpu.L));
  Place(line, 61, 4, Hex4(cpu.IX));
  Place(line, 66, 4, Hex4(cpu.IY));
  Place(line, 71, 4, Hex4(cpu.SP));
  Place(line, 76, 2, Hex2(cpu.AltA));
  Place(line, 79, 8,
        FlagBits(cpu.AltFlagS, cpu.AltFlagZ, cpu.AltFlag5, cpu.AltFlagH, cpu.AltFlag3, cpu.AltFlagPV, cpu.AltFlagN,
                 cpu.AltFlagC));
  Place(line, 89, 2, Hex2(cpu.AltB));
  Place(line, 92, 2, Hex2(cpu.AltC));
  Place(line, 95, 2, Hex2(cpu.AltD));
  Place(line, 98, 2, Hex2(cpu.AltE));
  Place(line, 101, 2, Hex2(cpu.AltH));
  Place(line, 104, 2, Hex2(cpu.AltL));
  return line;
}

}  // namespace primo::oracle
