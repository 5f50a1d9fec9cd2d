// Any file as a symbol file, and any text as an address for it: the file
// read from disk and from memory gives the same result; a refused file
// leaves the table as it was; every label read stands for 0..65535, and
// the label shown at that address stands for it too; a parsed address is within the
// limit asked for, and a refused one comes with a message.
#include <algorithm>
#include <initializer_list>
#include <string>

#include "debug/symbols.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace primo;
  fuzz::WorkDir();
  // The file, then after the last NUL (if any) an address to look up; the
  // first byte of the address part picks the limit.
  const std::string_view input = fuzz::AsText(data, size);
  const size_t nul = input.rfind('\0');
  const std::string_view text = nul == std::string_view::npos ? input : input.substr(0, nul);
  std::string_view address = nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1);
  int32_t max = 0xFFFF;
  if (!address.empty()) {
    max = static_cast<uint8_t>(address[0]) % 2 ? 0xFF : 0xFFFF;
    address.remove_prefix(1);
  }
  const std::string path = fuzz::PutFile("labels.sym", text);

  SymbolTable fromFile;
  fromFile.Add("start", 0x1234);
  const SymbolTable::LoadResult loaded = fromFile.Load(path);
  SymbolTable fromText;
  fromText.Add("start", 0x1234);
  const SymbolTable::LoadResult read = fromText.LoadText(text, path);
  FUZZ_CHECK(loaded.ok == read.ok && loaded.loaded == read.loaded && loaded.problems == read.problems &&
             loaded.error == read.error && fromFile.Size() == fromText.Size());

  const size_t lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
  if (!loaded.ok) {
    FUZZ_CHECK(loaded.error.find(path) != std::string::npos);
    FUZZ_CHECK(loaded.loaded == 0 && loaded.problems.empty());
    FUZZ_CHECK(fromFile.Size() == 1 && fromFile.AddressOf("start") == 0x1234);
  } else {
    FUZZ_CHECK(loaded.error.empty());
    FUZZ_CHECK(loaded.loaded >= 0 && static_cast<size_t>(loaded.loaded) + loaded.problems.size() <= lines);
    FUZZ_CHECK(fromFile.Size() >= 1 && fromFile.Size() <= 1 + static_cast<size_t>(loaded.loaded));
    const std::string first = fromFile.LabelAt(0x1234);
    FUZZ_CHECK(first.empty() || fromFile.AddressOf(first) == 0x1234);
    for (const std::string& problem : loaded.problems) FUZZ_CHECK(problem.rfind(path + ":", 0) == 0);
  }

  // Each line's leading word, looked up: in range, and some label sits there.
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos) continue;
    line.remove_prefix(first);
    const std::string_view label = line.substr(0, line.find_first_of(" \t:"));
    if (const auto at = fromFile.AddressOf(label)) {
      FUZZ_CHECK(*at >= 0 && *at <= 0xFFFF);
      // The label shown at that address stands for that address.
      const std::string shown = fromFile.LabelAt(*at);
      FUZZ_CHECK(!shown.empty() && fromFile.AddressOf(shown) == *at);
      FUZZ_CHECK(AddressText(*at, &fromFile).size() > 5);
    }
  }

  for (const SymbolTable* symbols : std::initializer_list<const SymbolTable*>{nullptr, &fromFile}) {
    std::string error;
    const auto parsed = ParseAddress(address, symbols, max, error);
    if (parsed) {
      FUZZ_CHECK(*parsed >= 0 && *parsed <= max && error.empty());
      const std::string shown = AddressText(*parsed);
      FUZZ_CHECK(shown.size() == 5 && shown.back() == 'h');
      const std::string label = fromFile.LabelAt(*parsed);
      FUZZ_CHECK(label.empty() || fromFile.AddressOf(label) == *parsed);
    } else {
      FUZZ_CHECK(!error.empty());
    }
  }
  return 0;
}
