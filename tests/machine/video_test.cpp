#include <set>
#include <utility>

#include "machine_fixture.h"

namespace primo {
namespace {

using Points = std::set<std::pair<int, int>>;

uint32_t At(Primo64a& m, int x, int y) { return m.Picture1()[static_cast<size_t>(y) * kPictureWidth + x]; }

// Every pixel of the w x h corner is `lit` at the given points and `unlit`
// elsewhere; the reported list names the first few differences.
void ExpectCorner(Primo64a& m, int w, int h, uint32_t lit, const Points& points, uint32_t unlit) {
  int bad = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint32_t want = points.count({x, y}) ? lit : unlit;
      if (At(m, x, y) != want && ++bad <= 5) {
        ADD_FAILURE() << "pixel (" << x << "," << y << ") is " << std::hex << At(m, x, y) << ", want " << want;
      }
    }
  }
  EXPECT_EQ(bad, 0);
}

// Outside the w x h corner every pixel still holds `colour`.
void ExpectOutsideCorner(Primo64a& m, int w, int h, uint32_t colour) {
  int bad = 0;
  for (int y = 0; y < kPictureHeight; ++y) {
    for (int x = 0; x < kPictureWidth; ++x) {
      if ((x >= w || y >= h) && At(m, x, y) != colour) ++bad;
    }
  }
  EXPECT_EQ(bad, 0);
}

Points Block(int x, int y) { return {{x, y}, {x + 1, y}, {x, y + 1}, {x + 1, y + 1}}; }

Points Join(std::initializer_list<Points> parts) {
  Points all;
  for (const auto& p : parts) all.insert(p.begin(), p.end());
  return all;
}

class VideoTest : public MachineTest {
 protected:
  // Makes the whole picture green (a Picbits draw of a full screen), so that
  // a pixel a later draw leaves alone shows as green. Memory is kept.
  void LightEverything() {
    std::vector<uint8_t> saved(cpu.Mem.begin() + kScreenBase, cpu.Mem.begin() + kScreenBase + kScreenBytes);
    std::fill_n(cpu.Mem.begin() + kScreenBase, kScreenBytes, 0xFF);
    machine.DrawPicbits();
    ExpectCorner(machine, kPictureWidth, kPictureHeight, kGreen, {}, kGreen);
    std::copy(saved.begin(), saved.end(), cpu.Mem.begin() + kScreenBase);
  }
};

TEST_F(VideoTest, BlankScreenInEachMode) {
  LightEverything();
  machine.DrawPset();
  ExpectCorner(machine, kPictureWidth, kPictureHeight, kWhite, {}, kBlack);

  LightEverything();
  machine.DrawPicbits();
  ExpectCorner(machine, kPictureWidth, kPictureHeight, kGreen, {}, kBlack);

  LightEverything();
  machine.DrawDiBits();
  ExpectCorner(machine, kScreenWidth, kScreenHeight, kDiBitsColour1, {}, kDiBitsColour0);
  ExpectOutsideCorner(machine, kScreenWidth, kScreenHeight, kGreen);
}

// First byte, last byte of row 0, a byte inside row 5 and the very last byte:
// the order of bits in a byte, of bytes in a row, and of rows.
class VideoPatternTest : public VideoTest {
 protected:
  void SetUp() override {
    cpu.Mem[0xE800] = 0x80;
    cpu.Mem[0xE81F] = 0x01;
    cpu.Mem[0xE800 + 5 * 32 + 3] = 0x41;
    cpu.Mem[0xFFFF] = 0x80;
  }
};

TEST_F(VideoPatternTest, VbPsetLightsWhitePixelsOneToOne) {
  LightEverything();
  machine.DrawPset();
  ExpectCorner(machine, kPictureWidth, kPictureHeight, kWhite, {{0, 0}, {255, 0}, {25, 5}, {31, 5}, {248, 191}},
               kBlack);
}

TEST_F(VideoPatternTest, PicbitsDrawsGreenTwoByTwoBlocks) {
  machine.DrawPicbits();
  ExpectCorner(machine, kPictureWidth, kPictureHeight, kGreen,
               Join({Block(0, 0), Block(510, 0), Block(50, 10), Block(62, 10), Block(496, 382)}), kBlack);
}

TEST_F(VideoPatternTest, DiBitsIsUpsideDownBlackOnCyan) {
  LightEverything();
  machine.DrawDiBits();
  ExpectCorner(machine, kScreenWidth, kScreenHeight, kDiBitsColour1, {{0, 191}, {255, 191}, {25, 186}, {31, 186}, {248, 0}},
               kDiBitsColour0);
  ExpectOutsideCorner(machine, kScreenWidth, kScreenHeight, kGreen);
  EXPECT_EQ(kDiBitsColour0, 0xFF20FFFFu);
}

TEST_F(VideoPatternTest, PicbitsClearsWhatTheLastDrawLeft) {
  machine.DrawPicbits();
  for (int a = 0xE800; a <= 0xFFFF; ++a) cpu.Mem[a] = 0;
  machine.DrawPicbits();
  ExpectCorner(machine, kPictureWidth, kPictureHeight, kGreen, {}, kBlack);
}

TEST_F(VideoTest, PortSixtyThreePageBitMovesPicbitsOnly) {
  cpu.Mem[0xC800] = 0x80;
  cpu.Mem[0xE81F] = 0x01;
  cpu.PortIn[63] = 8;
  machine.DrawPicbits();
  ExpectCorner(machine, kPictureWidth, kPictureHeight, kGreen, Block(0, 0), kBlack);
  machine.DrawDiBits();
  ExpectCorner(machine, kScreenWidth, kScreenHeight, kDiBitsColour1, {{255, 191}}, kDiBitsColour0);
  // The page bit is independent of the frame-start bit PortRead adds.
  cpu.TStates = 1000;
  machine.DrawPicbits();
  ExpectCorner(machine, kPictureWidth, kPictureHeight, kGreen, Block(0, 0), kBlack);
}

TEST_F(VideoTest, SwitchingModesKeepsTheOldImageUnlessTheModeClears) {
  cpu.Mem[0xFFFF] = 0x01;  // lights the bottom-right corner in Picbits
  machine.renderMode = RenderMode::Picbits;
  machine.ReDraw();
  ASSERT_EQ(At(machine, 511, 383), kGreen);

  machine.renderMode = RenderMode::DiBits;
  machine.ReDraw();
  EXPECT_EQ(At(machine, 511, 383), kGreen);
  EXPECT_EQ(At(machine, 255, 0), kDiBitsColour1);

  machine.renderMode = RenderMode::Disable;
  const auto before = machine.Picture1();
  const uint64_t version = machine.PictureVersion;
  machine.ReDraw();
  EXPECT_EQ(machine.Picture1(), before);
  EXPECT_EQ(machine.PictureVersion, version);

  machine.renderMode = RenderMode::VbPset;
  machine.ReDraw();
  EXPECT_GT(machine.PictureVersion, version);
  ExpectCorner(machine, kPictureWidth, kPictureHeight, kWhite, {{255, 191}}, kBlack);
}

// Text1 as the display base: the leading number, rounded half to even.
TEST_F(VideoTest, DisplayBaseText) {
  struct Case {
    const char* text;
    int base;
  };
  const Case cases[] = {
      {"59392", 59392}, {" 59392xyz", 59392}, {"+100", 100},  {"59391.5", 59392}, {"59392.5", 59392},
      {"59393.5", 59394}, {"1.5", 2},         {"2.5", 2},     {"5.9392e4", 59392}, {"abc", 0},
      {"", 0},           {"-", 0},            {"inf", 0},     {".5", 0},          {"-0.4", 0},
      {"1e-400", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    cpu.Mem.fill(0);
    cpu.Mem[c.base] = 0x80;
    machine.Text1 = c.text;
    machine.DrawPset();
    ExpectCorner(machine, kScreenWidth, 2, kWhite, {{0, 0}}, kBlack);
    machine.DrawPicbits();
    ExpectCorner(machine, 4, 4, kGreen, Block(0, 0), kBlack);
  }
}

TEST_F(VideoTest, BaseOutsideMemorySkipsTheDraw) {
  const char* outside[] = {"124929", "131071", "-1", "-0.6", "1e30", "-1e30", "99999999999999999999", "1e400"};
  LightEverything();
  const uint64_t lit = machine.PictureVersion;
  for (const char* text : outside) {
    SCOPED_TRACE(text);
    machine.Text1 = text;
    machine.DrawPset();
    machine.DrawPicbits();
    EXPECT_EQ(machine.PictureVersion, lit);
  }
  ExpectCorner(machine, kPictureWidth, kPictureHeight, 0, {}, kGreen);

  // The last base that fits draws, up to the last byte of Mem.
  cpu.Mem[kMemSize - 1] = 0x01;
  machine.Text1 = "124928";
  machine.DrawPicbits();
  ExpectCorner(machine, kPictureWidth, kPictureHeight, kGreen, Block(510, 382), kBlack);

  // The page bit can take the base below 0.
  cpu.PortIn[63] = 8;
  machine.Text1 = "8191";
  const uint64_t version = machine.PictureVersion;
  machine.DrawPicbits();
  EXPECT_EQ(machine.PictureVersion, version);
  machine.Text1 = "8192";
  machine.DrawPicbits();
  EXPECT_EQ(machine.PictureVersion, version + 1);
}

// A draw takes the screen as it is then; what memory does afterwards is the
// next draw's business.
TEST_F(VideoTest, ADrawShowsTheScreenOfItsOwnTime) {
  cpu.Mem[0xE800] = 0x80;
  machine.DrawPicbits();
  cpu.Mem[0xE800] = 0x01;
  ExpectCorner(machine, kPictureWidth, kPictureHeight, kGreen, Block(0, 0), kBlack);
  machine.DrawDiBits();
  cpu.Mem[0xE800] = 0x00;
  ExpectCorner(machine, kScreenWidth, kScreenHeight, kDiBitsColour1, {{7, 191}}, kDiBitsColour0);
}

// Draws move the version; the window is asked to repaint once per frame end
// that drew, and not at all for a frame that drew nothing.
TEST_F(VideoTest, AFrameEndThatDrawsAsksForOneRepaint) {
  machine.DrawPset();
  machine.DrawPicbits();
  machine.DrawDiBits();
  EXPECT_EQ(machine.PictureVersion, 3u);
  machine.ReDraw();
  EXPECT_EQ(machine.PictureVersion, 4u);
  EXPECT_EQ(host.repaints, std::vector<Window>{Window::Machine});
  machine.renderMode = RenderMode::Disable;
  machine.ReDraw();
  EXPECT_EQ(host.repaints, std::vector<Window>{Window::Machine});
  EXPECT_EQ(machine.PictureVersion, 4u);
}

}  // namespace
}  // namespace primo
