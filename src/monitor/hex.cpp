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

std::string Hex2(int64_t value) {
  std::string digits = HexDigits(value);
  if (digits.size() < 2) digits.insert(0, 2 - digits.size(), '0');
  return digits;
}

std::string Hex4(int64_t value) {
  std::string digits = HexDigits(value);
  if (digits.size() < 4) digits.insert(0, 4 - digits.size(), '0');
  return digits;
}

}  // namespace primo
