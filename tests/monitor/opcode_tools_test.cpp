// The opcode-list tools: "Tools" (z80opcodes.txt -> z80opcodes2.txt) and the
// double click on List2 (-> out.opc), in a directory of their own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "monitor/mnemonics.h"
#include "monitor/z80mon.h"
#include "platform/recording_host.h"
#include "support/scratch_dir.h"

namespace primo {
namespace {

namespace fs = std::filesystem;

// Binary mode writes the text exactly as given, so the lone CR, lone LF and CR LF endings in the
// inputs reach the converter unchanged; trunc drops any longer old file.
void WriteText(const std::string& name, const std::string& text) {
  std::ofstream file(name, std::ios::binary | std::ios::trunc);
  file << text;
}

// Binary mode keeps every CR LF pair intact for CrLfLines to check.
std::string ReadText(const std::string& name) {
  std::ifstream file(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Splits a file that must consist of CR LF ended lines.
std::vector<std::string> CrLfLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // Each pass takes the text up to the next CR LF and resumes two characters after it: for
  // "a\r\nb\r\n" the lines are "a" and "b", and start ends at 6, the text's size. An unterminated
  // tail leaves start short of the size, which fails the check below, and that tail is not
  // returned.
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  EXPECT_EQ(start, text.size()) << "text after the last CR LF";
  return lines;
}

std::vector<std::string> DirectoryNames() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(".")) names.push_back(entry.path().filename().string());
  // Sorting makes the comparison with an expected listing independent of the directory's iteration
  // order.
  std::sort(names.begin(), names.end());
  return names;
}

class OpcodeToolsTest : public ::testing::Test {
 protected:
  // Each test starts with an empty file list, as MonitorTest does.
  OpcodeToolsTest() { host.files = std::vector<std::string>{}; }

  // Runs "Tools" on the given input and returns the output lines.
  std::vector<std::string> Convert(const std::string& input) {
    // Any message box fails the test, and the output must end every line with CR LF.
    WriteText("z80opcodes.txt", input);
    mon.cTools_Click();
    EXPECT_TRUE(host.boxes.empty());
    return CrLfLines(ReadText("z80opcodes2.txt"));
  }

  // Members are built in declaration order, so the scratch directory exists before the monitor is
  // constructed and is destroyed after it.
  ScratchDir dir;
  std::unique_ptr<Cpu> cpu = std::make_unique<Cpu>();
  RecordingHost host;
  // The monitor takes *cpu, so cpu must stay declared above it.
  Z80mon mon{*cpu, host};
};

// A one-line input fills every output line. For example, "x00" followed by 12 spaces puts NOP at
// column 16; it is moved to column 14 behind ">00" and ten spaces, and its trailing spaces go.
TEST_F(OpcodeToolsTest, OneLineInputIsConvertedAndRepeatedToTheFullCount) {
  const std::string longLine = "#DDCB06      RLC (IX+d)   and a long comment after column 40";
  struct Case {
    std::string input;
    std::string output;
  };
  const Case cases[] = {
      {">00          NOP", ">00          NOP"},                        // already in the layout
      {">00 NOP", ">00 NOP"},                                          // mnemonic before column 14 stays
      {"x00            NOP", ">00          NOP"},                      // moved left to column 14
      {"x00" + std::string(12, ' ') + "NOP  ", ">00" + std::string(10, ' ') + "NOP"},
      {"  ED44      NEG", "> ED44      NEG"},                         // only the first character is replaced
      {longLine, ">DDCB06      RLC (IX+d)   and a long com"},           // cut at 40 characters
      {">08          EX AF,AF’", ">08          EX AF,AF’"},            // the apostrophe is one column
      {"’08            EX AF,AF’", ">08          EX AF,AF’"},          // so is a replaced first character
      {"", ""},                                                        // empty stays empty
      {"   ", ">"},
      {"Z", ">"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    const std::vector<std::string> lines = Convert(c.input + "\r\n");
    ASSERT_EQ(lines.size(), static_cast<size_t>(kOpcodesOutLines));
    EXPECT_EQ(lines.front(), c.output);
    // The count proves that every one of the lines is the converted line, not just the first.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), c.output), kOpcodesOutLines);
  }
}

TEST_F(OpcodeToolsTest, TheMnemonicListComesOutUnchangedWithItsLastLineRepeated) {
  // 1275 lines without a break after the last one.
  const std::string& list = EmbeddedMnemonicList();
  // CrLfLines needs a final CR LF, so one is added only for counting; the converter gets the list
  // without it.
  std::vector<std::string> input = CrLfLines(list + "\r\n");
  ASSERT_EQ(input.size(), 1275u);
  const std::vector<std::string> lines = Convert(list);
  ASSERT_EQ(lines.size(), 1400u);
  EXPECT_TRUE(std::equal(input.begin(), input.end(), lines.begin()));
  // From index 1274, the list's own last line, to index 1399 there are 1400 - 1274 = 126 copies of
  // ">end of file".
  EXPECT_EQ(std::count(lines.begin() + 1274, lines.end(), ">end of file"), 126);
}

TEST_F(OpcodeToolsTest, OnlyTheFirst1400LinesAreRead) {
  std::string input;
  // This builds 1500 LF-ended lines from "x1" to "x1500". An output ending in ">1400" shows that
  // the reading stopped at 1400, with nothing repeated.
  for (int i = 1; i <= 1500; ++i) {
    input += 'x';
    input += std::to_string(i);
    input += '\n';
  }
  const std::vector<std::string> lines = Convert(input);
  ASSERT_EQ(lines.size(), 1400u);
  EXPECT_EQ(lines.front(), ">1");
  EXPECT_EQ(lines.back(), ">1400");
}

TEST_F(OpcodeToolsTest, InputLinesEndAtCrLfOrCrLf) {
  // A lone CR, a lone LF and CR LF each end a line. The LF after "c3\r\n" gives an empty line, and
  // "d4" counts without an ending and is repeated from the fifth line on.
  const std::vector<std::string> lines = Convert("a1\rb2\nc3\r\n\nd4");
  ASSERT_EQ(lines.size(), 1400u);
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 6),
            (std::vector<std::string>{">1", ">2", ">3", "", ">4", ">4"}));
}

TEST_F(OpcodeToolsTest, EmptyLinesInTheMiddleAreWrittenEmptyAndTheLastLineRepeats) {
  const std::vector<std::string> lines = Convert("x00 NOP\r\n\r\nx01 LD BC,nn\r\n\r\n");
  ASSERT_EQ(lines.size(), 1400u);
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 4),
            (std::vector<std::string>{">00 NOP", "", ">01 LD BC,nn", ""}));
  // The empty fourth line is the last input line, so it fills indices 3 to 1399: 1397 empty lines.
  EXPECT_EQ(std::count(lines.begin() + 3, lines.end(), ""), 1397);
}

TEST_F(OpcodeToolsTest, AnOldOutputIsReplacedWhole) {
  // The old output is far longer than the new one. CrLfLines would flag any leftover tail, and the
  // listing shows that no other file is left behind.
  WriteText("z80opcodes2.txt", std::string(100000, 'x'));
  const std::vector<std::string> lines = Convert(">00          NOP");
  EXPECT_EQ(lines.size(), 1400u);
  EXPECT_EQ(DirectoryNames(), (std::vector<std::string>{"z80opcodes.txt", "z80opcodes2.txt"}));
}

TEST_F(OpcodeToolsTest, MissingInputIsReportedAndNothingIsWritten) {
  // The input is tried both as a missing file and as a directory; each time the old output must
  // still read "old".
  for (const bool asDirectory : {false, true}) {
    SCOPED_TRACE(asDirectory);
    host.boxes.clear();
    WriteText("z80opcodes2.txt", "old");
    if (asDirectory) fs::create_directory("z80opcodes.txt");
    mon.cTools_Click();
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, std::string("Cannot read the opcode list \"z80opcodes.txt\": ") +
                                      (asDirectory ? "it is a directory" : "No such file or directory"));
    EXPECT_EQ(ReadText("z80opcodes2.txt"), "old");
  }
}

TEST_F(OpcodeToolsTest, OutputThatCannotBeWrittenIsReportedAndLeavesNoTemporaryFile) {
  WriteText("z80opcodes.txt", ">00          NOP\r\n");
  // A directory in the output's place makes the write fail. Its contents must survive, and no
  // other entry may appear in the directory.
  fs::create_directory("z80opcodes2.txt");
  WriteText("z80opcodes2.txt/keep", "kept");
  mon.cTools_Click();
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].text, "Cannot write the opcode list \"z80opcodes2.txt\": it is a directory");
  EXPECT_EQ(DirectoryNames(), (std::vector<std::string>{"z80opcodes.txt", "z80opcodes2.txt"}));
  EXPECT_EQ(ReadText("z80opcodes2.txt/keep"), "kept");
}

TEST_F(OpcodeToolsTest, List2ItemsAreWrittenIndentedAndTrimmed) {
  WriteText("out.opc", std::string(5000, 'x'));
  // Each item is trimmed at both ends, prefixed with two spaces and ended with CR LF, so the empty
  // item becomes just "  ". The 5000-byte old file must be replaced whole.
  mon.List2 = {"  LD A,n  ", "NOP", "", "EX AF,AF’ "};
  mon.List2_DblClick();
  EXPECT_TRUE(host.boxes.empty());
  EXPECT_EQ(ReadText("out.opc"), "  LD A,n\r\n  NOP\r\n  \r\n  EX AF,AF’\r\n");

  // An empty List2 still writes out.opc, now empty.
  mon.List2.clear();
  mon.List2_DblClick();
  EXPECT_TRUE(fs::exists("out.opc"));
  EXPECT_EQ(ReadText("out.opc"), "");
  EXPECT_EQ(DirectoryNames(), std::vector<std::string>{"out.opc"});
}

TEST_F(OpcodeToolsTest, List2OutputThatCannotBeWrittenIsReported) {
  // With a directory in its place, out.opc cannot be written; the failure is reported by name and
  // nothing else is created.
  fs::create_directory("out.opc");
  mon.List2 = {"NOP"};
  mon.List2_DblClick();
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].text, "Cannot write the list \"out.opc\": it is a directory");
  EXPECT_EQ(DirectoryNames(), std::vector<std::string>{"out.opc"});
}

}  // namespace
}  // namespace primo
