// The firmware run as the machine runs it: power-on state, frames of 75000
// T-states, keys held through PortIn, NMIs between (and inside) frames.
// Screen text is read back by matching cells against the ROM's own font.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>

#include "machine/primo64a.h"
#include "platform/recording_host.h"
#include "rom_fixture.h"

namespace primo::romtest {
namespace {

// Key positions are indices into cpu.PortIn; bit 0 of an entry set means the key is held, as Press
// does it.
constexpr int kShift = 3;
constexpr int kA = 14, kB = 26, kQ = 12, kX = 10, kZ = 34;
constexpr int k1 = 13, k2 = 11, k3 = 9;
constexpr int kSpace = 25, kSlash = 35, kEnter = 55, kBackspace = 57, kEnd = 63;
constexpr int kUp = 1, kLeft = 39, kRight = 51;
// What CharAt gives when no glyph of the font matches, so an unreadable cell shows in a compared
// string instead of passing as a space.
constexpr char kUnknown = '\x01';

using Glyph = std::array<uint8_t, 8>;

class FirmwareTest : public testing::Test {
 protected:
  // The raw file bytes are kept for FontGlyph, and every symbol the tests look up must be present
  // before the image goes into memory.
  void SetUp() override {
    rom_ = ReadFile(kFirmwarePath);
    ASSERT_FALSE(rom_.empty()) << "no firmware image at " << kFirmwarePath;
    symbols_ = ReadSymbols(kFirmwareSymbols);
    for (const char* name : {"font", "font_end", "cursor", "cursor_on", "frames", "RULE_LINE"})
      ASSERT_TRUE(symbols_.count(name)) << name << " missing from " << kFirmwareSymbols;
    ASSERT_TRUE(LoadImage(kFirmwarePath, kRomImage, cpu.Mem).ok());
  }

  // at() throws on an unknown name; SetUp has already asserted the six names the tests use.
  int Symbol(const std::string& name) const { return symbols_.at(name); }

  void Frames(int n) {
    for (int i = 0; i < n; ++i) cpu.RunFrame();
  }

  // Holds a key position (and Shift) for a few frames, then lets go.
  void Press(int position, bool shift = false, int held = 3) {
    // Only bit 0 is set and later cleared with 0xFE, so other bits of the entry stay as they were;
    // the two frames after release let the firmware see the key go up before the next press.
    cpu.PortIn[position] |= 1;
    if (shift) cpu.PortIn[kShift] |= 1;
    Frames(held);
    cpu.PortIn[position] &= 0xFE;
    cpu.PortIn[kShift] &= 0xFE;
    Frames(2);
  }

  Glyph FontGlyph(int code) const {
    Glyph glyph{};
    // The font starts at code 0x20 with 8 bytes per glyph, read from the file at the symbol's
    // value as offset: 'A' (0x41) is at font + 0x108.
    const size_t at = static_cast<size_t>(Symbol("font") + (code - 0x20) * 8);
    for (size_t k = 0; k < 8; ++k) glyph[k] = rom_.at(at + k);
    return glyph;
  }

  // The cell as drawn, with the cursor's inversion taken back out.
  Glyph Cell(int row, int col) const {
    // A text row covers 256 bytes, eight pixel lines of 32 bytes, and pixel line k of a cell is 32
    // * k further on: row 4, column 2 starts at kScreen + 1026, then 1058, 1090 and so on.
    const int address = kScreen + row * 256 + col;
    // The cursor shows as the cell inverted only while cursor_on is nonzero and the cursor word
    // points at this cell; the XOR with 0xFF undoes that.
    const bool underCursor = cpu.ReadMem(Symbol("cursor_on")) != 0 && Word(cpu, Symbol("cursor")) == address;
    Glyph cell{};
    for (int k = 0; k < 8; ++k) cell[k] = static_cast<uint8_t>(cpu.ReadMem(address + 32 * k) ^ (underCursor ? 0xFF : 0));
    return cell;
  }

  // inverse reads cells drawn white on black, such as the title bar, by inverting them back before
  // matching.
  char CharAt(int row, int col, bool inverse = false) const {
    Glyph cell = Cell(row, col);
    if (inverse)
      for (auto& line : cell) line ^= 0xFF;
    // Only the printable codes 0x20 to 0x7E are searched, so the solid 0x7F block never matches.
    for (int code = 0x20; code < 0x7F; ++code)
      if (FontGlyph(code) == cell) return static_cast<char>(code);
    return kUnknown;
  }

  std::string Text(int row, int col, int count, bool inverse = false) const {
    std::string text;
    for (int c = col; c < col + count; ++c) text += CharAt(row, c, inverse);
    return text;
  }

  // A terminal row without its trailing blanks.
  std::string Row(int row) const {
    std::string text = Text(row, 0, 32);
    // On an all-blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole text
    // is erased and the row reads "".
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }

  // The frame counter is four hex digits in the inverted title bar at columns 27 to 30; stoi
  // throws if a cell there is unreadable.
  int FrameCounterShown() const { return std::stoi(Text(0, 27, 4, true), nullptr, 16); }

  // owner_ is declared before cpu so the Cpu exists when the reference is bound; the Cpu itself
  // lives on the heap.
  std::unique_ptr<Cpu> owner_ = std::make_unique<Cpu>();
  Cpu& cpu = *owner_;
  std::vector<uint8_t> rom_;
  std::map<std::string, int> symbols_;
};

TEST_F(FirmwareTest, StartUpScreenIsDrawnInTheRomFont) {
  Frames(50);
  // The title bar is inverted, so it is read with inverse set.
  EXPECT_EQ(Text(0, 0, 27, true), " PRIMO A64                 ");
  EXPECT_EQ(Row(1), "64K RAM  FIRMWARE 1.0");
  for (int col = 0; col < 32; ++col) EXPECT_EQ(cpu.ReadMem(Symbol("RULE_LINE") + col), 0xFF) << col;
  EXPECT_EQ(Row(3), "READY");
  EXPECT_EQ(Row(4), ">");
  // After the "> " prompt the cursor sits at column 2 of row 4.
  EXPECT_EQ(Word(cpu, Symbol("cursor")), kScreen + 4 * 256 + 2);
  for (int row = 5; row < 24; ++row) EXPECT_EQ(Row(row), "") << row;
  EXPECT_EQ(cpu.Detached().missingReports, 0);
}

TEST_F(FirmwareTest, FontSitsAtItsFixedAddressWithDistinctGlyphs) {
  EXPECT_EQ(Symbol("font"), 0x0100);
  // 96 glyphs of 8 bytes cover codes 0x20 to 0x7F.
  EXPECT_EQ(Symbol("font_end") - Symbol("font"), 96 * 8);
  std::set<Glyph> seen;
  for (int code = 0x20; code < 0x80; ++code) EXPECT_TRUE(seen.insert(FontGlyph(code)).second) << code;
  EXPECT_EQ(FontGlyph(' '), Glyph{});
  EXPECT_EQ(FontGlyph(0x7F), Glyph({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
}

// The counter is paced by the frame-start bit: one step per frame, neither
// racing ahead nor missing frames.
TEST_F(FirmwareTest, FrameCounterAdvancesOncePerFrame) {
  Frames(20);
  const int before = FrameCounterShown();
  Frames(37);
  EXPECT_EQ(FrameCounterShown(), before + 37);
  EXPECT_EQ(Word(cpu, Symbol("frames")), before + 37);
}

TEST_F(FirmwareTest, CursorBlinks) {
  Frames(10);
  const int cell = Word(cpu, Symbol("cursor"));
  std::set<int> shown;
  for (int i = 0; i < 40; ++i) {
    Frames(1);
    shown.insert(cpu.ReadMem(cell));
  }
  // Over 40 frames the cursor cell's top line takes exactly the two values blank and inverted, and
  // no other.
  EXPECT_EQ(shown, (std::set<int>{0x00, 0xFF}));
}

struct Key {
  int position;
  bool shift = false;
};

struct TypingCase {
  const char* name;
  std::vector<Key> keys;
  int row;
  const char* expected;
};

class FirmwareTypingTest : public FirmwareTest, public testing::WithParamInterface<TypingCase> {};

TEST_P(FirmwareTypingTest, KeysActOnTheTerminal) {
  Frames(10);
  // Each key is held for Press's default three frames.
  for (const Key& key : GetParam().keys) Press(key.position, key.shift);
  EXPECT_EQ(Row(GetParam().row), GetParam().expected);
  EXPECT_EQ(cpu.Detached().missingReports, 0);
}

// Each case's name becomes the test name. UpMovesOntoTheLineAbove moves the cursor from row 4,
// column 2 to row 3, column 2, so B overwrites the A of READY and the row reads REBDY; after End
// the terminal is cleared and the prompt is back on row 3.
INSTANTIATE_TEST_SUITE_P(
    Keys, FirmwareTypingTest,
    testing::Values(TypingCase{"Capitals", {{kA}, {kB}}, 4, "> AB"},
                    TypingCase{"DigitsAndSpace", {{k1}, {kSpace}, {k2}}, 4, "> 1 2"},
                    TypingCase{"ShiftGivesSmallLettersAndSymbols",
                               {{kA, true}, {k1, true}, {k3, true}, {kSlash, true}},
                               4,
                               "> a!#?"},
                    TypingCase{"BackspaceErases", {{kA}, {kB}, {kBackspace}}, 4, "> A"},
                    TypingCase{"LeftThenTypingOverwrites", {{kA}, {kB}, {kLeft}, {kZ}}, 4, "> AZ"},
                    TypingCase{"RightMovesPastACell", {{kA}, {kRight}, {kB}}, 4, "> A B"},
                    TypingCase{"UpMovesOntoTheLineAbove", {{kUp}, {kB}}, 3, "REBDY"},
                    TypingCase{"EnterOpensANewPrompt", {{kA}, {kEnter}, {kB}}, 5, "> B"},
                    TypingCase{"EndClearsTheTerminal", {{kA}, {kEnd}}, 3, ">"}),
    [](const testing::TestParamInfo<TypingCase>& info) { return std::string(info.param.name); });

// What each US key cap says, plain and with Shift, by virtual-key code.
struct UsKey {
  int keyCode;
  char plain;
  char shifted;
};
constexpr UsKey kUsKeys[] = {
    {'1', '1', '!'}, {'2', '2', '@'}, {'3', '3', '#'}, {'4', '4', '$'}, {'5', '5', '%'}, {'6', '6', '^'},
    {'7', '7', '&'}, {'8', '8', '*'}, {'9', '9', '('}, {'0', '0', ')'}, {189, '-', '_'}, {187, '=', '+'},
    {219, '[', '{'}, {221, ']', '}'}, {220, '\\', '|'}, {186, ';', ':'}, {222, '\'', '"'}, {188, ',', '<'},
    {190, '.', '>'}, {191, '/', '?'}, {192, '`', '~'}, {32, ' ', ' '},
};

// Lets a Primo64a be built over the fixture's Cpu with no monitor window; both hooks do nothing.
class NoMonitor : public MonitorLink {
  void ResetMachine() override {}
  void RefreshAfterLoad() override {}
};

// Every US key the machine has, typed through the machine window's key
// handlers with and without Shift, shows its own character on the screen:
// the firmware's character table agrees with the host key table.
TEST_F(FirmwareTest, EveryUsKeyTypesItsOwnCharacter) {
  RecordingHost host;
  NoMonitor monitor;
  Primo64a machine(cpu, host, monitor);
  // The host key code of Shift, sent before and released after the key itself.
  constexpr int kShiftKey = 16;
  std::vector<UsKey> keys(std::begin(kUsKeys), std::end(kUsKeys));
  // Letters type capitals plain and small letters with Shift, the firmware's way round, as
  // ShiftGivesSmallLettersAndSymbols also shows.
  for (int letter = 'A'; letter <= 'Z'; ++letter)
    keys.push_back({letter, static_cast<char>(letter), static_cast<char>(letter - 'A' + 'a')});

  Frames(10);
  for (const UsKey& key : keys) {
    ASSERT_GE(KeyPosition(key.keyCode), 0) << key.keyCode;
    for (const bool shift : {false, true}) {
      SCOPED_TRACE(testing::Message() << "key " << key.keyCode << (shift ? " with Shift" : ""));
      // The terminal is cleared once the cursor reaches row 22, so no character is typed into a
      // line that a scroll would then move.
      if (Word(cpu, Symbol("cursor")) >= kScreen + 22 * 256) {
        Press(kEnd);  // a fresh terminal before the bottom line
      }
      const int cell = Word(cpu, Symbol("cursor")) - kScreen;
      // The same modifier mask goes with the key's down and up; only Shift's own release is sent
      // with 0.
      const int mask = shift ? kShiftMask : 0;
      if (shift) machine.Picture1_KeyDown(kShiftKey, mask);
      machine.Picture1_KeyDown(key.keyCode, mask);
      Frames(3);
      machine.Picture1_KeyUp(key.keyCode, mask);
      if (shift) machine.Picture1_KeyUp(kShiftKey, 0);
      Frames(2);
      EXPECT_EQ(CharAt(cell / 256, cell % 256), shift ? key.shifted : key.plain);
      // Column 31 wraps to column 0 of the next row: cell 0x41F (row 4, column 31) is followed by
      // 0x500.
      const int next = cell % 256 == 31 ? cell + 256 - 31 : cell + 1;  // a full line wraps
      EXPECT_EQ(Word(cpu, Symbol("cursor")) - kScreen, next);
    }
  }
  // After every key up, no key position may still read as held.
  for (int position = 0; position < kKeyPositions; ++position) EXPECT_EQ(cpu.PortIn[position] & 1, 0) << position;
  EXPECT_EQ(cpu.Detached().missingReports, 0);
}

TEST_F(FirmwareTest, FullLineWrapsToTheNext) {
  Frames(10);
  // From column 2, thirty X fit on row 4 and the last two wrap onto row 5.
  for (int i = 0; i < 32; ++i) Press(kX);
  EXPECT_EQ(Row(4), "> " + std::string(30, 'X'));
  EXPECT_EQ(Row(5), "XX");
}

// A held key acts once at once, then repeats slowly: 1 + (100 - 30) / 5 for
// a hundred frames, give or take the frame the scan first sees it.
TEST_F(FirmwareTest, HeldKeyRepeatsWithoutFlooding) {
  Frames(10);
  // Ten frames held is still too short to repeat, so exactly one A appears.
  Press(kA, false, 10);
  EXPECT_EQ(Row(4), "> A");
  Press(kQ, false, 100);
  // substr(3) skips "> A", so what is left is only the Q typed by the hundred-frame hold.
  const std::string typed = Row(4).substr(3);
  EXPECT_EQ(typed.find_first_not_of('Q'), std::string::npos) << typed;
  // 1 + 70 / 5 = 15 expected; the bounds allow for the frame on which the scan first sees the key.
  EXPECT_GE(typed.size(), 13u);
  EXPECT_LE(typed.size(), 16u);
}

TEST_F(FirmwareTest, BottomLineScrollsTheTerminalButNotTheHeader) {
  Frames(10);
  Press(kX);
  // Twenty Enters push the prompt past row 23, so the terminal scrolls while rows 0 and 1 stay
  // put.
  for (int i = 0; i < 20; ++i) Press(kEnter);
  EXPECT_EQ(Row(3), "> X");  // READY has scrolled off
  for (int row = 4; row < 24; ++row) EXPECT_EQ(Row(row), ">") << row;
  EXPECT_EQ(Text(0, 0, 10, true), " PRIMO A64");
  EXPECT_EQ(Row(1), "64K RAM  FIRMWARE 1.0");
  // Once at the bottom the new prompt stays on row 23 and the lines above move up.
  EXPECT_EQ(Word(cpu, Symbol("cursor")), kScreen + 23 * 256 + 2);
  Press(kB);
  EXPECT_EQ(Row(23), "> B");
  EXPECT_EQ(cpu.Detached().missingReports, 0);
}

TEST_F(FirmwareTest, EachKeyClicksTheSpeaker) {
  Frames(10);
  const int quiet = cpu.SpeakerCount;
  Frames(20);
  EXPECT_EQ(cpu.SpeakerCount, quiet);
  Press(kA);
  // One key stroke gives four speaker toggles; twenty quiet frames give none.
  EXPECT_EQ(cpu.SpeakerCount, quiet + 4);
  Press(kShift);  // Shift alone is no key stroke
  EXPECT_EQ(cpu.SpeakerCount, quiet + 4);
  EXPECT_EQ(cpu.Detached().backgroundToggles, 0);
}

TEST_F(FirmwareTest, NmiMarksTheTitleBarAndTypingGoesOn) {
  Frames(20);
  // Columns 14 to 19 of the title bar are blank before any NMI; afterwards the mark is read
  // without inverse and the count is shown in hex.
  EXPECT_EQ(Text(0, 14, 6, true), "      ");
  cpu.Nmi();
  Frames(2);
  EXPECT_EQ(Text(0, 14, 6), "NMI 01");
  const int counter = FrameCounterShown();
  Frames(5);
  EXPECT_EQ(FrameCounterShown(), counter + 5);
  Press(kA);
  EXPECT_EQ(Row(4), "> A");
  cpu.Nmi();
  Frames(2);
  EXPECT_EQ(Text(0, 14, 6), "NMI 02");
  EXPECT_EQ(cpu.Detached().missingReports, 0);
}

// NMIs landing anywhere (mid-drawing, mid-scan, mid-scroll) leave the
// program's own state and screen intact.
TEST_F(FirmwareTest, NmiInsideAnyRoutineIsHarmless) {
  Frames(10);
  int taken = 0;
  for (int i = 0; i < 60; ++i) {
    cpu.PortIn[i % 3 == 0 ? kEnter : kB] |= 1;
    // Each round runs 211 more instructions before the NMI than the round before, so the NMIs land
    // at different points of the work; every third round holds Enter, the others B.
    for (int n = 0; n < 211 * (i + 1); ++n) cpu.Step();
    cpu.Nmi();
    ++taken;
    cpu.RunFrame();
    cpu.PortIn[kEnter] &= 0xFE;
    cpu.PortIn[kB] &= 0xFE;
    cpu.RunFrame();
  }
  Frames(2);
  char expected[8];
  // The count is printed as two hex digits: 60 NMIs show as "NMI 3C".
  std::snprintf(expected, sizeof expected, "NMI %02X", taken);
  EXPECT_EQ(Text(0, 14, 6), expected);
  EXPECT_EQ(Text(0, 0, 10, true), " PRIMO A64");
  Press(kEnter);
  Press(kZ);
  // After so many Enters the terminal has scrolled, so the new prompt is on the bottom row.
  EXPECT_EQ(Row(23), "> Z");
  EXPECT_EQ(cpu.Detached().missingReports, 0);
}

}  // namespace
}  // namespace primo::romtest
