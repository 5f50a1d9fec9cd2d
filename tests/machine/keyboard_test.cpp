#include <set>

#include "machine_fixture.h"

namespace primo {
namespace {

struct Key {
  int code;
  int position;
};

// The machine's key table, written out again from the keyboard's layout.
const Key kKeys[] = {
    {89, 0},   {38, 1},   {83, 2},   {69, 4},   {87, 6},   {68, 8},   {51, 9},   {88, 10},  {50, 11},  {81, 12},
    {49, 13},  {65, 14},  {40, 15},  {67, 16},  {189, 17}, {70, 18},  {187, 19}, {82, 20},  {219, 21}, {84, 22},
    {55, 23},  {72, 24},  {32, 25},  {66, 26},  {54, 27},  {71, 28},  {53, 29},  {86, 30},  {52, 31},  {78, 32},
    {56, 33},  {90, 34},  {191, 35}, {85, 36},  {48, 37},  {74, 38},  {37, 39},  {76, 40},  {226, 41}, {75, 42},
    {110, 43}, {77, 44},  {57, 45},  {73, 46},  {188, 47}, {106, 49}, {80, 50},  {39, 51},  {79, 52},  {190, 53},
    {221, 54}, {13, 55},  {220, 56}, {8, 57},   {186, 58}, {222, 60}, {192, 62}, {35, 63},
};

using Latches = std::array<uint8_t, kPortCount>;

Latches With(std::initializer_list<std::pair<int, uint8_t>> entries) {
  Latches l{};
  for (auto [i, v] : entries) l[i] = v;
  return l;
}

TEST_F(MachineTest, EveryTableKeyPressesAndReleasesItsPositionOnly) {
  for (const Key& k : kKeys) {
    SCOPED_TRACE(k.code);
    EXPECT_EQ(KeyPosition(k.code), k.position);
    for (int shift : {0, kShiftMask, kCtrlMask, kShiftMask | kCtrlMask | kAltMask}) {
      cpu.PortIn.fill(0);
      machine.Picture1_KeyDown(k.code, shift);
      EXPECT_EQ(cpu.PortIn, With({{k.position, 1}}));
      machine.Picture1_KeyDown(k.code, shift);  // auto-repeat
      EXPECT_EQ(cpu.PortIn, With({{k.position, 1}}));
      machine.Picture1_KeyUp(k.code, shift);
      EXPECT_EQ(cpu.PortIn, Latches{});
    }
  }
}

TEST_F(MachineTest, OnlyTheTableKeysHaveAPosition) {
  int mapped = 0;
  for (int code = -1; code <= 256; ++code) {
    if (KeyPosition(code) >= 0) ++mapped;
  }
  EXPECT_EQ(mapped, 58);
  EXPECT_EQ(KeyPosition(100000), -1);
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
TEST_F(MachineTest, NoTwoKeysShareAPosition) {
  std::set<int> positions;
  for (const Key& k : kKeys) EXPECT_TRUE(positions.insert(k.position).second) << k.code;
}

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
