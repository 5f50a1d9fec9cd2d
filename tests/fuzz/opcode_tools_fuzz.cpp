// The two opcode-list tools on any input: "Tools" always writes 1400 lines
// of at most 40 characters, and the List2 file has one line per item.
#include <algorithm>
#include <memory>

#include "fuzz_support.h"
#include "monitor/z80mon.h"
#include "platform/recording_host.h"

namespace {

size_t CountLines(const std::string& text) {
  size_t lines = 0;
  for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) ++lines;
  return lines;
}

// Characters of the longest line (UTF-8 continuation bytes not counted).
size_t LongestLine(const std::string& text) {
  size_t longest = 0, characters = 0;
  for (const char c : text) {
    if (c == '\n') {
      characters = 0;
    } else if (c != '\r' && (static_cast<unsigned char>(c) & 0xC0) != 0x80) {
      longest = std::max(longest, ++characters);
    }
  }
  return longest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace primo;
  const std::string_view input = fuzz::AsText(data, size);
  fuzz::PutFile(kOpcodesInFile, input);
  static const std::unique_ptr<Cpu> cpu = std::make_unique<Cpu>();
  static RecordingHost host;
  static Z80mon mon(*cpu, host);
  host.boxes.clear();
  host.repaints.clear();
  mon.List2.clear();

  mon.cTools_Click();
  FUZZ_CHECK(host.boxes.empty());
  const std::string out = fuzz::GetFile((fuzz::WorkDir() / kOpcodesOutFile).string());
  FUZZ_CHECK(CountLines(out) == static_cast<size_t>(kOpcodesOutLines));
  FUZZ_CHECK(LongestLine(out) <= 40);

  // The same bytes as List2 items, one per line of the input.
  for (size_t start = 0; start <= input.size();) {
    const size_t end = std::min(input.find('\n', start), input.size());
    mon.List2.emplace_back(input.substr(start, end - start));
    start = end + 1;
  }
  mon.List2_DblClick();
  FUZZ_CHECK(host.boxes.empty());
  const std::string list = fuzz::GetFile((fuzz::WorkDir() / kOutOpcFile).string());
  FUZZ_CHECK(CountLines(list) >= mon.List2.size());
  return 0;
}
