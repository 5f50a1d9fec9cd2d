/*
 * Reads whole numbers from box text for a given base and upper bound, and reports a non-digit and
 * a value past the bound as separate outcomes.
 */
#include "monitor/number_entry.h"

namespace primo {

namespace {

int DigitValue(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  // 99 fails the digit >= base test for any base up to 99. Letters a to f fail the same test in
  // base 10.
  return 99;
}

}  // namespace

std::string Trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(" \t");
  return std::string(text.substr(first, last - first + 1));
}

EntryRead ReadWholeNumber(std::string_view text, int base, int64_t max, int64_t& value) {
  const std::string s = Trimmed(text);
  size_t i = 0;
  if (base == 10 && i < s.size() && s[i] == '+') ++i;
  // Empty text, or a lone "+", is NotANumber.
  if (i == s.size()) return EntryRead::NotANumber;
  int64_t n = 0;
  bool tooLarge = false;
  for (; i < s.size(); ++i) {
    const int digit = DigitValue(s[i]);
    // A bad character wins even after the value is already too large: with base 16 and max 255,
    // "FFFx" gives NotANumber.
    if (digit >= base) return EntryRead::NotANumber;
    // Past max the number only has to stay too large, never overflow.
    if (!tooLarge) n = n * base + digit;
    tooLarge = tooLarge || n > max;
  }
  if (tooLarge) return EntryRead::TooLarge;
  value = n;
  return EntryRead::Ok;
}

}  // namespace primo
