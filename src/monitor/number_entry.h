// Whole numbers typed into the monitor's boxes: a register value in the
// base its box shows, a peek address, the ends of a memory range. Reading
// never wraps: anything longer than the range allows is too large.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace primo {

enum class EntryRead : uint8_t { Ok, NotANumber, TooLarge };

// `text` without spaces and tabs around it; then, in base 10 an optional
// "+", digits of `base` (16: either case) and nothing else. Leading zeros
// are fine. On Ok `value` is 0..max.
EntryRead ReadWholeNumber(std::string_view text, int base, int64_t max, int64_t& value);

// `text` without the spaces and tabs around it.
std::string Trimmed(std::string_view text);

}  // namespace primo
