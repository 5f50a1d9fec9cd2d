/*
 * Translates Qt key events into the Windows virtual-key codes and the 1/2/4 modifier mask that the
 * machine's key handlers take, and remembers which code each held physical key went down with.
 * VirtualKeyFromQt tries four sources in a fixed order: keypad codes, the X11 scan-code table,
 * Qt's own key, and finally letters by position. Each table is a small array of KeyPair entries
 * searched by Find. HeldKeys sits after that translation so that a key's release reports the same
 * code as its press.
 */
#include "platform/qt/keymap.h"

#include <span>

namespace primo {

namespace {

// One row of a lookup table: a Qt key or an X11 key code in from, and the virtual-key code in vk.
// No row has a vk of 0, so Find can use 0 to mean "not found".
struct KeyPair {
  int from;
  int vk;
};

// Windows virtual-key codes used below.
constexpr int kVkOem1 = 186;       // ;:
constexpr int kVkOemPlus = 187;    // =+
constexpr int kVkOemComma = 188;   // ,<
constexpr int kVkOemMinus = 189;   // -_
constexpr int kVkOemPeriod = 190;  // .>
constexpr int kVkOem2 = 191;       // /?
constexpr int kVkOem3 = 192;       // `~
constexpr int kVkOem4 = 219;       // [{
constexpr int kVkOem5 = 220;       // \|
constexpr int kVkOem6 = 221;       // ]}
constexpr int kVkOem7 = 222;       // '"
constexpr int kVkOem102 = 226;     // the extra key beside left Shift

// X11 key codes (evdev + 8) of the main block, by their US meaning.
constexpr KeyPair kScanCodes[] = {
    {10, '1'}, {11, '2'}, {12, '3'}, {13, '4'}, {14, '5'}, {15, '6'}, {16, '7'}, {17, '8'},
    {18, '9'}, {19, '0'}, {20, kVkOemMinus}, {21, kVkOemPlus}, {34, kVkOem4}, {35, kVkOem6},
    {47, kVkOem1}, {48, kVkOem7}, {49, kVkOem3}, {51, kVkOem5}, {59, kVkOemComma},
    {60, kVkOemPeriod}, {61, kVkOem2}, {94, kVkOem102},
};

// Letter keys by position, for layouts whose letters are not Latin.
constexpr KeyPair kLetterScanCodes[] = {
    {24, 'Q'}, {25, 'W'}, {26, 'E'}, {27, 'R'}, {28, 'T'}, {29, 'Y'}, {30, 'U'}, {31, 'I'}, {32, 'O'},
    {33, 'P'}, {38, 'A'}, {39, 'S'}, {40, 'D'}, {41, 'F'}, {42, 'G'}, {43, 'H'}, {44, 'J'}, {45, 'K'},
    {46, 'L'}, {52, 'Z'}, {53, 'X'}, {54, 'C'}, {55, 'V'}, {56, 'B'}, {57, 'N'}, {58, 'M'},
};

// Qt keys of the digit row and punctuation, shifted or not, on a US layout.
constexpr KeyPair kSymbols[] = {
    {Qt::Key_Exclam, '1'},         {Qt::Key_At, '2'},           {Qt::Key_NumberSign, '3'},
    {Qt::Key_Dollar, '4'},         {Qt::Key_Percent, '5'},      {Qt::Key_AsciiCircum, '6'},
    {Qt::Key_Ampersand, '7'},      {Qt::Key_Asterisk, '8'},     {Qt::Key_ParenLeft, '9'},
    {Qt::Key_ParenRight, '0'},     {Qt::Key_Semicolon, kVkOem1}, {Qt::Key_Colon, kVkOem1},
    {Qt::Key_Equal, kVkOemPlus},   {Qt::Key_Plus, kVkOemPlus},  {Qt::Key_Comma, kVkOemComma},
    {Qt::Key_Minus, kVkOemMinus},  {Qt::Key_Underscore, kVkOemMinus},
    {Qt::Key_Period, kVkOemPeriod}, {Qt::Key_Greater, kVkOemPeriod}, {Qt::Key_Slash, kVkOem2},
    {Qt::Key_Question, kVkOem2},   {Qt::Key_QuoteLeft, kVkOem3}, {Qt::Key_AsciiTilde, kVkOem3},
    {Qt::Key_BracketLeft, kVkOem4}, {Qt::Key_BraceLeft, kVkOem4}, {Qt::Key_Backslash, kVkOem5},
    {Qt::Key_Bar, kVkOem5},        {Qt::Key_BracketRight, kVkOem6}, {Qt::Key_BraceRight, kVkOem6},
    {Qt::Key_Apostrophe, kVkOem7}, {Qt::Key_QuoteDbl, kVkOem7},
};

// Keys that are the same on every layout.
constexpr KeyPair kFixed[] = {
    {Qt::Key_Backspace, 8},  {Qt::Key_Tab, 9},       {Qt::Key_Backtab, 9},    {Qt::Key_Return, 13},
    {Qt::Key_Enter, 13},     {Qt::Key_Shift, 16},    {Qt::Key_Control, 17},   {Qt::Key_Alt, 18},
    {Qt::Key_AltGr, 18},     {Qt::Key_Pause, 19},    {Qt::Key_CapsLock, 20},  {Qt::Key_Escape, 27},
    {Qt::Key_Space, 32},     {Qt::Key_PageUp, 33},   {Qt::Key_PageDown, 34},  {Qt::Key_End, 35},
    {Qt::Key_Home, 36},      {Qt::Key_Left, 37},     {Qt::Key_Up, 38},        {Qt::Key_Right, 39},
    {Qt::Key_Down, 40},      {Qt::Key_Print, 44},    {Qt::Key_Insert, 45},    {Qt::Key_Delete, 46},
    {Qt::Key_Meta, 91},      {Qt::Key_Menu, 93},     {Qt::Key_NumLock, 144},  {Qt::Key_ScrollLock, 145},
};

// Keypad keys that have their own codes (Qt reports them with KeypadModifier).
constexpr KeyPair kKeypad[] = {
    {Qt::Key_Asterisk, 106}, {Qt::Key_Plus, 107}, {Qt::Key_Minus, 109}, {Qt::Key_Period, 110},
    {Qt::Key_Comma, 110},  // the decimal key of layouts with a decimal comma
    {Qt::Key_Slash, 111},  {Qt::Key_Enter, 13},
};

// A linear search that returns the vk of the first row whose from matches, or 0 when none does. In
// kSymbols, Key_Semicolon and Key_Colon both give kVkOem1, so duplicate targets are fine; a
// duplicate from would only ever return its first row.
int Find(std::span<const KeyPair> table, int from) {
  for (const KeyPair& p : table)
    if (p.from == from) return p.vk;
  return 0;
}

}  // namespace

int VirtualKeyFromQt(int qtKey, Qt::KeyboardModifiers modifiers, quint32 nativeScanCode) {
  // Keypad keys come first because Qt reports keypad 7, "*" and "+" with the same key values as
  // the main-block keys. Keypad 7 with NumLock on gives 96 + 7 = 103, not '7'.
  if (modifiers & Qt::KeypadModifier) {
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return 96 + (qtKey - Qt::Key_0);
    // Keypad keys found in neither the digit range nor kKeypad fall through to the checks below.
    // With NumLock off, keypad Home reaches kFixed and gives 36.
    if (const int vk = Find(kKeypad, qtKey)) return vk;
    // Keypad keys with NumLock off (Home, arrows...) are the plain keys.
  }
  // The scan-code table is skipped for keypad keys, so a keypad key never takes a main-block
  // meaning from its position. For Shift+1, scan code 10 gives '1' whatever symbol the layout
  // prints.
  if (nativeScanCode != 0 && !(modifiers & Qt::KeypadModifier)) {
    if (const int vk = Find(kScanCodes, static_cast<int>(nativeScanCode))) return vk;
  }
  // Letters use Qt's key, so on an AZERTY layout the key that Qt reports as Key_A gives 'A'
  // wherever it sits.
  if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return 'A' + (qtKey - Qt::Key_A);
  if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return '0' + (qtKey - Qt::Key_0);
  // F1 gives 112, and F12 gives 112 + 11 = 123.
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return 112 + (qtKey - Qt::Key_F1);
  // Without a scan code, an unshifted "<" can only come from the extra 102nd key (226). With Shift
  // held, "<" is Shift+comma, so it gives 188.
  if (qtKey == Qt::Key_Less) return modifiers & Qt::ShiftModifier ? kVkOemComma : kVkOem102;
  if (const int vk = Find(kSymbols, qtKey)) return vk;
  if (const int vk = Find(kFixed, qtKey)) return vk;
  // This is the last resort for letters that are not Latin: scan code 38 gives 'A' on any layout.
  // It returns 0 when that scan code is not in the table either.
  if (nativeScanCode != 0) return Find(kLetterScanCodes, static_cast<int>(nativeScanCode));
  return 0;
}

// The modifier state comes from the event, and the event key's own bit is then forced on for a
// press or off for a release. For example, pressing Shift with no modifiers reported gives 0 | 1 =
// 1. Releasing Shift while Shift is still reported gives 1 & ~1 = 0.
int ShiftMaskFromQt(int qtKey, Qt::KeyboardModifiers modifiers, bool press) {
  int mask = 0;
  if (modifiers & Qt::ShiftModifier) mask |= 1;
  if (modifiers & Qt::ControlModifier) mask |= 2;
  if (modifiers & Qt::AltModifier) mask |= 4;
  int own = 0;
  if (qtKey == Qt::Key_Shift) own = 1;
  if (qtKey == Qt::Key_Control) own = 2;
  if (qtKey == Qt::Key_Alt) own = 4;
  return press ? mask | own : mask & ~own;
}

// A repeated press of a key that is still held returns the code that is stored, not the new one,
// and adds nothing. held_ therefore holds at most one entry per scan code.
int HeldKeys::Press(quint32 scanCode, int keyCode) {
  if (scanCode == 0) return keyCode;
  for (const auto& [scan, code] : held_)
    if (scan == scanCode) return code;
  held_.emplace_back(scanCode, keyCode);
  return keyCode;
}

int HeldKeys::Release(quint32 scanCode, int keyCode) {
  // A scanCode of 0 skips the loop, so the caller's keyCode comes back unchanged. A release for a
  // key that was never recorded does the same.
  for (auto it = held_.begin(); scanCode != 0 && it != held_.end(); ++it) {
    if (it->first != scanCode) continue;
    const int code = it->second;
    held_.erase(it);
    return code;
  }
  return keyCode;
}

}  // namespace primo
