// The mnemonic list (1275 lines, ">" + opcode field + mnemonic) and its
// lookup by prefix group and opcode. For display only: never consulted by
// the instruction loop.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "cpu/cpu.h"

namespace primo {

// The prefix groups of the list in the order of the CPU's Prefix
// enumeration: kPrefixGroups[static_cast<size_t>(Prefix::DDCB)] is "DDCB".
inline constexpr const auto& kPrefixGroups = kPrefixNames;

// The complete list text, lines separated by CR LF, no break after the last
// line (">end of file"). UTF-8: "EX AF,AF’" carries U+2019.
const std::string& EmbeddedMnemonicList();

// The mnemonic of `opcode` in the group named by `prefix` (one of
// kPrefixGroups), exactly as the list writes it (placeholders
// n, nn, d, e kept; a trailing "*" marks undocumented forms), or "Unknown!".
std::string MnemonicText(std::string_view list, std::string_view prefix, int opcode);

}  // namespace primo
