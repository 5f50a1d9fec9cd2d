#include "monitor/hex.h"

namespace primo {

std::string HexDigits(int64_t value) {
  // Negative values only arise from state forced from outside; show their
  // 32-bit pattern rather than garbage.
  uint64_t v = value < 0 ? static_cast<uint32_t>(value) : static_cast<uint64_t>(value);
  std::string digits;
  do {
    digits.insert(digits.begin(), "0123456789ABCDEF"[v & 15]);
    v >>= 4;
  } while (v != 0);
  return digits;
}

std::string HexAtLeast(int64_t value, int digits) {
  std::string text = HexDigits(value);
  if (text.size() < static_cast<size_t>(digits)) text.insert(0, static_cast<size_t>(digits) - text.size(), '0');
  return text;
}

std::string Hex2(int64_t value) { return HexAtLeast(value, 2); }

std::string Hex4(int64_t value) { return HexAtLeast(value, 4); }

}  // namespace primo
