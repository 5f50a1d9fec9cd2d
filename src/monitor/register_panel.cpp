// The register panel: the CPU state copied into the boxes, and the two boxes
// (A and IY in hex) that write back on Enter.
#include <algorithm>
#include <cctype>

#include "monitor/hex.h"
#include "monitor/mnemonics.h"
#include "monitor/number_entry.h"
#include "monitor/register_table.h"
#include "monitor/z80mon.h"

namespace primo {

void Z80mon::ReDraw() {
  const Cpu& c = cpu_;
  const auto dec = [](int64_t v) { return std::to_string(v); };
  Textmnemonik = MnemonicText(MnemonicList, DisplayPrefix, c.Opcode);
  // InstrAddr can be anything a snapshot or the loop left; never index with it
  // outside Mem.
  Text7 = c.InstrAddr >= 0 && c.InstrAddr < kMemSize ? dec(c.Mem[c.InstrAddr]) : "";
  Text14 = DisplayPrefix;
  for (const RegisterRow& row : kRegisterRows) {
    const int32_t value = c.*row.value;
    this->*row.decimal.text = dec(value);
    if (row.hex.text != nullptr) this->*row.hex.text = HexAtLeast(value, row.hexDigits);
  }
  // Item i is bit i of F (C at 0 ... S at 7); F' from item 16.
  for (size_t i = 0; i < 8; ++i) {
    TFlag[i] = dec(c.*kFlagBits[i]);
    TFlag[16 + i] = dec(c.*kAltFlagBits[i]);
  }
  TextTact = dec(c.TStates);
  textInstCount = dec(c.InstrCount);
  const int64_t bar = static_cast<int64_t>(Shape1Width) * c.InstrAddr / 32768;
  Shape2Width = static_cast<int>(std::clamp<int64_t>(bar, 0, std::max(Shape1Width, 0)));
  Changed();
}

bool Z80mon::ReadRegisterEntry(const RegisterRow& row, int32_t& out) {
  std::string digits;
  int64_t value = 0;
  for (const char ch : this->*row.hex.text) {
    if (ch == ' ' || ch == '\t' || ch == '\n') continue;
    if (!std::isxdigit(static_cast<unsigned char>(ch))) break;
    digits += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    const int digit = std::isdigit(static_cast<unsigned char>(ch)) ? ch - '0' : std::toupper(ch) - 'A' + 10;
    if (value <= row.max) value = value * 16 + digit;  // past max it only has to stay too big
  }
  if (value > row.max) {
    host_.MessageBox("The value " + digits + " does not fit register " + std::string(row.label) + " (0 to " +
                         HexDigits(row.max) + ").",
                     "");
    return false;
  }
  out = static_cast<int32_t>(value);
  return true;
}

void Z80mon::RegisterBox_KeyDown(const RegisterRow& row, int keyCode, int shift) {
  RegisterBox_KeyDown(row, row.hex, keyCode, shift);
}

void Z80mon::RegisterBox_KeyDown(const RegisterRow& row, const RegisterBox& box, int keyCode, int /*shift*/) {
  if (keyCode != kKeyEnter || box.text == nullptr) return;
  const bool hex = box.text == row.hex.text;
  if (row.editable && hex) {
    // A and IY: read as they always were, running or not.
    int32_t value = 0;
    if (!ReadRegisterEntry(row, value)) return;
    cpu_.*row.value = value;
    HIBAELL();
    return;
  }
  // While the program runs the other boxes are only text.
  if (!Stopped()) return;
  const std::string& text = this->*box.text;
  const std::string range = hex ? "0 to " + HexDigits(row.max) : "0 to " + std::to_string(row.max);
  const std::string where = "register " + std::string(row.label) + " (" + range + ")";
  int64_t value = 0;
  switch (ReadWholeNumber(text, hex ? 16 : 10, row.max, value)) {
    case EntryRead::Ok: break;
    case EntryRead::NotANumber:
      host_.MessageBox("\"" + text + "\" is not a " + (hex ? "hexadecimal" : "decimal") + " number for " + where +
                           ".",
                       "");
      return;
    case EntryRead::TooLarge:
      host_.MessageBox("The value " + Trimmed(text) + " does not fit " + where + ".", "");
      return;
  }
  cpu_.*row.value = static_cast<int32_t>(value);
  ReDraw();
}

void Z80mon::TFlag_KeyDown(size_t index, int keyCode) {
  const bool alt = index >= 16 && index < 24;
  if (keyCode != kKeyEnter || !(index < 8 || alt) || !Stopped()) return;
  const std::string& text = TFlag[index];
  int64_t value = 0;
  if (ReadWholeNumber(text, 10, 1, value) != EntryRead::Ok) {
    host_.MessageBox("The value \"" + text + "\" does not fit flag " + TFlag[index + 8] + " (0 or 1).", "");
    return;
  }
  cpu_.*(alt ? kAltFlagBits[index - 16] : kFlagBits[index]) = static_cast<uint8_t>(value);
  ReDraw();
}

void Z80mon::textah_KeyDown(int keyCode, int shift) {
  RegisterBox_KeyDown(*FindRegisterRow("textah"), keyCode, shift);
}

void Z80mon::textiyh_KeyDown(int keyCode, int shift) {
  RegisterBox_KeyDown(*FindRegisterRow("textiyh"), keyCode, shift);
}

void Z80mon::HIBAELL() {
  // Only the first register out of range in the check's order is reported.
  const RegisterRow* first = nullptr;
  for (const RegisterRow& row : kRegisterRows) {
    if (row.checkOrder == 0) continue;
    const int32_t value = cpu_.*row.value;
    if (value >= 0 && value <= row.max) continue;
    if (first == nullptr || row.checkOrder < first->checkOrder) first = &row;
  }
  if (first != nullptr)
    host_.MessageBox(std::string(first->label) + ":" + std::to_string(cpu_.*first->value), HexDigits(cpu_.PC));
}

}  // namespace primo
