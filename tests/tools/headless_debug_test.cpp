// The runner's debugging options: a stop prints its reason before the state
// and exits with 3; running out of frames is 0; bad values are 2 and named.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/scratch_dir.h"
#include "tools/runner.h"

namespace primo {
namespace {

namespace fs = std::filesystem;

// Fixture for the debugging tests. Each test gets its own ScratchDir, and In builds paths inside
// it. The steps_, ports_ and watch_ strings are argument prefixes that name a test program image;
// steps_ and watch_ also pass the program's symbol file, so labels resolve only with those two.
class HeadlessDebugTest : public testing::Test {
 protected:
  static std::string Program(const std::string& name, const std::string& ext) {
    // Joins PRIMO_TEST_PROGRAM_DIR with name and extension, so ("debug_steps", "bin") gives
    // "<dir>/debug_steps.bin".
    return std::string(PRIMO_TEST_PROGRAM_DIR) + "/" + name + "." + ext;
  }
  std::string In(const std::string& name) const { return (scratch_.path() / name).string(); }

  ScratchDir scratch_;
  const std::string steps_ = "--rom " + Program("debug_steps", "bin") + " --symbols " + Program("debug_steps", "sym");
  const std::string ports_ = "--rom " + Program("debug_ports", "bin");
  const std::string watch_ = "--rom " + Program("debug_watch", "bin") + " --symbols " + Program("debug_watch", "sym");
};

TEST_F(HeadlessDebugTest, HelpDocumentsTheDebuggingOptions) {
  const Result r = RunRunner("--help");
  EXPECT_EQ(r.status, 0);
  // Besides the option names, the help must mention the "stop: " reason prefix and the "3 stopped"
  // exit status.
  for (const char* option : {"--break", "--watch", "--port-break", "--symbols", "--load-pss", "--until", "stop: ",
                             "3 stopped"})
    EXPECT_NE(r.out.find(option), std::string::npos) << option;
}

TEST_F(HeadlessDebugTest, AStopPrintsItsReasonFirstAndExitsWith3) {
  struct Case {
    std::string arguments;
    std::string reason;
  };
  // Each case pairs arguments with the exact reason line. Addresses print as four hex digits and
  // "h", with the label in parentheses when one is known. With "--break 0x40 --break 87h", both
  // spellings parse, and breakpoint 1 at 0040h is reached first. The port given as "0Ah" is
  // reported as decimal port 10. "src-src2" shows that labels can bound a watch range.
  const Case cases[] = {
      {steps_ + " --break slowlp", "stop: breakpoint 1 at 0087h (slowlp)"},
      {steps_ + " --break 0x40 --break 87h", "stop: breakpoint 1 at 0040h (start)"},
      {steps_ + " --frames 50 --until done", "stop: reached 0075h (done)"},
      {steps_ + " --instructions 1000 --break sub1", "stop: breakpoint 1 at 0077h (sub1)"},
      {steps_ + " --trace " + In("t.log") + " --until copy", "stop: reached 0069h (copy)"},
      {ports_ + " --port-break 30:out", "stop: port break 1: out to port 30 at 000Ah"},
      {ports_ + " --port-break 0Ah", "stop: port break 1: in from port 10 at 000Eh"},
      {watch_ + " --watch pushed:w", "stop: watchpoint 1: write of 34h at 0037h (pushed) by 0011h (save)"},
      {watch_ + " --watch src-src2:r", "stop: watchpoint 1: read of 11h at 0025h (src) by 000Ch (copy)"},
  };
  for (const Case& c : cases) {
    const Result r = RunRunner(c.arguments);
    EXPECT_EQ(r.status, 3) << c.arguments << "\n" << r.out;
    // Appending "\n" makes the expected text match only as a whole line ending where the reason
    // ends.
    const size_t reason = r.out.find(c.reason + "\n");
    EXPECT_NE(reason, std::string::npos) << c.arguments << "\n" << r.out;
    // The state block begins with the "No.     PC" header, so the reason's offset must be smaller.
    EXPECT_LT(reason, r.out.find("No.     PC")) << "the reason comes before the state lines";
  }
}

TEST_F(HeadlessDebugTest, RunningOutOfFramesIs0AndListsTheHits) {
  // Three frames pass without reaching data, port 63 or a write in 8000h-80FFh, so no "stop:" line
  // appears and the run exits 0, yet each breakpoint and watchpoint is still listed with its hit
  // count.
  const Result r = RunRunner(steps_ + " --frames 3 --break data --port-break 63 --watch 8000h-80FFh:w");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.find("stop:"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("breakpoint 1 at 008Dh (data), hits 0"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("watchpoint 1 at 8000h-80FFh w, hits 0"), std::string::npos) << r.out;
  // A run that stops at slowlp still lists its breakpoints, and the stop counts as one hit.
  const Result hit = RunRunner(steps_ + " --frames 3 --break slowlp");
  EXPECT_NE(hit.out.find("breakpoint 1 at 0087h (slowlp), hits 1"), std::string::npos) << hit.out;
}

TEST_F(HeadlessDebugTest, SymbolsBesideTheProgramImageAreRead) {
  // The copies get the same stem, so only the .obj is named; the label inner can resolve to 0080h
  // only if prog.sym beside it was read.
  fs::copy_file(Program("debug_steps", "bin"), In("prog.obj"));
  fs::copy_file(Program("debug_steps", "sym"), In("prog.sym"));
  const Result r = RunRunner("--rom " + Program("debug_steps", "bin") + " --obj " + In("prog.obj") + " --break inner");
  EXPECT_EQ(r.status, 3) << r.out;
  EXPECT_NE(r.out.find("stop: breakpoint 1 at 0080h (inner)"), std::string::npos) << r.out;
}

TEST_F(HeadlessDebugTest, ASnapshotLoadsBeforeTheRun) {
  const Result saved = RunRunner(steps_ + " --until slowlp --save-pss " + In("at.pss"));
  // The second run needs the saved snapshot, so a failed save ends the test here.
  ASSERT_EQ(saved.status, 3) << saved.out;
  // The snapshot's PC is where the run starts: the first instruction is
  // the one it was saved at.
  const Result r = RunRunner(steps_ + " --load-pss " + In("at.pss") + " --break slowlp");
  EXPECT_EQ(r.status, 3) << r.out;
  EXPECT_NE(r.out.find("stop: breakpoint 1 at 0087h (slowlp)"), std::string::npos) << r.out;
  // "T=0" in the state line shows that the stop came before any instruction ran from the loaded
  // state.
  EXPECT_NE(r.out.find("PC=0087 T=0 "), std::string::npos) << "nothing ran before the stop\n" << r.out;
}

TEST_F(HeadlessDebugTest, BadValuesAreNamedWithStatus2) {
  // A 3-byte snapshot, far below the minimum size the runner reports.
  std::ofstream(In("short.pss"), std::ios::binary) << "PSS";
  // A valid symbol line followed by three NUL bytes, which makes the file be rejected as not text.
  std::ofstream(In("bad.sym"), std::ios::binary) << "start EQU 40H\n" << std::string(3, '\0');
  struct Case {
    std::string arguments;
    std::string named;
  };
  // Addresses must lie in 0 to 65535 and ports in 0 to 255. A second breakpoint at the same
  // address is refused even when spelled differently (40h vs 0x40). A reversed range is empty. A
  // range overlapping an earlier watch is refused. "0x" without digits is no number. Labels need
  // loaded symbols.
  const Case cases[] = {
      {steps_ + " --break 10000h", "--break 10000h: \"10000h\" is no number from 0 to 65535"},
      {steps_ + " --break nowhere", "--break nowhere: unknown label \"nowhere\""},
      {ports_ + " --break start", "no symbols are loaded"},
      {steps_ + " --break 40h --break 0x40", "--break 0x40: breakpoint 1 is already at 0040h"},
      {steps_ + " --port-break 300", "--port-break 300: \"300\" is no number from 0 to 255"},
      {steps_ + " --port-break 3:sideways", "the direction is in or out, not \"sideways\""},
      {steps_ + " --watch 9000h-8000h", "watch range 9000h-8000h is empty"},
      {steps_ + " --watch 8000h:x", "the access is r, w or rw, not \"x\""},
      {steps_ + " --watch 8000h-80FFh --watch 80F0h", "overlaps watchpoint 1"},
      {steps_ + " --until 0x", "--until 0x: \"0x\" is no number"},
      {steps_ + " --break", "--break needs a value"},
      {"--rom " + Program("debug_steps", "bin") + " --symbols " + In("none.sym"), "none.sym"},
      {"--rom " + Program("debug_steps", "bin") + " --symbols " + In("bad.sym"), "is not text"},
      {steps_ + " --load-pss " + In("short.pss"), "is 3 bytes long; at least 49190 bytes are needed"},
      {steps_ + " --load-pss " + In("none.pss"), "Cannot read the snapshot"},
  };
  for (const Case& c : cases) {
    const Result r = RunRunner(c.arguments);
    EXPECT_EQ(r.status, 2) << c.arguments << "\n" << r.out;
    EXPECT_NE(r.out.find(c.named), std::string::npos) << c.arguments << "\n" << r.out;
  }
}

}  // namespace
}  // namespace primo
