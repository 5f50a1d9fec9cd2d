// The trace comparer (differing columns and fields, the --ignore list,
// malformed reference lines) and the reference reader's line breaks. Whole
// runs of the verifier are tested through the runner in tests/tools.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "monitor/trace_verify.h"
#include "monitor/z80mon.h"
#include "support/scratch_dir.h"

namespace primo {
namespace {

// Every case below builds its reference line by overwriting columns of this sample, so the "got"
// values the cases report (A FF, SP 0000, PC 0000, number 1, flag Z 1) are the sample's own.
constexpr std::string_view kSample = kTraceSampleLine;

// Overwrites text.size() characters from the 1-based column without changing the line's length
// when the text fits; Put(s, 30, "5A") replaces columns 30 and 31.
std::string Put(std::string line, size_t column, std::string_view text) {
  line.replace(column - 1, text.size(), text);
  return line;
}

// Collects the set bits from 1 upward, so the list holds 1-based column numbers and bit 0 is never
// reported.
std::vector<size_t> Columns(const TraceColumns& columns) {
  std::vector<size_t> list;
  for (size_t c = 1; c < columns.size(); ++c)
    if (columns.test(c)) list.push_back(c);
  return list;
}

// Both ends are included: Range(8, 11) gives 8, 9, 10, 11.
std::vector<size_t> Range(size_t from, size_t to) {
  std::vector<size_t> list;
  for (size_t c = from; c <= to; ++c) list.push_back(c);
  return list;
}

TEST(TraceComparerTest, NamesEachDifferingFieldWithBothValues) {
  struct Case {
    const char* what;
    std::string expected;  // the sample line with one change
    std::vector<size_t> columns;
    std::vector<std::string> fields;
  };
  const std::string s(kSample);
  // Only differing characters count: F0 over FF differs in column 31 alone. The "sixth digit" and
  // masked cases show that the default comparer skips the number's first five columns, flag
  // columns 35 to 37 and 81 to 83, and the instruction, while column 6 is still compared.
  const Case cases[] = {
      {"A", Put(s, 30, "5A"), {30, 31}, {"A: expected 5A, got FF"}},
      {"one digit of A", Put(s, 30, "F0"), {31}, {"A: expected F0, got FF"}},
      {"flag Z", Put(s, 34, "0"), {34}, {"flag Z: expected 0, got 1"}},
      {"flag C'", Put(s, 86, "0"), {86}, {"flag C': expected 0, got 1"}},
      {"SP", Put(s, 71, "DFFE"), {71, 72, 73, 74}, {"SP: expected DFFE, got 0000"}},
      {"PC", Put(s, 8, "0001"), {11}, {"PC: expected 0001, got 0000"}},
      {"L'", Put(s, 104, "00"), {104, 105}, {"L': expected 00, got FF"}},
      {"sixth digit of the number", Put(s, 1, "123456"), {6}, {"No.: expected 123456, got 1"}},
      {"separator", Put(s, 42, "0"), {42}, {"column 42: expected \"0\", got \" \""}},
      {"several, in line order", Put(Put(s, 101, "12"), 30, "00"), {30, 31, 101, 102},
       {"A: expected 00, got FF", "H': expected 12, got FF"}},
      {"masked: H, X', number, instruction", Put(Put(Put(Put(s, 36, "0"), 83, "0"), 1, "77"), 14, "NOP"), {}, {}},
  };
  const TraceComparer comparer;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A line matches exactly when no column differs, so the masked case must report no columns.
    EXPECT_EQ(comparer.Matches(c.expected, s), c.columns.empty());
    // Every case here keeps hex digits and 0 or 1 where those are needed, so none is malformed.
    EXPECT_EQ(comparer.Malformed(c.expected), "");
    EXPECT_EQ(comparer.DifferingColumns(c.expected, s), c.columns);
    std::vector<std::string> fields;
    for (const FieldDifference& field : comparer.DifferingFields(c.expected, s)) fields.push_back(field.Text());
    EXPECT_EQ(fields, c.fields);
  }
}

// Each listed column gets a caret and the gaps get spaces, with nothing after the last caret. For
// {30, 31, 34} that is 29 spaces, "^^" for 30 and 31, two spaces for 32 and 33, then "^" for 34.
TEST(TraceComparerTest, CaretLineMarksEachColumn) {
  EXPECT_EQ(CaretLine({}), "");
  EXPECT_EQ(CaretLine({1}), "^");
  EXPECT_EQ(CaretLine({30, 31, 34}), std::string(29, ' ') + "^^  ^");
}

TEST(TraceComparerTest, IgnoreListLeavesOutTheNamedColumns) {
  struct Case {
    const char* list;
    std::vector<size_t> columns;
  };
  const auto join = [](std::vector<std::vector<size_t>> parts) {
    std::vector<size_t> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
  };
  const Case cases[] = {
      {"A", {30, 31}},
      {"a,sp", {30, 31, 71, 72, 73, 74}},
      {"A'", {76, 77}},
      {"PC", Range(8, 11)},
      {"No.", Range(1, 7)},
      {"F", Range(33, 40)},
      {"F'", Range(79, 86)},
      {"flags5,3", {35, 37, 81, 83}},
      {"flagsNC", {39, 40, 85, 86}},
      {"flagsV", {38, 84}},
      // A single flag name after a flag list belongs to it: C is the flag here...
      {"flags5,C", {35, 40, 81, 86}},
      // ...and the register when it comes first.
      {"C,flags5", {35, 46, 47, 81}},
      {"alt", join({{76, 77}, Range(79, 86), {89, 90, 92, 93, 95, 96, 98, 99, 101, 102, 104, 105}})},
      {"R", {}},
      {"R,IFF1,I", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    // Each case starts from an empty set, so the expected columns are only those the list adds.
    TraceColumns ignored;
    EXPECT_EQ(ParseIgnoreList(c.list, ignored), "");
    EXPECT_EQ(Columns(ignored), c.columns);
  }
}

TEST(TraceComparerTest, BadIgnoreListIsNamedAndChangesNothing) {
  struct Case {
    const char* list;
    const char* named;
  };
  const Case cases[] = {
      {"Q", "\"Q\""}, {"A,,B", "empty item"}, {"", "empty item"}, {"A,flagsQ", "\"Q\""}, {"A,AF", "\"AF\""},
      {"flags5,3,X1", "\"X1\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    TraceColumns ignored;
    // Column 30 is set in advance: after a failure it must be the only one left. So "A,flagsQ"
    // must not keep A's columns even though A comes before the bad item.
    ignored.set(30);
    const std::string error = ParseIgnoreList(c.list, ignored);
    EXPECT_NE(error.find(c.named), std::string::npos) << error;
    EXPECT_EQ(Columns(ignored), std::vector<size_t>{30});
  }
}

TEST(TraceComparerTest, IgnoredFieldsNeitherDifferNorNeedDigits) {
  TraceColumns ignored;
  ASSERT_EQ(ParseIgnoreList("A,flagsZ", ignored), "");
  const TraceComparer comparer(ignored);
  const std::string s(kSample);
  // An ignored field may hold anything, even "--" or "?". Column 80 is flag Z', covered because
  // flagsZ names the bit in both flag sets.
  for (const std::string& expected : {Put(s, 30, "5A"), Put(s, 30, "--"), Put(s, 80, "0"), Put(s, 34, "?")}) {
    EXPECT_TRUE(comparer.Matches(expected, s)) << expected;
    EXPECT_EQ(comparer.Malformed(expected), "") << expected;
  }
  EXPECT_FALSE(comparer.Matches(Put(s, 43, "00"), s)) << "B is still compared";
}

TEST(TraceComparerTest, MalformedReferenceSaysWhy) {
  struct Case {
    const char* what;
    std::string expected;
    std::string reason;  // empty: well formed
  };
  const std::string s(kSample);
  // The reason quotes the whole field and gives the column of its first bad character. A space in
  // IX at column 63 quotes "FF F", and an x in column 6 quotes the number's seven columns "1    x
  // ". Only the masked columns and the instruction accept any bytes.
  const Case cases[] = {
      {"104 characters", s.substr(0, 104), "104 characters where a trace line has 105"},
      {"106 characters", s + " ", "106 characters where a trace line has 105"},
      {"empty", "", "0 characters where a trace line has 105"},
      {"G in A", Put(s, 30, "G1"), "\"G1\" where A needs hex digits (column 30)"},
      {"space in IX", Put(s, 63, " "), "\"FF F\" where IX needs hex digits (column 63)"},
      {"2 as flag S", Put(s, 33, "2"), "\"2\" where flag S needs 0 or 1 (column 33)"},
      {"letter in the number's sixth column", Put(s, 6, "x"), "\"1    x \" where No. needs digits (column 6)"},
      {"lower-case hex is hex (and differs)", Put(s, 43, "ff"), ""},
      {"anything in a masked column", Put(Put(s, 35, "abc"), 1, "#####"), ""},
      {"anything in the instruction", Put(s, 14, "\t\x01"), ""},
  };
  const TraceComparer comparer;
  for (const Case& c : cases) EXPECT_EQ(comparer.Malformed(c.expected), c.reason) << c.what;
}

// ---- the reference reader ----

std::vector<std::string> ReadAll(ReferenceFile& file) {
  // Each view is copied into a string before Next is called again.
  std::vector<std::string> lines;
  std::string_view line;
  while (file.Next(line)) lines.emplace_back(line);
  return lines;
}

void Write(const std::string& name, const std::string& bytes) {
  // Binary mode writes the bytes unchanged, and trunc replaces whatever the previous case left in
  // the file.
  std::ofstream(name, std::ios::binary | std::ios::trunc) << bytes;
}

TEST(ReferenceFileTest, LinesEndAtCrLfOrBoth) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  };
  // CR, LF and CR LF each end one line. LF followed by CR is two breaks with an empty line
  // between. A last line with no break is still returned, and NUL bytes stay inside a line.
  // lineNumber equals the count of lines read.
  const Case cases[] = {
      {"", {}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb", {"a", "b"}},
      {"a\rb\r", {"a", "b"}},
      {"a\r\n\r\nb\n", {"a", "", "b"}},
      {"a\n\rb", {"a", "", "b"}},
      {std::string("a\0b\r\n", 5), {std::string("a\0b", 3)}},
  };
  ScratchDir scratch;
  for (const Case& c : cases) {
    Write("ref.log", c.bytes);
    ReferenceFile file;
    ASSERT_EQ(file.Open("ref.log"), "");
    EXPECT_EQ(ReadAll(file), c.lines) << testing::PrintToString(c.bytes);
    EXPECT_EQ(file.lineNumber(), c.lines.size());
    EXPECT_TRUE(file.good());
  }
}

// The reader works in blocks of 1 MiB: a CR LF split between two blocks is
// one line break, and a line longer than a block is cut, not split in two.
TEST(ReferenceFileTest, BlockEdges) {
  // 1 MiB, 1048576 bytes.
  constexpr size_t kBlock = size_t{1} << 20;
  ScratchDir scratch;
  // With kBlock - 1 letters, the CR falls at index kBlock - 1 and its LF opens the next block, yet
  // the two must give one break and not an empty line.
  const std::string first(kBlock - 1, 'a');  // its CR is the block's last byte
  Write("split.log", first + "\r\n" + "b\r\n");
  ReferenceFile split;
  ASSERT_EQ(split.Open("split.log"), "");
  const std::vector<std::string> lines = ReadAll(split);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0] == first);
  EXPECT_EQ(lines[1], "b");

  // The first line is kBlock + 500 x's. It comes back cut to kBlock characters, and its remaining
  // 500 are dropped rather than returned as a line, so the next line is "c". The 2 MiB of y's with
  // no break count as one line.
  Write("long.log", std::string(kBlock + 500, 'x') + "\r\nc\r\n" + std::string(kBlock * 2, 'y'));
  ReferenceFile longLines;
  ASSERT_EQ(longLines.Open("long.log"), "");
  std::string_view line;
  ASSERT_TRUE(longLines.Next(line));
  EXPECT_EQ(line.size(), kBlock);
  ASSERT_TRUE(longLines.Next(line));
  EXPECT_EQ(line, "c");
  EXPECT_EQ(longLines.CountRest(), 1u);
  // Three lines in all: the cut one, "c", and the unterminated tail that CountRest counted.
  EXPECT_EQ(longLines.lineNumber(), 3u);
}

TEST(ReferenceFileTest, RefusesWhatIsNotARegularFile) {
  ScratchDir scratch;
  std::filesystem::create_directory("dir.log");
  ASSERT_EQ(mkfifo("pipe.log", 0600), 0);
  struct Case {
    const char* name;
    const char* reason;
  };
  // The directory and the FIFO both exist but must be refused as not regular files, while the
  // absent name fails to open. Each message quotes the name, and after any failed Open, Next
  // yields nothing.
  for (const Case& c : {Case{"dir.log", "is not a regular file"}, Case{"pipe.log", "is not a regular file"},
                        Case{"missing.log", "cannot open"}}) {
    ReferenceFile file;
    const std::string error = file.Open(c.name);
    EXPECT_NE(error.find(std::string("\"") + c.name + "\""), std::string::npos) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    std::string_view line;
    EXPECT_FALSE(file.Next(line));
  }
}

}  // namespace
}  // namespace primo
