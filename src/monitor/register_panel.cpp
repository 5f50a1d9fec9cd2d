// The register panel: the CPU state copied into the boxes, and the two boxes
// (A and IY in hex) that write back on Enter.
#include <algorithm>
#include <cctype>

#include "monitor/hex.h"
#include "monitor/mnemonics.h"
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
  const std::array<uint8_t, 8> f = {c.FlagC, c.FlagN, c.FlagPV, c.Flag3, c.FlagH, c.Flag5, c.FlagZ, c.FlagS};
  const std::array<uint8_t, 8> alt = {c.AltFlagC, c.AltFlagN, c.AltFlagPV, c.AltFlag3,
                                      c.AltFlagH, c.AltFlag5, c.AltFlagZ,  c.AltFlagS};
  for (size_t i = 0; i < 8; ++i) {
    TFlag[i] = dec(f[i]);
    TFlag[16 + i] = dec(alt[i]);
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

void Z80mon::RegisterBox_KeyDown(const RegisterRow& row, int keyCode, int /*shift*/) {
  if (keyCode != kKeyEnter || !row.editable) return;
  int32_t value = 0;
  if (!ReadRegisterEntry(row, value)) return;
  cpu_.*row.value = value;
  HIBAELL();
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
