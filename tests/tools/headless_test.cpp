// primo64a-headless as a user runs it: options, exit codes, its output
// files, and a trace it writes that the monitor's check then accepts.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <png.h>

#include "monitor/mnemonics.h"
#include "monitor/trace_oracle.h"
#include "monitor/trace_step.h"
#include "program/emulator.h"
#include "platform/recording_host.h"
#include "support/scratch_dir.h"
#include "tools/runner.h"

namespace primo {
namespace {

namespace fs = std::filesystem;

// Reads a whole file into bytes; a file that cannot be opened gives an empty vector.
std::vector<uint8_t> ReadFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

class HeadlessTest : public testing::Test {
 protected:
  std::string In(const std::string& name) const { return (dir_ / name).string(); }

  ScratchDir scratch_;
  // Must stay declared after scratch_, because members initialise in declaration order and dir_
  // reads scratch_.path().
  const fs::path dir_ = scratch_.path();
  const std::string rom_ = std::string("--rom ") + PRIMO_FIRMWARE;
};

TEST_F(HeadlessTest, HelpNamesEveryOption) {
  const Result r = RunRunner("--help");
  EXPECT_EQ(r.status, 0);
  for (const char* option : {"--rom", "--obj", "--frames", "--instructions", "--dump", "--png", "--save-pss",
                             "--trace", "--verify-trace", "--context", "--ignore", "--render", "--help"})
    EXPECT_NE(r.out.find(option), std::string::npos) << option;
}

TEST_F(HeadlessTest, BadInputIsNamedWithStatus2) {
  struct Case {
    std::string arguments;
    std::string named;
  };
  // Each case names the offending value or file. "--dump" alone lacks its value, and a dump into a
  // missing directory fails after a one-frame run, still with status 2.
  const Case cases[] = {
      {"--rom " + In("nope.rom"), "nope.rom"},
      {rom_ + " --obj " + In("nope.obj"), "nope.obj"},
      {rom_ + " --frames ten", "ten"},
      {rom_ + " --instructions -3", "-3"},
      {rom_ + " --render Fancy", "Fancy"},
      {rom_ + " --bogus", "--bogus"},
      {rom_ + " --dump", "--dump"},
      {rom_ + " --frames 1 --dump " + In("no/such/dir/mem.bin"), "mem.bin"},
  };
  for (const Case& c : cases) {
    const Result r = RunRunner(c.arguments);
    EXPECT_EQ(r.status, 2) << c.arguments;
    EXPECT_NE(r.out.find(c.named), std::string::npos) << c.arguments << "\n" << r.out;
  }
}

TEST_F(HeadlessTest, PrintsTheFinalStateAndWritesItsFiles) {
  const Result r = RunRunner(rom_ + " --frames 50 --dump " + In("mem.bin") + " --png " + In("screen.png") +
                       " --save-pss " + In("run.pss"));
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("No.     PC   Instruction"), std::string::npos);
  EXPECT_NE(r.out.find("Frames=50"), std::string::npos) << r.out;
  // The T counter reads 0 because 50 whole frames end exactly on a frame boundary.
  EXPECT_NE(r.out.find(" T=0 "), std::string::npos) << "a run of whole frames ends on a frame boundary";

  const auto dump = ReadFile(dir_ / "mem.bin");
  // The dump is the whole address space, so its size is kMemSize, and its first bytes equal the
  // firmware image.
  ASSERT_EQ(dump.size(), static_cast<size_t>(kMemSize));
  const auto rom = ReadFile(PRIMO_FIRMWARE);
  ASSERT_FALSE(rom.empty());
  EXPECT_TRUE(std::equal(rom.begin(), rom.end(), dump.begin())) << "the ROM is at address 0";
  EXPECT_TRUE(std::any_of(dump.begin() + kScreenBase, dump.begin() + kScreenBase + kScreenBytes,
                          [](uint8_t b) { return b != 0; }))
      << "the firmware has drawn its screen";

  // The picture shows the screen memory: every lit pixel a green 2 x 2 block.
  png_image image{};
  // The libpng simplified API requires version to be set before begin_read fills in width, height
  // and format.
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, In("screen.png").c_str())) << image.message;
  ASSERT_EQ(image.width, static_cast<uint32_t>(kPictureWidth));
  ASSERT_EQ(image.height, static_cast<uint32_t>(kPictureHeight));
  // Asking for RGB makes PNG_IMAGE_SIZE give 3 bytes per pixel, which is what the indexing below
  // assumes.
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) << image.message;
  int wrong = 0;
  for (int n = 0; n < kScreenBytes; ++n) {
    for (int bit = 0; bit < 8; ++bit) {
      const bool lit = (dump[kScreenBase + n] >> (7 - bit)) & 1;
      // Screen memory has 32 bytes per row with the high bit leftmost, and each pixel is doubled
      // both ways. For example, byte n=33, bit 0 maps to x = 2*(8*1+0) = 16 and y = 2*(33/32) = 2,
      // so it covers pixels 16-17 on rows 2-3.
      const int x = 2 * (8 * (n % 32) + bit), y = 2 * (n / 32);
      for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
          const uint8_t* p = &rgb[3 * ((y + dy) * kPictureWidth + x + dx)];
          // A lit pixel must be pure green (0,255,0) and an unlit one black; every other colour
          // counts as wrong.
          wrong += p[0] != 0 || p[1] != (lit ? 255 : 0) || p[2] != 0;
        }
    }
  }
  EXPECT_EQ(wrong, 0) << "pixels that differ from screen memory";
  EXPECT_EQ(ReadFile(dir_ / "run.pss").size(), static_cast<size_t>(kPssFileSize));
}

// The PNG is the Picbits picture of memory at the end of the run, whichever
// mode drew (or did not draw) the frames before it.
TEST_F(HeadlessTest, PngIsTheSameWhateverModeRendered) {
  std::vector<uint8_t> first;
  // The first mode's PNG becomes the reference, and every later mode must produce identical bytes.
  for (const char* mode : {"Picbits", "Disable", "DiBits", "VbPset"}) {
    SCOPED_TRACE(mode);
    const std::string png = In(std::string(mode) + ".png");
    ASSERT_EQ(RunRunner(rom_ + " --frames 40 --render " + mode + " --png " + png).status, 0);
    const auto bytes = ReadFile(png);
    ASSERT_FALSE(bytes.empty());
    if (first.empty()) first = bytes;
    EXPECT_EQ(bytes, first);
  }
}

// A trace written by the runner is what the monitor's check reads: running
// the same ROM with "Verify Log file" ticked matches every line.
TEST_F(HeadlessTest, TraceIsAcceptedByTheMonitorCheck) {
  ASSERT_EQ(RunRunner(rom_ + " --frames 3 --trace " + In("trace.log")).status, 0);
  std::ifstream trace(dir_ / "trace.log", std::ios::binary);
  std::string first;
  ASSERT_TRUE(std::getline(trace, first));
  // The instruction number 1 is left-aligned in 7 columns, followed by PC 0000 and a space.
  EXPECT_EQ(first.substr(0, 12), "1      0000 ");
  // getline stops at the LF, so the CR stays in the string.
  EXPECT_EQ(first.size(), kTraceLineLength + 1) << "105 columns and the CR of CR LF";

  RecordingHost host;
  auto emulator = std::make_unique<Emulator>(host);
  // Drives the monitor as the window would: Text4 names the ROM, and ticking Check1 with its click
  // handler turns on verifying against a log.
  emulator->monitor().Text4 = PRIMO_FIRMWARE;
  emulator->Start();
  emulator->monitor().Check1 = true;
  emulator->monitor().Check1_Click();
  int frames = 0;
  // Quits the emulation on the second call to onDoEvents.
  host.onDoEvents = [&] {
    if (++frames == 2) host.quit = true;
  };
  emulator->monitor().EmuCore();

  // More than 1000 instructions ran, so many trace lines were compared.
  EXPECT_GT(emulator->cpu().InstrCount, 1000);
  // Any message box the host recorded is reported as a failure with its title and text.
  for (const auto& box : host.boxes) ADD_FAILURE() << box.title << ": " << box.text;
  EXPECT_EQ(emulator->monitor().textLOG1, emulator->monitor().textLOG) << "the last line matched";
}

// The trace file holds, byte for byte, the lines the first writer built field
// by field from the same run.
TEST_F(HeadlessTest, TraceLinesAreTheFieldByFieldLines) {
  ASSERT_EQ(RunRunner(rom_ + " --frames 2 --trace " + In("trace.log")).status, 0);
  const auto written = ReadFile(dir_ / "trace.log");

  RecordingHost host;
  auto emulator = std::make_unique<Emulator>(host);
  emulator->monitor().Text4 = PRIMO_FIRMWARE;
  emulator->Start();
  Cpu& cpu = emulator->cpu();
  const std::string& list = EmbeddedMnemonicList();
  std::string expected;
  for (int frames = 0; frames < 2;) {
    // Step returns the frames it completed, which ends the loop after two. InstrCount is raised
    // before the line is built because trace numbering starts at 1.
    frames += cpu.Step();
    cpu.InstrCount += 1;
    expected += oracle::TraceLine(cpu, MnemonicText(list, InstructionGroup(cpu), cpu.Opcode)) + "\r\n";
  }
  // Each line is 105 characters plus CR LF, which is 107 bytes, so this demands more than 10000
  // instructions.
  ASSERT_GT(expected.size(), 10000u * 107);
  ASSERT_EQ(written.size(), expected.size());
  EXPECT_TRUE(std::equal(written.begin(), written.end(), expected.begin()));
}

// "Simulation -> Record Trace..." in the window writes, byte for byte, the
// runner's trace of the same instructions.
TEST_F(HeadlessTest, RecordTraceInTheWindowWritesTheRunnersTrace) {
  RecordingHost host;
  auto emulator = std::make_unique<Emulator>(host);
  Z80mon& mon = emulator->monitor();
  mon.Text4 = PRIMO_FIRMWARE;
  emulator->Start();
  // Starts recording to window.log; RecordTraceChecked confirms that the menu item is ticked.
  mon.RecordTrace_Click(In("window.log"));
  ASSERT_TRUE(mon.RecordTraceChecked);
  int frames = 0;
  host.onDoEvents = [&] {
    if (++frames < 2) return;
    // On the second DoEvents, the same menu command toggles recording off and commits the file,
    // and Form_Unload follows.
    mon.MenuClick(MonitorCommand::cRecordTrace);  // stops and commits
    mon.Form_Unload();
  };
  mon.cSTEP_Click();
  for (const auto& box : host.boxes) ADD_FAILURE() << box.title << ": " << box.text;
  EXPECT_FALSE(mon.RecordTraceChecked);
  const int count = emulator->cpu().InstrCount;
  ASSERT_GT(count, 10000);

  // The runner replays exactly the number of instructions the window ran, so both files should
  // hold count lines of kTraceLineLength plus CR LF.
  ASSERT_EQ(RunRunner(rom_ + " --instructions " + std::to_string(count) + " --trace " + In("runner.log")).status, 0);
  const auto recorded = ReadFile(dir_ / "window.log");
  const auto written = ReadFile(dir_ / "runner.log");
  ASSERT_EQ(recorded.size(), static_cast<size_t>(count) * (kTraceLineLength + 2));
  ASSERT_EQ(recorded.size(), written.size());
  EXPECT_TRUE(std::equal(recorded.begin(), recorded.end(), written.begin()));
}

}  // namespace
}  // namespace primo
