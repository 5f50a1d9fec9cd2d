#include "monitor/trace_line.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <utility>

#include "monitor/hex.h"
#include "monitor/register_table.h"

namespace primo {

void PlaceField(std::string& line, size_t column, size_t width, std::string_view value) {
  if (column == 0 || column > line.size()) return;
  const size_t start = column - 1;
  size_t count = std::min(width, value.size());
  count = std::min(count, line.size() - start);
  line.replace(start, count, value.substr(0, count));
}

void MaskTraceLine(std::string& line) {
  for (const TraceMask& mask : kTraceMasks) PlaceField(line, mask.column, mask.width, std::string(mask.width, 'x'));
}

namespace {

struct TracedRegister {
  int32_t CpuState::*value;
  size_t offset;  // 0-based
  int width;      // hex digits
};

constexpr size_t CountTraced() {
  size_t n = 0;
  for (const RegisterRow& row : kRegisterRows) n += row.traceColumn != 0;
  return n;
}

// The traced rows of the register table, for the formatting loop.
constexpr auto kTraced = [] {
  std::array<TracedRegister, CountTraced()> traced{};
  size_t i = 0;
  for (const RegisterRow& row : kRegisterRows) {
    if (row.traceColumn == 0) continue;
    traced[i++] = {row.value, row.traceColumn - 1, row.max > 255 ? 4 : 2};
  }
  return traced;
}();

constexpr auto kHexPairs = [] {
  std::array<std::array<char, 2>, 256> pairs{};
  constexpr char kDigits[] = "0123456789ABCDEF";
  for (size_t v = 0; v < 256; ++v) pairs[v] = {kDigits[v >> 4], kDigits[v & 15]};
  return pairs;
}();

// Values outside the field (forced from outside) as the monitor's boxes would
// show them, cut to the field.
[[gnu::noinline]] void PutHexCut(char* out, int32_t value, int width) {
  std::memcpy(out, HexAtLeast(value, width).data(), static_cast<size_t>(width));
}

// The value in `width` hex digits with leading zeros.
template <int width>
void PutHex(char* out, int32_t value) {
  const auto v = static_cast<uint32_t>(value);
  if (v >= (uint32_t{1} << (4 * width))) return PutHexCut(out, value, width);
  if constexpr (width == 4) {
    std::memcpy(out, kHexPairs[v >> 8].data(), 2);
    out += 2;
  }
  std::memcpy(out, kHexPairs[v & 255].data(), 2);
}

// The traced registers, each at its column; unrolled so that every member is
// a fixed offset.
template <size_t... i>
void PutRegisters(const CpuState& cpu, char* out, std::index_sequence<i...>) {
  ((kTraced[i].width == 4 ? PutHex<4>(out + kTraced[i].offset, cpu.*kTraced[i].value)
                          : PutHex<2>(out + kTraced[i].offset, cpu.*kTraced[i].value)),
   ...);
}

// S Z Y H X P N C.
void PutFlags(char* out, int s, int z, int y, int h, int x, int p, int n, int c) {
  const int bits[] = {s, z, y, h, x, p, n, c};
  for (size_t i = 0; i < 8; ++i) out[i] = static_cast<char>('0' + (bits[i] != 0));
}

}  // namespace

void WriteStateLine(const CpuState& cpu, const char* mnemonic, char* out) {
  std::memset(out, ' ', kTraceLineLength);
  // Left-aligned; a longer number keeps its first digits.
  char digits[16];
  const char* end = std::to_chars(digits, digits + sizeof digits, cpu.InstrCount).ptr;
  std::memcpy(out, digits, std::min<size_t>(static_cast<size_t>(end - digits), kTraceNumberWidth));
  PutHex<4>(out + kTraceAddressColumn - 1, cpu.InstrAddr);
  std::memcpy(out + kTraceMnemonicColumn - 1, mnemonic, kTraceMnemonicWidth);
  PutRegisters(cpu, out, std::make_index_sequence<kTraced.size()>());
  PutFlags(out + kTraceFlagsColumn - 1, cpu.FlagS, cpu.FlagZ, cpu.Flag5, cpu.FlagH, cpu.Flag3, cpu.FlagPV, cpu.FlagN,
           cpu.FlagC);
  PutFlags(out + kTraceAltFlagsColumn - 1, cpu.AltFlagS, cpu.AltFlagZ, cpu.AltFlag5, cpu.AltFlagH, cpu.AltFlag3,
           cpu.AltFlagPV, cpu.AltFlagN, cpu.AltFlagC);
}

std::string StateLine(const CpuState& cpu, std::string_view mnemonic) {
  std::array<char, kTraceMnemonicWidth> field;
  field.fill(' ');
  std::copy_n(mnemonic.begin(), std::min(mnemonic.size(), field.size()), field.begin());
  std::string line(kTraceLineLength, ' ');
  WriteStateLine(cpu, field.data(), line.data());
  return line;
}

}  // namespace primo
