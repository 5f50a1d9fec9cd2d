// The host keys on the machine's key matrix: where each lands, how the
// modifiers stand in for keys outside the table, and bit 0 only.
#include <algorithm>
#include <array>

#include "machine_fixture.h"

namespace primo {
namespace {

using Latches = std::array<uint8_t, kPortCount>;

Latches With(std::initializer_list<std::pair<int, uint8_t>> entries) {
  Latches l{};
  for (auto [i, v] : entries) l[i] = v;
  return l;
}

// What the emulated program sees: bit 0 of an IN A,(p) run by the CPU.
int ReadKeyBit(Cpu& cpu, int position) {
  cpu.Mem[0x5000] = 0xDB;  // IN A,(n)
  cpu.Mem[0x5001] = static_cast<uint8_t>(position);
  cpu.PC = 0x5000;
  cpu.Step();
  return cpu.A & 1;
}

// A sample of keys from the machine's keyboard layout, each followed to its
// matrix bit: letters, digits, the space bar, Enter, the cursor keys and the
// keys at the ends of the matrix.
TEST_F(MachineTest, KeysReachTheirMatrixBitThroughAnIn) {
  struct Key {
    const char* name;
    int code;
    int position;
  };
  const Key keys[] = {
      {"Y", 89, 0},      {"Up", 38, 1},     {"A", 65, 14},   {"1", 49, 13},      {"Space", 32, 25},
      {"Z", 90, 34},     {"0", 48, 37},     {"Left", 37, 39}, {"M", 77, 44},      {"P", 80, 50},
      {"Enter", 13, 55}, {"Backspace", 8, 57}, {"End", 35, 63}, {"-", 189, 17},     {".", 190, 53},
      {"]", 221, 54},    {"\\", 220, 56},
  };
  for (const Key& k : keys) {
    SCOPED_TRACE(k.name);
    machine.Picture1_KeyDown(k.code, 0);
    EXPECT_EQ(ReadKeyBit(cpu, k.position), 1);
    for (int other : {k.position - 1, k.position + 1}) {
      if (other >= 0 && other < 64) {
        EXPECT_EQ(ReadKeyBit(cpu, other), 0) << "position " << other;
      }
    }
    machine.Picture1_KeyUp(k.code, 0);
    EXPECT_EQ(ReadKeyBit(cpu, k.position), 0);
  }
}

// Over every host code: a table key presses exactly one position whatever
// the modifiers and releases it again; 58 keys reach 58 positions, none
// shared (a shared one could not type two characters), and the matrix
// positions without a key (and the modifier positions 3 and 7) are reached
// by none.
TEST_F(MachineTest, EveryKeyPressesOnePositionAndTheLayoutHasItsGaps) {
  std::array<int, 64> keysAt{};
  int keys = 0;
  for (int code = 0; code < 256; ++code) {
    SCOPED_TRACE(code);
    cpu.PortIn.fill(0);
    machine.Picture1_KeyDown(code, 0);
    const Latches pressed = cpu.PortIn;
    const int position = KeyPosition(code);
    if (position < 0) {
      EXPECT_EQ(pressed, Latches{});
      continue;
    }
    ++keys;
    ++keysAt.at(position);
    EXPECT_EQ(pressed, With({{position, 1}}));
    for (int shift : {kShiftMask, kCtrlMask, kShiftMask | kCtrlMask | kAltMask}) {
      cpu.PortIn.fill(0);
      machine.Picture1_KeyDown(code, shift);
      machine.Picture1_KeyDown(code, shift);  // auto-repeat
      EXPECT_EQ(cpu.PortIn, pressed);
    }
    machine.Picture1_KeyUp(code, 0);
    EXPECT_EQ(cpu.PortIn, Latches{});
  }
  EXPECT_EQ(keys, 58);
  EXPECT_EQ(KeyPosition(100000), -1);
  EXPECT_EQ(KeyPosition(-1), -1);
  for (int position : {3, 5, 7, 48, 59, 61}) EXPECT_EQ(keysAt[position], 0) << position;
  EXPECT_EQ(std::count(keysAt.begin(), keysAt.end(), 1), 64 - 6);
}

TEST_F(MachineTest, KeysTouchBitZeroOnly) {
  cpu.PortIn[14] = 0x28;
  machine.Picture1_KeyDown(65, 0);
  EXPECT_EQ(cpu.PortIn[14], 0x29);
  EXPECT_EQ(cpu.PortRead(14) & 1, 1);
  machine.Picture1_KeyUp(65, 0);
  EXPECT_EQ(cpu.PortIn[14], 0x28);
  EXPECT_EQ(cpu.PortRead(14) & 1, 0);
}

// Keys outside the table: Shift held means position 3, else Ctrl held 7.
TEST_F(MachineTest, ModifierRules) {
  constexpr int kShiftKey = 16, kCtrlKey = 17, kAltKey = 18, kF1 = 112;
  struct Case {
    const char* what;
    bool down;
    int code;
    int shift;
    Latches before;
    Latches after;
  };
  const Latches both = With({{3, 1}, {7, 1}});
  const Case cases[] = {
      {"Shift pressed", true, kShiftKey, 1, {}, With({{3, 1}})},
      {"Ctrl pressed", true, kCtrlKey, 2, {}, With({{7, 1}})},
      {"Ctrl pressed with Shift held", true, kCtrlKey, 3, {}, With({{3, 1}})},
      {"F1 pressed alone", true, kF1, 0, {}, {}},
      {"Alt pressed", true, kAltKey, 4, {}, {}},
      {"out-of-range code with Shift", true, -5, 1, {}, With({{3, 1}})},
      {"Shift released", false, kShiftKey, 0, both, With({{7, 1}})},
      {"F1 released alone", false, kF1, 0, both, With({{7, 1}})},
      {"Ctrl released alone", false, kCtrlKey, 0, both, With({{7, 1}})},
      {"F1 released, Shift and Ctrl held", false, kF1, 3, both, With({{3, 1}})},
      {"F1 released, Shift held", false, kF1, 1, both, both},
      {"out-of-range code released", false, 1000, 0, both, With({{7, 1}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    cpu.PortIn = c.before;
    if (c.down) {
      machine.Picture1_KeyDown(c.code, c.shift);
    } else {
      machine.Picture1_KeyUp(c.code, c.shift);
    }
    EXPECT_EQ(cpu.PortIn, c.after);
  }
}

// Keys that shared a position typed each other's character ("." moved the
// cursor left); now no two keys press the same position.
TEST_F(MachineTest, ReleaseKeysLetsGoOfEveryPositionAndBitZeroOnly) {
  for (int p = 0; p < kPortCount; ++p) cpu.PortIn[p] = static_cast<uint8_t>(p < kKeyPositions ? 0x21 : 0x01);
  machine.Picture1_KeyDown(17, kCtrlMask);  // Ctrl: its own release never lets go of position 7
  machine.ReleaseKeys();
  for (int p = 0; p < kPortCount; ++p) {
    SCOPED_TRACE(p);
    EXPECT_EQ(cpu.PortIn[p], p < kKeyPositions ? 0x20 : 0x01);
  }
}

}  // namespace
}  // namespace primo
