// Upper-case hexadecimal text as the monitor shows it.
#pragma once

#include <cstdint>
#include <string>

namespace primo {

// Digits without leading zeros ("0" for 0).
std::string HexDigits(int64_t value);
// At least `digits` digits, with leading zeros.
std::string HexAtLeast(int64_t value, int digits);
// At least two digits: 5 -> "05", 300 -> "12C".
std::string Hex2(int64_t value);
// At least four digits: 0 -> "0000", 70000 -> "11170".
std::string Hex4(int64_t value);

}  // namespace primo
