// primo64a-headless --verify-trace against references the runner wrote with
// --trace and that a test then altered: where it stops, what it shows, and
// its exit status.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "monitor/trace_verify.h"
#include "support/scratch_dir.h"
#include "tools/runner.h"

namespace primo {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

constexpr int kLines = 300;

// A value in the field that differs from `text` in every character.
std::string Other(std::string text) {
  // Every '5' becomes '6' and every other character '5', so "5A" gives "65": every character
  // differs and the result is still hex digits.
  for (char& c : text) c = c == '5' ? '6' : '5';
  return text;
}

std::string& Field(std::string& line, size_t column, size_t width, const std::string& value) {
  // Columns are 1-based, so Field(l, 30, 2, v) replaces l.substr(29, 2), the A field. A value
  // whose length differs from width changes the line length.
  line.replace(column - 1, width, value);
  return line;
}

class VerifyTraceTest : public testing::Test {
 protected:
  void SetUp() override {
    // The runner writes ref.log with CR LF endings; the loop below splits on them, and a trailing
    // CR LF leaves no empty last line.
    const Result made = RunRunner(rom_ + " --instructions " + std::to_string(kLines) + " --trace ref.log");
    ASSERT_EQ(made.status, 0) << made.out;
    std::ifstream file("ref.log", std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    for (size_t start = 0; start < text.size();) {
      const size_t end = text.find("\r\n", start);
      lines_.push_back(text.substr(start, end - start));
      start = end + 2;
    }
    ASSERT_EQ(lines_.size(), static_cast<size_t>(kLines));
  }

  Result Verify(const Lines& lines, const std::string& options) {
    std::ofstream file("altered.log", std::ios::binary | std::ios::trunc);
    for (const std::string& line : lines) file << line << "\r\n";
    // Closed before the runner starts, so the whole file is flushed when it is read.
    file.close();
    return RunRunner(rom_ + " --verify-trace altered.log " + options);
  }

  ScratchDir scratch_;
  const std::string rom_ = std::string("--rom ") + PRIMO_FIRMWARE;
  Lines lines_;
};

TEST_F(VerifyTraceTest, AlteredReferences) {
  const std::string run = "--instructions " + std::to_string(kLines);
  // Saves the run's own values at the fields' 0-based offsets: A at column 30, flag Z at 34 and B'
  // at 89.
  const std::string a = lines_[99].substr(29, 2);
  const std::string z = lines_[99].substr(33, 1);
  const std::string altB = lines_[99].substr(88, 2);
  // Removing or doubling line 100 shows only if its neighbours differ.
  ASSERT_FALSE(TraceComparer().Matches(lines_[100], lines_[99]));
  ASSERT_FALSE(TraceComparer().Matches(lines_[99], lines_[100]));

  struct Case {
    const char* what;
    std::function<void(Lines&)> alter;
    std::string options;
    int status;
    std::vector<std::string> shown;
  };
  const Case cases[] = {
      {"unaltered", [](Lines&) {}, run, 0, {"ended: 300 lines matched"}},
      {"one register changed", [](Lines& l) { Field(l[99], 30, 2, Other(l[99].substr(29, 2))); }, run, 1,
       {"differs at line 100, instruction 100", "A: expected " + Other(a) + ", got " + a}},
      {"one flag changed", [](Lines& l) { Field(l[99], 34, 1, l[99][33] == '0' ? "1" : "0"); }, run, 1,
       {"differs at line 100", std::string("flag Z: expected ") + (z == "0" ? "1" : "0") + ", got " + z}},
      {"a line removed", [](Lines& l) { l.erase(l.begin() + 99); }, run, 1, {"differs at line 100,"}},
      {"a line duplicated", [](Lines& l) { l.insert(l.begin() + 99, l[99]); }, run, 1, {"differs at line 101,"}},
      {"a short line", [](Lines& l) { l[99].resize(80); }, run, 2,
       {"malformed reference at line 100", "80 characters where a trace line has 105"}},
      {"non-hex characters", [](Lines& l) { Field(l[99], 30, 2, "G1"); }, run, 2,
       {"malformed reference at line 100", "\"G1\" where A needs hex digits (column 30)"}},
      {"the reference ends early", [](Lines& l) { l.resize(150); }, run, 0, {"ended: 150 lines matched"}},
      {"the run ends early", [](Lines&) {}, "--instructions 120", 4,
       {"the run ended with 180 reference lines left", "120 lines matched"}},
      {"--ignore A hides a changed A", [](Lines& l) { Field(l[99], 30, 2, Other(l[99].substr(29, 2))); },
       run + " --ignore A", 0, {"ended: 300 lines matched"}},
      {"--ignore flagsZ hides a changed Z", [](Lines& l) { Field(l[99], 34, 1, l[99][33] == '0' ? "1" : "0"); },
       run + " --ignore flagsZ", 0, {"300 lines matched"}},
      {"--ignore alt hides a changed B'", [](Lines& l) { Field(l[99], 89, 2, Other(l[99].substr(88, 2))); },
       run + " --ignore alt", 0, {"300 lines matched"}},
      {"--ignore of another field keeps the difference",
       [](Lines& l) { Field(l[99], 89, 2, Other(l[99].substr(88, 2))); }, run + " --ignore A,SP,flags5,3", 1,
       {"B': expected " + Other(altB) + ", got " + altB}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case alters a fresh copy of the reference.
    Lines lines = lines_;
    c.alter(lines);
    const Result r = Verify(lines, c.options);
    EXPECT_EQ(r.status, c.status) << r.out;
    for (const std::string& text : c.shown) EXPECT_NE(r.out.find(text), std::string::npos) << text << "\n" << r.out;
  }
}

TEST_F(VerifyTraceTest, DifferenceShowsContextBothLinesCaretsAndFields) {
  Lines lines = lines_;
  const std::string a = lines[99].substr(29, 2);
  const std::string sp = lines[99].substr(70, 4);
  Field(lines[99], 30, 2, Other(a));
  Field(lines[99], 71, 4, Other(sp));
  // Both A and SP are changed, so the report must show two caret runs and two field lines.
  const Result r = Verify(lines, "--context 3");
  ASSERT_EQ(r.status, 1) << r.out;
  const std::string gutter(10, ' ');
  const std::string report = "\"altered.log\" differs at line 100, instruction 100\n"
                             "last matching lines:\n"
                             "      97  " + lines_[96] + "\n"
                             "      98  " + lines_[97] + "\n"
                             "      99  " + lines_[98] + "\n"
                             "expected  " + lines[99] + "\n"
                             "actual    " + lines_[99] + "\n" +
                             gutter + std::string(29, ' ') + "^^" + std::string(39, ' ') + "^^^^\n"
                             "A: expected " + Other(a) + ", got " + a + "\n"
                             "SP: expected " + Other(sp) + ", got " + sp + "\n";
  EXPECT_NE(r.out.find(report), std::string::npos) << r.out;
  // The state lines that follow are those of the instruction that differed.
  EXPECT_NE(r.out.find("No.     PC   Instruction"), std::string::npos);
}

TEST_F(VerifyTraceTest, ContextIsWhatThereIs) {
  struct Case {
    size_t line;  // 1-based line that differs
    std::string options;
    std::vector<int> shown;  // context line numbers
  };
  const Case cases[] = {
      {100, "", {95, 96, 97, 98, 99}},
      {100, "--context 0", {}},
      {3, "", {1, 2}},
      {1, "--context 4", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options + " at line " + std::to_string(c.line));
    Lines lines = lines_;
    std::string& line = lines[c.line - 1];
    Field(line, 30, 2, Other(line.substr(29, 2)));
    const Result r = Verify(lines, c.options);
    ASSERT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(r.out.find("last matching lines:") != std::string::npos, !c.shown.empty()) << r.out;
    size_t count = 0;
    for (size_t l = 1; l < c.line; ++l) {
      std::string number = std::to_string(l);
      // Context lines are numbered right-aligned in 8 columns followed by two spaces.
      const bool found = r.out.find(std::string(8 - number.size(), ' ') + number + "  " + lines_[l - 1]) !=
                         std::string::npos;
      count += found;
      const bool wanted = std::find(c.shown.begin(), c.shown.end(), static_cast<int>(l)) != c.shown.end();
      EXPECT_EQ(found, wanted) << "line " << l;
    }
    EXPECT_EQ(count, c.shown.size());
  }
}

TEST_F(VerifyTraceTest, FramesLimitAndAFrameLongReference) {
  ASSERT_EQ(RunRunner(rom_ + " --frames 2 --trace frames.log").status, 0);
  const Result both = RunRunner(rom_ + " --frames 2 --verify-trace frames.log");
  EXPECT_EQ(both.status, 0) << both.out;
  // A one-frame run stops while the two-frame reference still has lines, giving status 4.
  const Result shorter = RunRunner(rom_ + " --frames 1 --verify-trace frames.log");
  EXPECT_EQ(shorter.status, 4) << shorter.out;
  EXPECT_NE(shorter.out.find("the run ended with "), std::string::npos) << shorter.out;
}

TEST_F(VerifyTraceTest, BadOptionsAndReferencesAreNamedWithStatus2) {
  fs::create_directory("dir.log");
  struct Case {
    std::string arguments;
    std::string named;
  };
  // dir.log exists as a directory, so the check for a regular file is exercised. The cases also
  // cover an unknown ignore field Q, a context count over the accepted bound, and --trace combined
  // with --verify-trace.
  const Case cases[] = {
      {"--verify-trace missing.log", "missing.log"},
      {"--verify-trace dir.log", "\"dir.log\" is not a regular file"},
      {"--verify-trace ref.log --ignore A,Q", "\"Q\""},
      {"--verify-trace ref.log --ignore", "--ignore"},
      {"--verify-trace ref.log --context many", "many"},
      {"--verify-trace ref.log --context 100001", "100001"},
      {"--verify-trace", "--verify-trace"},
      {"--verify-trace ref.log --trace out.log", "--trace and --verify-trace"},
  };
  for (const Case& c : cases) {
    const Result r = RunRunner(rom_ + " " + c.arguments);
    EXPECT_EQ(r.status, 2) << c.arguments;
    EXPECT_NE(r.out.find(c.named), std::string::npos) << c.arguments << "\n" << r.out;
  }
  // The conflicting options are rejected before out.log is created.
  EXPECT_FALSE(fs::exists("out.log"));
}

}  // namespace
}  // namespace primo
