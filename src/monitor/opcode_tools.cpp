// The two upkeep tools of the opcode lists: "Tools" rewrites a raw listing in
// the layout of the mnemonic list, a double click on List2 saves its items.
// Both build the whole output first and replace the file in one rename, so a
// failure never leaves a half-written or damaged file behind.
#include <sstream>

#include "monitor/z80mon.h"
#include "platform/files.h"

namespace primo {

namespace {

constexpr std::string_view kCrLf = "\r\n";

// Byte offset of the character with 0-based index `index` (UTF-8, so the
// apostrophe of "EX AF,AF’" is one column), or npos past the end.
size_t CharOffset(std::string_view s, size_t index) {
  size_t count = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) continue;
    if (count == index) return i;
    ++count;
  }
  return std::string_view::npos;
}

std::string TrimSpaces(std::string_view s) {
  const size_t first = s.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return std::string(s.substr(first, s.find_last_not_of(' ') - first + 1));
}

// One line of the raw listing in the list layout: ">" in column 1 and, where
// there are spaces to spare, the mnemonic from column 14.
std::string ListLayout(std::string s) {
  if (!s.empty()) {
    const size_t second = CharOffset(s, 1);
    s.erase(1, second == std::string::npos ? s.size() : second - 1);
    s[0] = '>';
  }
  if (const size_t cut = CharOffset(s, 40); cut != std::string::npos) s.resize(cut);
  s = TrimSpaces(s);
  for (size_t at = CharOffset(s, 13); at != std::string::npos && s[at] == ' '; at = CharOffset(s, 13)) {
    s.erase(at, 1);
  }
  return TrimSpaces(s);
}

}  // namespace

void Z80mon::cTools_Click() {
  const std::string inName(kOpcodesInFile);
  const std::string outName(kOpcodesOutFile);
  const FileRead listing = ReadInputFile(inName, kOpcodeList);
  if (!listing.ok()) {
    host_.MessageBox(listing.error, "");
    return;
  }
  std::istringstream in(std::string(listing.bytes.begin(), listing.bytes.end()));
  // A line that cannot be read leaves s as it was: a short input repeats its
  // last line up to the full count.
  std::string s;
  std::string content;
  for (int line = 0; line < kOpcodesOutLines; ++line) {
    std::string next;
    if (ReadTextLine(in, next)) s = std::move(next);
    s = ListLayout(std::move(s));
    content += s;
    content += kCrLf;
  }
  if (const std::string reason = ReplaceFile(outName, content); !reason.empty())
    host_.MessageBox("Cannot write the opcode list \"" + outName + "\": " + reason, "");
}

void Z80mon::List2_DblClick() {
  std::string content;
  for (const std::string& item : List2) {
    content += "  ";
    content += TrimSpaces(item);
    content += kCrLf;
  }
  const std::string name(kOutOpcFile);
  if (const std::string reason = ReplaceFile(name, content); !reason.empty())
    host_.MessageBox("Cannot write the list \"" + name + "\": " + reason, "");
}

}  // namespace primo
