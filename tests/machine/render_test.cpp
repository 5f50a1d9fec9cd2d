// What the picture shows after a known program has run, frame by frame, in
// every render mode and across mode switches, against a reference drawn
// pixel by pixel by the rules of each mode at each frame end. The pixels are
// made only when the picture is looked at, often frames later and after the
// program has gone on changing screen memory: the picture must still be the
// one of the last drawing frame end.
#include <array>
#include <random>

#include "machine_fixture.h"
#include "platform/files.h"

namespace primo {
namespace {

constexpr uint32_t kRed = 0xFF0000;  // BackColor is 0xRRGGBB

// The rules of each mode, one pixel at a time, drawn over `picture`, with
// the colours written out rather than taken from the code under test.
void ReferenceDraw(RenderMode mode, const Cpu& cpu, std::vector<uint32_t>& picture) {
  constexpr uint32_t black = 0xFF000000, white = 0xFFFFFFFF, green = 0xFF00FF00, cyan = 0xFF20FFFF;
  const auto bit = [&](int base, int row, int column) {
    return (cpu.Mem[base + row * 32 + column / 8] >> (7 - column % 8)) & 1;
  };
  switch (mode) {
    case RenderMode::VbPset:
      std::fill(picture.begin(), picture.end(), black);
      for (int y = 0; y < kScreenHeight; ++y)
        for (int x = 0; x < kScreenWidth; ++x)
          if (bit(kScreenBase, y, x)) picture[y * kPictureWidth + x] = white;
      break;
    case RenderMode::Picbits: {
      const int base = kScreenBase - ((cpu.PortIn[63] & 8) ? 8192 : 0);
      for (int y = 0; y < kPictureHeight; ++y)
        for (int x = 0; x < kPictureWidth; ++x)
          picture[y * kPictureWidth + x] = bit(base, y / 2, x / 2) ? green : black;
      break;
    }
    case RenderMode::DiBits:
      for (int y = 0; y < kScreenHeight; ++y)
        for (int x = 0; x < kScreenWidth; ++x)
          picture[(kScreenHeight - 1 - y) * kPictureWidth + x] = bit(kScreenBase, y, x) ? black : cyan;
      break;
    case RenderMode::Disable: break;
  }
}

// Frame ends as the program has them: the machine window's ReDraw, with the
// reference drawn from the same memory just before it.
class RenderHooks : public CpuHooks {
 public:
  RenderHooks(Cpu& cpu, Primo64a& machine) : cpu_(cpu), machine_(machine) {}
  void MissingOP() override { ++missing; }
  void FrameEnd() override {
    ReferenceDraw(machine_.renderMode, cpu_, reference);
    machine_.ReDraw();
  }
  bool SoundChecked() override { return machine_.SoundChecked(); }
  void ToggleBackground() override { machine_.ToggleBackground(); }
  void Message(std::string_view, std::string_view) override {}

  std::vector<uint32_t> reference = std::vector<uint32_t>(kPicturePixels, kBlack);
  int missing = 0;

 private:
  Cpu& cpu_;
  Primo64a& machine_;
};

class RenderTest : public MachineTest {
 protected:
  void SetUp() override {
    cpu.AttachHooks(&hooks);
    machine.Form_Load();
  }
  void TearDown() override { cpu.AttachHooks(nullptr); }
  void LoadProgram(const char* name) {
    ASSERT_TRUE(LoadImage(std::string(PRIMO_TEST_PROGRAM_DIR) + "/" + name, {"program", kMemSize}, cpu.Mem).ok()) << name;
  }
  // The first few differing pixels, and how many differ.
  void ExpectPicture(const std::vector<uint32_t>& want) {
    const std::vector<uint32_t>& got = machine.Picture1();
    ASSERT_EQ(got.size(), want.size());
    int bad = 0;
    for (size_t i = 0; i < got.size(); ++i) {
      if (got[i] != want[i] && ++bad <= 3)
        ADD_FAILURE() << "pixel (" << i % kPictureWidth << "," << i / kPictureWidth << ") is " << std::hex << got[i]
                      << ", want " << want[i];
    }
    EXPECT_EQ(bad, 0);
  }

  RenderHooks hooks{cpu, machine};
};

TEST_F(RenderTest, EachModeAndEachSwitchShowsTheLastDrawingFrameEnd) {
  LoadProgram("screen_sweep.bin");
  std::mt19937 random(64);
  for (int a = 0xC800; a <= 0xFFFF; ++a) cpu.Mem[a] = static_cast<uint8_t>(random());

  struct Frame {
    RenderMode mode;
    bool look;  // the picture is looked at after this frame
  };
  using enum RenderMode;
  // Looks are spread out so that some frames are never converted, and mode
  // switches happen both after a look and with a frame still unconverted.
  const Frame frames[] = {
      {Picbits, true},  {Picbits, false}, {Picbits, true},  {DiBits, true},  {DiBits, false}, {Picbits, false},
      {DiBits, true},   {Disable, true},  {Disable, false}, {VbPset, false}, {VbPset, true},  {DiBits, false},
      {Disable, true},  {Picbits, true},  {Picbits, false}, {Picbits, false}, {Picbits, true}, {VbPset, false},
      {Picbits, false}, {DiBits, false},  {DiBits, true},   {Picbits, true},  {Disable, true},
  };
  int pageFlips = 0;
  for (size_t i = 0; i < std::size(frames); ++i) {
    SCOPED_TRACE("frame " + std::to_string(i + 1));
    machine.renderMode = frames[i].mode;
    const uint8_t page = cpu.PortIn[63];
    cpu.RunFrame();
    pageFlips += cpu.PortIn[63] != page;
    // The program goes on changing the screen before anyone looks.
    for (int n = 0; n < 500; ++n) cpu.Step();
    if (frames[i].look) ExpectPicture(hooks.reference);
  }
  EXPECT_GT(pageFlips, 2) << "the run switched the Picbits screen page";
  EXPECT_EQ(hooks.missing, 0);
}

// The layers the window paints give the same picture as Picture1.
TEST_F(RenderTest, LayersComposeToThePicture) {
  LoadProgram("screen_sweep.bin");
  std::mt19937 random(30);
  for (int a = 0xC800; a <= 0xFFFF; ++a) cpu.Mem[a] = static_cast<uint8_t>(random());
  using enum RenderMode;
  for (RenderMode mode : {Picbits, DiBits, VbPset, DiBits, Picbits}) {
    SCOPED_TRACE(static_cast<int>(mode));
    machine.renderMode = mode;
    cpu.RunFrame();
    const PictureLayers layers = machine.Layers();
    ASSERT_EQ(layers.screen.size(), static_cast<size_t>(kScreenWidth * kScreenHeight));
    std::vector<uint32_t> composed(kPicturePixels, kBlack);
    if (layers.scale == 1 && !layers.backdrop.empty()) {
      ASSERT_EQ(layers.backdrop.size(), static_cast<size_t>(kPicturePixels));
      composed.assign(layers.backdrop.begin(), layers.backdrop.end());
    }
    const int s = layers.scale;
    for (int y = 0; y < kScreenHeight * s; ++y)
      for (int x = 0; x < kScreenWidth * s; ++x)
        composed[y * kPictureWidth + x] = layers.screen[(y / s) * kScreenWidth + x / s];
    ExpectPicture(composed);
  }
}

// Port 30 within one frame: the colour the whole run of toggles gives, and
// one repaint of the window at the frame end however many there were.
TEST_F(RenderTest, BackgroundAfterOddAndEvenToggleCounts) {
  LoadProgram("toggle_count.bin");
  machine.renderMode = RenderMode::Disable;  // only the background asks for repaints
  struct Case {
    int toggles;
    uint32_t colour;
  };
  const Case frames[] = {
      {0, 0x8080FF}, {3, 0}, {2, 0}, {1, kRed}, {4, kRed}, {255, 0}, {0, 0}, {254, 0}, {7, kRed},
  };
  for (const Case& c : frames) {
    SCOPED_TRACE("toggles " + std::to_string(c.toggles));
    cpu.Mem[0x8000] = static_cast<uint8_t>(c.toggles);
    host.repaints.clear();
    cpu.RunFrame();
    EXPECT_EQ(machine.BackColor, c.colour);
    EXPECT_EQ(host.repaints.size(), c.toggles == 0 ? 0u : 1u);
  }
  EXPECT_EQ(cpu.SpeakerCount, 0);
  EXPECT_EQ(hooks.missing, 0);
}

}  // namespace
}  // namespace primo
