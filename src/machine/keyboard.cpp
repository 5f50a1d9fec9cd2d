// Host virtual-key codes (Windows numbering) to keyboard-matrix positions.
// A press sets bit 0 of PortIn[position], a release clears it.
#include <algorithm>
#include <array>
#include <string>

#include "machine/primo64a.h"

namespace primo {

namespace {

struct KeyEntry {
  int keyCode;
  int position;
};

// 58 host keys; positions 5, 48, 59 and 61 have none. Every key has a
// position of its own, so the firmware can give each US key its own
// character: the period, "]" and backslash are apart from Left, Right and O, and
// "-", "=" and "[" have positions of their own.
constexpr std::array<KeyEntry, 58> kKeyTable{{
    {89, 0},  {38, 1},  {83, 2},  {69, 4},  {87, 6},  {68, 8},  {51, 9},  {88, 10}, {50, 11}, {81, 12},
    {49, 13}, {65, 14}, {40, 15}, {67, 16}, {189, 17}, {70, 18}, {187, 19}, {82, 20}, {219, 21}, {84, 22},
    {55, 23}, {72, 24}, {32, 25}, {66, 26}, {54, 27}, {71, 28}, {53, 29}, {86, 30}, {52, 31}, {78, 32},
    {56, 33}, {90, 34}, {191, 35}, {85, 36}, {48, 37}, {74, 38}, {37, 39}, {76, 40}, {226, 41}, {75, 42},
    {110, 43}, {77, 44}, {57, 45}, {73, 46}, {188, 47}, {106, 49}, {80, 50}, {39, 51}, {79, 52}, {190, 53},
    {221, 54}, {13, 55}, {220, 56}, {8, 57},  {186, 58}, {222, 60}, {192, 62}, {35, 63},
}};

constexpr std::array<int8_t, 256> BuildKeyLookup() {
  std::array<int8_t, 256> lookup{};
  for (auto& p : lookup) p = -1;
  for (const KeyEntry& e : kKeyTable) lookup[e.keyCode] = static_cast<int8_t>(e.position);
  return lookup;
}
constexpr std::array<int8_t, 256> kKeyLookup = BuildKeyLookup();

// The name of a key of kKeyTable as its keycap shows it.
std::string KeyName(int keyCode) {
  if ((keyCode >= 'A' && keyCode <= 'Z') || (keyCode >= '0' && keyCode <= '9'))
    return std::string(1, static_cast<char>(keyCode));
  switch (keyCode) {
    case 8: return "Backspace";
    case 13: return "Enter";
    case 32: return "Space";
    case 35: return "End";
    case 37: return "Left";
    case 38: return "Up";
    case 39: return "Right";
    case 40: return "Down";
    case 106: return "Keypad *";
    case 110: return "Keypad .";
    case 186: return ";";
    case 187: return "=";
    case 188: return ",";
    case 189: return "-";
    case 190: return ".";
    case 191: return "/";
    case 192: return "`";
    case 219: return "[";
    case 220: return "\\";
    case 221: return "]";
    case 222: return "'";
    case 226: return "< (beside left Shift)";
    default: return "key " + std::to_string(keyCode);
  }
}

constexpr int kShiftPosition = 3;
constexpr int kCtrlPosition = 7;

}  // namespace

void Primo64a::ReleaseKeys() {
  for (int position = 0; position < kKeyPositions; ++position) cpu_.PortIn[position] &= 0xFE;
}

std::string HostKeyList() {
  std::array<int, kKeyTable.size()> codes{};
  for (size_t i = 0; i < kKeyTable.size(); ++i) codes[i] = kKeyTable[i].keyCode;
  std::sort(codes.begin(), codes.end());
  std::string text = "In the machine window these host keys reach the Primo keyboard:\n";
  for (size_t i = 0; i < codes.size(); ++i) text += (i ? ", " : "") + KeyName(codes[i]);
  text += ".\nShift and Ctrl, and any key outside this list pressed with them, are the Primo's Shift and Ctrl.\n"
          "Alt+Enter switches full screen.";
  return text;
}

int KeyPosition(int keyCode) {
  if (keyCode < 0 || keyCode > 255) return -1;
  return kKeyLookup[keyCode];
}

void Primo64a::Picture1_KeyDown(int keyCode, int shift) {
  int position = KeyPosition(keyCode);
  // Keys outside the table (Shift and Ctrl themselves among them) stand for
  // the emulated Shift, or failing that Ctrl.
  if (position < 0) {
    if (shift & kShiftMask) {
      position = kShiftPosition;
    } else if (shift & kCtrlMask) {
      position = kCtrlPosition;
    } else {
      return;
    }
  }
  cpu_.PortIn[position] |= 1;
}

void Primo64a::Picture1_KeyUp(int keyCode, int shift) {
  int position = KeyPosition(keyCode);
  if (position < 0) {
    if (!(shift & kShiftMask)) {
      position = kShiftPosition;
    } else if (shift & kCtrlMask) {
      position = kCtrlPosition;
    } else {
      return;
    }
  }
  cpu_.PortIn[position] &= 0xFE;
}

}  // namespace primo
