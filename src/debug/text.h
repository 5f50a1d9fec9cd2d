// Names the user types (labels, register and flag names, EQU) are matched
// without regard to case, by comparing their upper-case forms.
#pragma once

#include <cctype>
#include <string>
#include <string_view>

namespace primo {

inline std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace primo
