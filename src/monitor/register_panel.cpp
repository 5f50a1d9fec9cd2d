// The register panel: the CPU state copied into the boxes, and the two boxes
// (A and IY in hex) that write back on Enter.
#include <algorithm>
#include <cctype>

#include "monitor/hex.h"
#include "monitor/mnemonics.h"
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
  TextPC = dec(c.PC);
  textPCh = Hex4(c.PC);
  textSP = dec(c.SP);
  textsph = HexDigits(c.SP);
  textA = dec(c.A), textB = dec(c.B), textC = dec(c.C), textD = dec(c.D);
  textE = dec(c.E), textH = dec(c.H), textL = dec(c.L);
  textah = HexDigits(c.A), textbh = HexDigits(c.B), textch = HexDigits(c.C), textdh = HexDigits(c.D);
  texteh = HexDigits(c.E), texthh = HexDigits(c.H), textlh = HexDigits(c.L);
  Texta2 = dec(c.AltA), Textb2 = dec(c.AltB), Textc2 = dec(c.AltC), Textd2 = dec(c.AltD);
  Texte2 = dec(c.AltE), Texth2 = dec(c.AltH), TextL2 = dec(c.AltL);
  texta2h = HexDigits(c.AltA), textb2h = HexDigits(c.AltB), textc2h = HexDigits(c.AltC);
  textd2h = HexDigits(c.AltD), texte2h = HexDigits(c.AltE), texth2h = HexDigits(c.AltH);
  textl2h = HexDigits(c.AltL);
  TextIX = dec(c.IX), TextIY = dec(c.IY);
  textixh = HexDigits(c.IX), textiyh = HexDigits(c.IY);
  textR = dec(c.R), textI = dec(c.I);
  textrh = HexDigits(c.R), textih = HexDigits(c.I);
  // Item i is bit i of F (C at 0 ... S at 7); F' from item 16.
  const std::array<uint8_t, 8> f = {c.FlagC, c.FlagN, c.FlagPV, c.Flag3, c.FlagH, c.Flag5, c.FlagZ, c.FlagS};
  const std::array<uint8_t, 8> alt = {c.AltFlagC, c.AltFlagN, c.AltFlagPV, c.AltFlag3,
                                      c.AltFlagH, c.AltFlag5, c.AltFlagZ,  c.AltFlagS};
  for (size_t i = 0; i < 8; ++i) {
    TFlag[i] = dec(f[i]);
    TFlag[16 + i] = dec(alt[i]);
  }
  textIM = dec(c.IM), textIFF1 = dec(c.IFF1), textIFF2 = dec(c.IFF2);
  TextTact = dec(c.TStates);
  textInstCount = dec(c.InstrCount);
  const int64_t bar = static_cast<int64_t>(Shape1Width) * c.InstrAddr / 32768;
  Shape2Width = static_cast<int>(std::clamp<int64_t>(bar, 0, std::max(Shape1Width, 0)));
  Changed();
}

bool Z80mon::ReadRegisterEntry(const std::string& text, std::string_view name, int32_t max, int32_t& out) {
  std::string digits;
  int64_t value = 0;
  for (const char ch : text) {
    if (ch == ' ' || ch == '\t' || ch == '\n') continue;
    if (!std::isxdigit(static_cast<unsigned char>(ch))) break;
    digits += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    const int digit = std::isdigit(static_cast<unsigned char>(ch)) ? ch - '0' : std::toupper(ch) - 'A' + 10;
    if (value <= max) value = value * 16 + digit;  // past max it only has to stay too big
  }
  if (value > max) {
    host_.MessageBox("The value " + digits + " does not fit register " + std::string(name) + " (0 to " +
                         HexDigits(max) + ").",
                     "");
    return false;
  }
  out = static_cast<int32_t>(value);
  return true;
}

void Z80mon::textah_KeyDown(int keyCode, int /*shift*/) {
  if (keyCode != kKeyEnter) return;
  int32_t value = 0;
  if (!ReadRegisterEntry(textah, "A", 255, value)) return;
  cpu_.A = value;
  HIBAELL();
}

void Z80mon::textiyh_KeyDown(int keyCode, int /*shift*/) {
  if (keyCode != kKeyEnter) return;
  int32_t value = 0;
  if (!ReadRegisterEntry(textiyh, "IY", 65535, value)) return;
  cpu_.IY = value;
  HIBAELL();
}

}  // namespace primo
