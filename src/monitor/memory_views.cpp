// Direct views of Mem: the hex monitor, the peek box, the dump to "mem.bin"
// and the "*.obj" program loader. None of them goes through the port hooks.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>

#include "debug/symbols.h"
#include "monitor/hex.h"
#include "monitor/number_entry.h"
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

void Z80mon::HexMonRefresh() { HexMonRows(false); }

void Z80mon::RefreshPanels() {
  ReDraw();
  HexMonRows(true);
  Text17_Change();
}

void Z80mon::HexMonRows(bool quiet) {
  if (!Check3) return;
  const int64_t start = ReadStartAddress(Text30);
  if (start < 0 || start > kHexMonLastStart) {
    if (quiet) return;  // a refresh of its own accord does not complain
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
  // A live field: anything but a whole decimal address inside Mem just
  // shows nothing.
  int64_t address = 0;
  const bool ok = ReadWholeNumber(Text17, 10, kMemSize - 1, address) == EntryRead::Ok;
  Text21 = ok ? std::to_string(cpu_.Mem[static_cast<size_t>(address)]) : "";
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
  if (!LoadProgramImage(FindDataFile(name))) return;
  File1Visible = false;
  Changed();
}

void Z80mon::LoadProgram(const std::string& path) {
  if (LoadProgramImage(path)) Changed();
}

bool Z80mon::LoadProgramImage(const std::string& path) {
  // A vanished or unreadable file leaves Mem, the list and the labels alone.
  const FileRead image = primo::LoadImage(path, kProgramImage, cpu_.Mem);
  if (!image.ok()) {
    host_.MessageBox(image.error, "");
    return false;
  }
  if (!image.note.empty()) host_.MessageBox(image.note, "");
  // The labels of another program would name the wrong code.
  SymbolTable& symbols = debugger_.Symbols();
  symbols.Clear();
  const std::filesystem::path beside = std::filesystem::path(path).replace_extension(".sym");
  std::error_code error;
  if (std::filesystem::is_regular_file(beside, error)) {
    const SymbolTable::LoadResult loaded = symbols.Load(beside.string());
    if (!loaded.ok) {
      host_.MessageBox(loaded.error, "");
    } else if (!loaded.problems.empty()) {
      host_.MessageBox(std::to_string(loaded.problems.size()) + " lines of the symbol file were skipped; the first: " +
                           loaded.problems.front(),
                       "");
    }
  }
  return true;
}

std::optional<std::pair<int32_t, int32_t>> Z80mon::MemoryRange(std::string_view start, std::string_view end,
                                                               std::string& error) const {
  const int32_t last = kMemSize - 1;
  const SymbolTable* symbols = &debugger_.Symbols();
  const std::optional<int32_t> first = ParseAddress(Trimmed(start), symbols, last, error);
  if (!first) return std::nullopt;
  const std::optional<int32_t> final = ParseAddress(Trimmed(end), symbols, last, error);
  if (!final) return std::nullopt;
  if (*final < *first) {
    error = "the end " + Trimmed(end) + " lies before the start " + Trimmed(start);
    return std::nullopt;
  }
  return std::pair{*first, *final};
}

void Z80mon::SaveMemory(std::string_view start, std::string_view end, const std::string& path) {
  std::string error;
  const auto range = MemoryRange(start, end, error);
  if (!range) {
    host_.MessageBox("Save Memory: " + error + ".", "");
    return;
  }
  const std::string_view bytes(reinterpret_cast<const char*>(cpu_.Mem.data()) + range->first,
                               static_cast<size_t>(range->second - range->first + 1));
  if (const std::string failed = ReplaceFile(path, bytes); !failed.empty())
    host_.MessageBox("Cannot write \"" + path + "\": " + failed + ".", "");
}

}  // namespace primo
