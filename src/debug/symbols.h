// Labels from the symbol files pasmo writes (`pasmo --bin src out sym` and
// `--public`): one "label<TAB>EQU 0ABCDH" line per symbol. Address to label
// for display, label to address for input; plus the address syntax that
// the runner and the windows accept (1234h, 0x1234, 4660 or a label).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace primo {

class SymbolTable {
 public:
  // Files above this are refused whole: no symbol list comes near it.
  static constexpr uintmax_t kMaxFileSize = 4 * 1024 * 1024;

  struct LoadResult {
    bool ok = false;              // false: nothing was taken (missing, binary, huge)
    std::string error;            // why, naming the file
    std::vector<std::string> problems;  // malformed lines, skipped, "FILE:LINE: ..."
    int loaded = 0;
  };
  // Adds the file's symbols to the table. A malformed line is reported and
  // skipped; a file that cannot be taken leaves the table as it was.
  LoadResult Load(const std::string& path);
  // The same from text in memory; `name` is used in the messages.
  LoadResult LoadText(std::string_view text, const std::string& name);

  void Add(std::string label, int32_t address);
  void Clear();
  bool Empty() const { return byLabel_.empty(); }
  size_t Size() const { return byLabel_.size(); }

  // The first label read for the address, or empty.
  std::string LabelAt(int32_t address) const;
  // Exact match first, then a case-blind one (pasmo labels are case-blind).
  std::optional<int32_t> AddressOf(std::string_view label) const;

 private:
  std::map<std::string, int32_t, std::less<>> byLabel_;
  std::map<int32_t, std::string> byAddress_;
};

// "0123h", "0x123", "291" or a label from `symbols` (may be null), up to
// `max`. On failure sets `error` naming the text and returns nullopt.
std::optional<int32_t> ParseAddress(std::string_view text, const SymbolTable* symbols, int32_t max,
                                    std::string& error);

// "0123h": four upper-case hex digits and the h, as the stop reasons show it.
std::string AddressText(int32_t address);
// "0123h (main_loop)" when a label sits there, else "0123h".
std::string AddressText(int32_t address, const SymbolTable* symbols);

}  // namespace primo
