#include "monitor/trace_line.h"

#include <algorithm>

#include "monitor/hex.h"

namespace primo {

void PlaceField(std::string& line, size_t column, size_t width, std::string_view value) {
  if (column == 0 || column > line.size()) return;
  const size_t start = column - 1;
  size_t count = std::min(width, value.size());
  count = std::min(count, line.size() - start);
  line.replace(start, count, value.substr(0, count));
}

namespace {
std::string FlagBits(int s, int z, int y, int h, int x, int p, int n, int c) {
  std::string bits;
  for (int bit : {s, z, y, h, x, p, n, c}) bits += bit ? '1' : '0';
  return bits;
}
}  // namespace

std::string StateLine(const CpuState& cpu, std::string_view mnemonic) {
  std::string line(kTraceLineLength, ' ');
  PlaceField(line, 1, 7, std::to_string(cpu.InstrCount));
  PlaceField(line, 8, 4, Hex4(cpu.InstrAddr));
  PlaceField(line, 14, 15, mnemonic.substr(0, 4));
  PlaceField(line, 30, 2, Hex2(cpu.A));
  PlaceField(line, 33, 8,
             FlagBits(cpu.FlagS, cpu.FlagZ, cpu.Flag5, cpu.FlagH, cpu.Flag3, cpu.FlagPV, cpu.FlagN, cpu.FlagC));
  PlaceField(line, 43, 2, Hex2(cpu.B));
  PlaceField(line, 46, 2, Hex2(cpu.C));
  PlaceField(line, 49, 2, Hex2(cpu.D));
  PlaceField(line, 52, 2, Hex2(cpu.E));
  PlaceField(line, 55, 2, Hex2(cpu.H));
  PlaceField(line, 58, 2, Hex2(cpu.L));
  PlaceField(line, 61, 4, Hex4(cpu.IX));
  PlaceField(line, 66, 4, Hex4(cpu.IY));
  PlaceField(line, 71, 4, Hex4(cpu.SP));
  PlaceField(line, 76, 2, Hex2(cpu.AltA));
  PlaceField(line, 79, 8,
             FlagBits(cpu.AltFlagS, cpu.AltFlagZ, cpu.AltFlag5, cpu.AltFlagH, cpu.AltFlag3, cpu.AltFlagPV,
                      cpu.AltFlagN, cpu.AltFlagC));
  PlaceField(line, 89, 2, Hex2(cpu.AltB));
  PlaceField(line, 92, 2, Hex2(cpu.AltC));
  PlaceField(line, 95, 2, Hex2(cpu.AltD));
  PlaceField(line, 98, 2, Hex2(cpu.AltE));
  PlaceField(line, 101, 2, Hex2(cpu.AltH));
  PlaceField(line, 104, 2, Hex2(cpu.AltL));
  return line;
}

}  // namespace primo
