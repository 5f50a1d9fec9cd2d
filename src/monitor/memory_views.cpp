// Direct views of Mem: the hex monitor, the peek box, the dump to "mem.bin"
// and the "*.obj" program loader. None of them goes through the port hooks.
#include <algorithm>
#include <cctype>

#include "monitor/hex.h"
#include "monitor/z80mon.h"
#include "platform/data_dir.h"
#include "platform/files.h"

namespace primo {

namespace {

bool IsDigit(char ch) { return ch >= '0' && ch <= '9'; }
int HexValue(char ch) {
  if (IsDigit(ch)) return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

// Text30: decimal with an optional sign, or hex after "&h"; spaces are
// ignored and reading stops at the first character that does not fit. The
// magnitude saturates, so a long entry is still out of range, not wrapped.
int64_t ReadStartAddress(const std::string& text) {
  std::string s;
  for (const char ch : text)
    if (ch != ' ') s += ch;
  constexpr int64_t kCap = int64_t{1} << 40;
  size_t i = 0;
  int64_t value = 0;
  if (s.size() >= 2 && s[0] == '&' && (s[1] == 'h' || s[1] == 'H')) {
    for (i = 2; i < s.size() && HexValue(s[i]) >= 0; ++i) value = std::min(kCap, value * 16 + HexValue(s[i]));
    return value;
  }
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  for (; i < s.size() && IsDigit(s[i]); ++i) value = std::min(kCap, value * 10 + (s[i] - '0'));
  return negative ? -value : value;
}

}  // namespace

void Z80mon::HexMonRefresh() {
  if (!Check3) return;
  const int64_t start = ReadStartAddress(Text30);
  if (start < 0 || start > kHexMonLastStart) {
    host_.MessageBox("The start address \"" + Text30 + "\" is outside 0 to " + std::to_string(kHexMonLastStart) +
                         ".",
                     "");
    return;
  }
  Picture2.clear();
  auto a = static_cast<int32_t>(start);
  for (int row = 0; row < kHexMonRows; ++row) {
    std::string line = HexDigits(a);
    line.insert(0, 5 - line.size(), '0');
    line += ": ";
    for (int i = 0; i < 16; ++i, ++a) line += Hex2(cpu_.Mem[a]) + " ";
    Picture2.push_back(std::move(line));
  }
  Changed();
}

void Z80mon::Text30_KeyDown(int keyCode) {
  if (keyCode == kKeyEnter) HexMonRefresh();
}

void Z80mon::VScroll1_Change() {
  // Only the address changes; the rows follow on Enter in Text30.
  Text30 = std::to_string(static_cast<int64_t>(VScroll1) * 16);
  Changed();
}

void Z80mon::VScroll1_Scroll() { VScroll1_Change(); }

void Z80mon::Text17_Change() {
  if (Text17.empty()) Text17.assign(1, '0');
  // A live field: anything but a whole address inside Mem just shows nothing.
  const size_t first = Text17.find_first_not_of(' ');
  const size_t last = Text17.find_last_not_of(' ');
  int64_t address = -1;
  if (first != std::string::npos && last - first < 7) {
    address = 0;
    for (size_t i = first; i <= last && address >= 0; ++i)
      address = IsDigit(Text17[i]) ? address * 10 + (Text17[i] - '0') : -1;
  }
  Text21 = address >= 0 && address < kMemSize ? std::to_string(cpu_.Mem[address]) : "";
  Changed();
}

void Z80mon::cMemDump_Click() {
  // A fresh file of exactly the memory size (an older, longer dump keeps no
  // stale bytes), replaced in one rename so a failed write loses nothing.
  const std::string name(kMemDumpFile);
  const std::string reason =
      ReplaceFile(name, std::string_view(reinterpret_cast<const char*>(cpu_.Mem.data()), cpu_.Mem.size()));
  if (!reason.empty()) host_.MessageBox("Cannot write the memory dump \"" + name + "\": " + reason, "");
}

void Z80mon::File1_Click(size_t index) {
  if (index < File1.size()) File1_Click(File1[index]);
}

void Z80mon::File1_Click(const std::string& name) {
  // A vanished or unreadable file leaves Mem and the list alone.
  const FileRead image = LoadImage(FindDataFile(name), kProgramImage, cpu_.Mem);
  if (!image.ok()) {
    host_.MessageBox(image.error, "");
    return;
  }
  File1Visible = false;
  Changed();
  if (!image.note.empty()) host_.MessageBox(image.note, "");
}

}  // namespace primo
