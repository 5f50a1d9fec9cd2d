// The symbol reader on pasmo's own output, on hand-written variants, on
// malformed lines and on files that are no symbol list at all; and the
// address syntax built on it.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "debug/symbols.h"
#include "support/scratch_dir.h"

namespace primo {
namespace {

// The symbol file pasmo wrote for debug_steps must load with no problems, and start must map to
// 0x40 and back.
TEST(SymbolsTest, ReadsWhatPasmoWrote) {
  SymbolTable symbols;
  const auto loaded = symbols.Load(std::string(PRIMO_TEST_PROGRAM_DIR) + "/debug_steps.sym");
  ASSERT_TRUE(loaded.ok) << loaded.error;
  EXPECT_TRUE(loaded.problems.empty());
  EXPECT_EQ(symbols.AddressOf("start"), 0x40);
  EXPECT_EQ(symbols.LabelAt(0x40), "start");
  EXPECT_EQ(symbols.AddressOf("data").has_value(), true);
}

TEST(SymbolsTest, ToleratesCaseTabsBlankAndCommentLines) {
  SymbolTable symbols;
  // LoadText parses text as if it were read from a file with the given name, which is used in
  // messages. Seven lines give four labels: the lines starting with ';' or '#' and the blank line
  // are skipped, CRLF endings, tabs, a lowercase equ, a trailing ';' comment and a colon after the
  // label are all accepted, and values may end in H or h, start with 0x, or be decimal.
  const auto loaded = symbols.LoadText(
      "; made by hand\r\n"
      "\n"
      "main_loop\tEQU 00123H\r\n"
      "  Screen equ 0E800h   ; the display\n"
      "Count EQU 42\n"
      "alias:\tEQU\t0x123\n"
      "# another comment\n",
      "hand.sym");
  ASSERT_TRUE(loaded.ok);
  EXPECT_TRUE(loaded.problems.empty()) << loaded.problems.front();
  EXPECT_EQ(loaded.loaded, 4);
  EXPECT_EQ(symbols.AddressOf("main_loop"), 0x123);
  EXPECT_EQ(symbols.AddressOf("SCREEN"), 0xE800);  // case-blind when not exact
  EXPECT_EQ(symbols.AddressOf("Count"), 42);
  // alias is also at 0x123, but the reverse lookup keeps the label read first.
  EXPECT_EQ(symbols.LabelAt(0x123), "main_loop");  // the first label read
  EXPECT_EQ(symbols.AddressOf("nowhere"), std::nullopt);
  EXPECT_EQ(symbols.LabelAt(0x124), "");
}

TEST(SymbolsTest, MalformedLinesAreReportedByNumberAndSkipped) {
  SymbolTable symbols;
  // The five bad lines are a label starting with a digit, a missing value, a value above FFFFh, a
  // missing EQU and a bad hex digit. Each is reported and skipped while the two good lines still
  // load.
  const auto loaded = symbols.LoadText(
      "good EQU 1000H\n"
      "1bad EQU 1000H\n"
      "novalue EQU\n"
      "big EQU 10000H\n"
      "word 1234H\n"
      "hexy EQU 12G4H\n"
      "fine EQU 2000H\n",
      "mixed.sym");
  ASSERT_TRUE(loaded.ok);
  EXPECT_EQ(loaded.loaded, 2);
  ASSERT_EQ(loaded.problems.size(), 5u);
  const char* lines[] = {"mixed.sym:2:", "mixed.sym:3:", "mixed.sym:4:", "mixed.sym:5:", "mixed.sym:6:"};
  // rfind with position 0 tests that each message begins with "name:line:", using 1-based line
  // numbers.
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(loaded.problems[i].rfind(lines[i], 0), 0u) << loaded.problems[i];
  EXPECT_EQ(symbols.AddressOf("fine"), 0x2000);
  EXPECT_EQ(symbols.AddressOf("big"), std::nullopt);
}

// A label defined again (in one file or by a second one) stands for its new
// address; the old address no longer shows it but another label there.
TEST(SymbolsTest, ALabelDefinedAgainMoves) {
  // loop moves from 20H to 30H, leaving again as the label at 20H; the second file moves start
  // from 10H to 40H, so 10H has no label left. Three names remain.
  SymbolTable symbols;
  ASSERT_TRUE(symbols.LoadText("loop EQU 20H\nagain EQU 20H\nloop EQU 30H\nstart EQU 10H\n", "one.sym").ok);
  ASSERT_TRUE(symbols.LoadText("start EQU 40H\n", "two.sym").ok);
  EXPECT_EQ(symbols.AddressOf("loop"), 0x30);
  EXPECT_EQ(symbols.LabelAt(0x30), "loop");
  EXPECT_EQ(symbols.LabelAt(0x20), "again");
  EXPECT_EQ(symbols.AddressOf("start"), 0x40);
  EXPECT_EQ(symbols.LabelAt(0x10), "");
  EXPECT_EQ(symbols.LabelAt(0x40), "start");
  EXPECT_EQ(symbols.Size(), 3u);
}

TEST(SymbolsTest, FilesThatAreNoSymbolListLeaveTheTableAsItWas) {
  ScratchDir scratch;
  {
    std::ofstream("binary.sym", std::ios::binary) << "start EQU 1H\n" << std::string("\x00\x01\x02", 3);
    std::ofstream huge("huge.sym", std::ios::binary);
    // Writing one byte at offset kMaxFileSize makes the file one byte longer than the limit.
    huge.seekp(static_cast<std::streamoff>(SymbolTable::kMaxFileSize));
    huge.put('\n');
  }
  struct Case {
    const char* file;
    const char* says;
  };
  const Case cases[] = {
      {"missing.sym", "cannot open symbol file \"missing.sym\""},
      {"binary.sym", "symbol file \"binary.sym\" is not text (a control byte on line 2)"},
      {"huge.sym", "symbol file \"huge.sym\" is 4194305 bytes"},
  };
  for (const Case& c : cases) {
    SymbolTable symbols;
    // The label kept must survive every failed Load, showing that a refused file changes nothing.
    symbols.Add("kept", 7);
    const auto loaded = symbols.Load(c.file);
    EXPECT_FALSE(loaded.ok) << c.file;
    EXPECT_NE(loaded.error.find(c.says), std::string::npos) << loaded.error;
    EXPECT_EQ(symbols.Size(), 1u);
    EXPECT_EQ(symbols.AddressOf("kept"), 7);
  }
}

TEST(AddressTest, NumbersAndLabels) {
  SymbolTable symbols;
  symbols.Add("main_loop", 0x123);
  symbols.Add("upper", 0x12345);
  struct Case {
    const char* text;
    int32_t address;  // -1: refused
    const char* says;
  };
  // ParseAddress accepts hex with an h or H suffix or a 0x prefix, decimal, and labels matched
  // regardless of case. It refuses anything above the given maximum, a sign, a bare 0x, unknown
  // labels, labels whose value is over the maximum, and empty text.
  const Case cases[] = {
      {"0123h", 0x123, ""},   {"0x123", 0x123, ""},    {"291", 291, ""},       {"0FFFFH", 0xFFFF, ""},
      {"main_loop", 0x123, ""},
      {"MAIN_LOOP", 0x123, ""},
      {"10000h", -1, "\"10000h\" is no number from 0 to 65535"},
      {"-1", -1, "\"-1\" is no number"},
      {"0x", -1, "\"0x\" is no number"},
      {"nowhere", -1, "unknown label \"nowhere\""},
      {"upper", -1, "label \"upper\" stands for 74565, above 65535"},
      {"", -1, "no address"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    const auto address = ParseAddress(c.text, &symbols, 65535, error);
    if (c.address < 0) {
      EXPECT_FALSE(address.has_value());
      EXPECT_NE(error.find(c.says), std::string::npos) << error;
    } else {
      EXPECT_EQ(address, c.address) << error;
    }
  }
  std::string error;
  // Without a symbol table, a label name cannot be resolved and is refused.
  EXPECT_FALSE(ParseAddress("main_loop", nullptr, 65535, error).has_value());
  EXPECT_NE(error.find("no symbols are loaded"), std::string::npos) << error;
}

}  // namespace
}  // namespace primo
