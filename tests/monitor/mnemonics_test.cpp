/*
 * Checks the embedded mnemonic list's layout and the lookups MnemonicText makes in it. The helpers
 * split the list at CRLF into lines, count UTF-8 characters, and cut each line into its opcode
 * field (columns 2 to 13, up to the first space) and its mnemonic (column 14 on). The shape tests
 * check line and byte counts, the six prefix header lines, the column layout, row and star counts
 * per group, byte order and the ranges of lines each group fills. The lookup tests run
 * MnemonicText on the embedded list and on small hand-made lists that pin down its cutting and
 * matching rules.
 */
#include "monitor/mnemonics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "monitor/hex.h"

namespace primo {
namespace {

const std::string& List() { return EmbeddedMnemonicList(); }

// Splits only at CRLF; the piece after the last CRLF is the last line, so text without CRLF gives
// one line. When find returns npos, substr takes the rest of the text.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  for (size_t start = 0;;) {
    const size_t end = text.find("\r\n", start);
    lines.push_back(text.substr(start, end - start));
    if (end == std::string_view::npos) return lines;
    start = end + 2;
  }
}

// Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so the three-byte apostrophe
// counts as one character.
size_t Characters(std::string_view text) {
  return std::count_if(text.begin(), text.end(),
                       [](char c) { return (static_cast<uint8_t>(c) & 0xC0) != 0x80; });
}

// Columns 2-13 without the filling.
std::string_view Field(std::string_view line) {
  // With no space in the twelve columns, the whole twelve are taken as the field.
  std::string_view field = line.substr(1, 12);
  return field.substr(0, field.find(' '));
}

std::string_view Mnemonic(std::string_view line) { return line.substr(13); }

// Reads pairs of hex digits: "DDCB06" gives DD, CB, 06; a last odd digit is dropped.
std::vector<uint8_t> FieldBytes(std::string_view field) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < field.size(); i += 2) {
    bytes.push_back(static_cast<uint8_t>(std::stoi(std::string(field.substr(i, 2)), nullptr, 16)));
  }
  return bytes;
}

// The group an instruction row belongs to: "" for unprefixed rows.
std::string_view Group(std::string_view field) {
  // Two digits are unprefixed, four give a one-byte prefix (CB, ED, DD, FD), six give DDCB or
  // FDCB.
  if (field.size() == 2) return "";
  if (field.size() == 4) return field.substr(0, 2);
  return field.substr(0, 4);
}

// Lines 7..1274, the instruction rows.
std::vector<std::string_view> InstructionLines() {
  const auto lines = Lines(List());
  // Drops the six header lines and the last line, the end marker.
  return {lines.begin() + 6, lines.end() - 1};
}

TEST(MnemonicList, ShapeCharactersAndLineBreaks) {
  const std::string& list = List();
  const auto lines = Lines(list);
  // 1275 lines: 6 headers, 1268 instruction rows and the end marker.
  ASSERT_EQ(lines.size(), 1275u);
  EXPECT_EQ(Characters(list), 32629u);
  // The one non-ASCII character takes three bytes.
  EXPECT_EQ(list.size(), 32631u);
  // Every line but the last ends in CRLF, and there is no lone CR or LF.
  EXPECT_EQ(std::count(list.begin(), list.end(), '\r'), 1274);
  EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), 1274);
  EXPECT_EQ(lines.back(), ">end of file");

  size_t longest = 0;
  for (std::string_view line : lines) longest = std::max(longest, Characters(line));
  EXPECT_EQ(longest, 32u);
  // The longest line is this ED70 row, 32 characters.
  EXPECT_EQ(Characters(">ED70        IN F,(C)* / IN (C)*"), 32u);
  EXPECT_NE(list.find(">ED70        IN F,(C)* / IN (C)*\r\n"), std::string::npos);
}

TEST(MnemonicList, OnlyNonAsciiCharacterIsTheApostropheOfExAf) {
  const std::string& list = List();
  const std::string apostrophe = "\u2019";
  const size_t at = list.find(apostrophe);
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(list.find(apostrophe, at + 1), std::string::npos);
  // Every byte with the top bit set belongs to the single apostrophe.
  const size_t non_ascii = std::count_if(list.begin(), list.end(), [](char c) { return c & 0x80; });
  EXPECT_EQ(non_ascii, apostrophe.size());
  EXPECT_NE(list.find(">08          EX AF,AF\u2019\r\n"), std::string::npos);
}

TEST(MnemonicList, EveryLineHasTheColumnLayout) {
  const auto lines = Lines(List());
  // The end marker is left out because its text has a different layout.
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    const std::string_view line = lines[i];
    SCOPED_TRACE(line);
    // At least 14 bytes, so Mnemonic is never empty and front and back are safe.
    ASSERT_GE(line.size(), 14u);
    EXPECT_EQ(line[0], '>');
    const std::string_view column = line.substr(1, 12);
    const std::string_view field = Field(line);
    EXPECT_TRUE(field.size() == 2 || field.size() == 4 || field.size() == 6);
    EXPECT_EQ(field.find_first_not_of("0123456789ABCDEF"), std::string_view::npos);
    // After the field, only spaces fill up to column 13.
    EXPECT_EQ(column.find_first_not_of(' ', field.size()), std::string_view::npos);
    EXPECT_NE(Mnemonic(line).front(), ' ');
    EXPECT_NE(Mnemonic(line).back(), ' ');
  }
}

TEST(MnemonicList, HeaderLinesNameThePrefixes) {
  const auto lines = Lines(List());
  const char* headers[] = {">CB          CB", ">ED          ED",     ">DD          DD",
                           ">FD          FD", ">DDCB        DDCB", ">FDCB        FDCB"};
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(lines[i], headers[i]);
}

TEST(MnemonicList, RowsAndStarsPerGroup) {
  struct GroupCount {
    std::string_view group;
    int rows;
    int starred;
  };
  // 252 unprefixed rows (256 less the four prefix bytes); ED has 78 rows. The rows add up to 1268
  // and the stars to 570.
  const GroupCount expected[] = {{"", 252, 0},     {"CB", 256, 8},     {"ED", 78, 20},    {"DD", 85, 46},
                                 {"FD", 85, 46},   {"DDCB", 256, 225}, {"FDCB", 256, 225}};
  const auto rows = InstructionLines();
  EXPECT_EQ(rows.size(), 1268u);
  int total_starred = 0;
  for (const GroupCount& g : expected) {
    int count = 0, starred = 0;
    for (std::string_view line : rows) {
      if (Group(Field(line)) != g.group) continue;
      ++count;
      if (Mnemonic(line).back() == '*') ++starred;
    }
    EXPECT_EQ(count, g.rows) << "group '" << g.group << "'";
    EXPECT_EQ(starred, g.starred) << "group '" << g.group << "'";
    total_starred += starred;
  }
  EXPECT_EQ(total_starred, 570);
}

TEST(MnemonicList, InstructionRowsAreSortedByOpcodeBytes) {
  const auto rows = InstructionLines();
  for (size_t i = 1; i < rows.size(); ++i) {
    // Byte vectors compare lexicographically and strictly, so no two rows share a key and DD CB
    // rows sort between DD BE and DD E1.
    EXPECT_LT(FieldBytes(Field(rows[i - 1])), FieldBytes(Field(rows[i]))) << rows[i - 1] << " / " << rows[i];
  }
}

TEST(MnemonicList, LineRangesFollowTheByteOrder) {
  struct Range {
    size_t first, last;  // 1-based line numbers
    std::string_view group, first_line, last_line;
  };
  // Because of that order the groups interleave: the CB block sits after CA, the DDCB block splits
  // the DD rows at CB, and the unprefixed rows are cut by each prefix block.
  const Range ranges[] = {
      {7, 209, "", ">00          NOP", ">CA          JP Z,(nn)"},
      {210, 465, "CB", ">CB00        RLC B", ">CBFF        SET 7,A"},
      {466, 482, "", ">CC          CALL Z,(nn)", ">DC          CALL C,(nn)"},
      {483, 562, "DD", ">DD09        ADD IX,BC", ">DDBE        CP (IX+d)"},
      {563, 818, "DDCB", ">DDCB00      LD B,RLC (IX+d)*", ">DDCBFF      LD A,SET 7,(IX+d)*"},
      {819, 823, "DD", ">DDE1        POP IX", ">DDF9        LD SP,IX"},
      {824, 838, "", ">DE          SBC A,n", ">EC          CALL PE,(nn)"},
      {839, 916, "ED", ">ED40        IN B,(C)", ">EDBB        OTDR"},
      {917, 931, "", ">EE          XOR n", ">FC          CALL M,(nn)"},
      {932, 1011, "FD", ">FD09        ADD IY,BC", ">FDBE        CP (IY+d)"},
      {1012, 1267, "FDCB", ">FDCB00      LD B,RLC (IY+d)*", ">FDCBFF      LD A,SET 7,(IY+d)*"},
      {1268, 1272, "FD", ">FDE1        POP IY", ">FDF9        LD SP,IY"},
      {1273, 1274, "", ">FE          CP n", ">FF          RST 38H"},
  };
  const auto lines = Lines(List());
  size_t covered = 6;
  for (const Range& r : ranges) {
    SCOPED_TRACE(r.first_line);
    EXPECT_EQ(r.first, covered + 1);
    EXPECT_EQ(lines[r.first - 1], r.first_line);
    EXPECT_EQ(lines[r.last - 1], r.last_line);
    for (size_t n = r.first; n <= r.last; ++n) EXPECT_EQ(Group(Field(lines[n - 1])), r.group) << lines[n - 1];
    covered = r.last;
  }
  EXPECT_EQ(covered, 1274u);
}

struct Lookup {
  std::string_view prefix;
  int opcode;
  std::string_view text;
};

// The prefix headers, placeholders, stars, the missing ED rows and a sample
// of each row-formation rule.
constexpr Lookup kLookups[] = {
    {"", 0xCB, "CB"},
    {"", 0xDD, "DD"},
    {"", 0xED, "ED"},
    {"", 0xFD, "FD"},
    {"DD", 0xCB, "DDCB"},
    {"FD", 0xCB, "FDCB"},
    {"", 0x00, "NOP"},
    {"", 0x01, "LD BC,nn"},
    {"", 0x08, "EX AF,AF\u2019"},
    {"", 0x10, "DJNZ (PC+e)"},
    {"", 0x38, "JR C,(PC+e)"},
    {"", 0x39, "ADD HL,SP"},
    {"", 0x22, "LD (nn),HL"},
    {"", 0x3B, "DEC SP"},
    {"", 0x36, "LD (HL),n"},
    {"", 0x27, "DAA"},
    {"", 0x46, "LD B,(HL)"},
    {"", 0x76, "HALT"},
    {"", 0x77, "LD (HL),A"},
    {"", 0x96, "SUB (HL)"},
    {"", 0xBF, "CP A"},
    {"", 0x9A, "SBC A,D"},
    {"", 0xC0, "RET NZ"},
    {"", 0xF1, "POP AF"},
    {"", 0xD9, "EXX"},
    {"", 0xE9, "JP (HL)"},
    {"", 0xFA, "JP M,(nn)"},
    {"", 0xC3, "JP (nn)"},
    {"", 0xD3, "OUT (n),A"},
    {"", 0xEB, "EX DE,HL"},
    {"", 0xE4, "CALL PO,(nn)"},
    {"", 0xC5, "PUSH BC"},
    {"", 0xCD, "CALL (nn)"},
    {"", 0xD6, "SUB n"},
    {"", 0xCE, "ADC A,n"},
    {"", 0xC7, "RST 0H"},
    {"", 0xCF, "RST 8H"},
    {"", 0xD7, "RST 10H"},
    {"CB", 0x06, "RLC (HL)"},
    {"CB", 0x30, "SLL B*"},
    {"CB", 0x36, "SLL (HL)*"},
    {"CB", 0x3F, "SRL A"},
    {"CB", 0x7E, "BIT 7,(HL)"},
    {"CB", 0x80, "RES 0,B"},
    {"ED", 0x00, "Unknown!"},
    {"ED", 0x3F, "Unknown!"},
    {"ED", 0x77, "Unknown!"},
    {"ED", 0x7F, "Unknown!"},
    {"ED", 0xA4, "Unknown!"},
    {"ED", 0xBC, "Unknown!"},
    {"ED", 0xFF, "Unknown!"},
    {"ED", 0x70, "IN F,(C)* / IN (C)*"},
    {"ED", 0x71, "OUT (C),0*"},
    {"ED", 0x79, "OUT (C),A"},
    {"ED", 0x42, "SBC HL,BC"},
    {"ED", 0x7A, "ADC HL,SP"},
    {"ED", 0x63, "LD (nn),HL"},
    {"ED", 0x4B, "LD BC,(nn)"},
    {"ED", 0x44, "NEG"},
    {"ED", 0x4C, "NEG*"},
    {"ED", 0x45, "RETN"},
    {"ED", 0x4D, "RETI"},
    {"ED", 0x55, "RETN*"},
    {"ED", 0x46, "IM 0"},
    {"ED", 0x4E, "IM 0/1*"},
    {"ED", 0x5E, "IM 2"},
    {"ED", 0x66, "IM 0*"},
    {"ED", 0x7E, "IM 2*"},
    {"ED", 0x5F, "LD A,R"},
    {"ED", 0x6F, "RLD"},
    {"ED", 0xA3, "OUTI"},
    {"ED", 0xB1, "CPIR"},
    {"ED", 0xBB, "OTDR"},
    {"DD", 0x00, "Unknown!"},
    {"DD", 0x76, "Unknown!"},
    {"DD", 0xEB, "Unknown!"},
    {"DD", 0xDD, "Unknown!"},
    {"DD", 0x21, "LD IX,nn"},
    {"DD", 0x29, "ADD IX,IX"},
    {"DD", 0x2A, "LD IX,(nn)"},
    {"DD", 0x26, "LD IXH,n*"},
    {"DD", 0x2D, "DEC IXL*"},
    {"DD", 0x36, "LD (IX+d),n"},
    {"DD", 0x44, "LD B,IXH*"},
    {"DD", 0x65, "LD IXH,IXL*"},
    {"DD", 0x66, "LD H,(IX+d)"},
    {"DD", 0x74, "LD (IX+d),H"},
    {"DD", 0x85, "ADD A,IXL*"},
    {"DD", 0xBE, "CP (IX+d)"},
    {"DD", 0xE3, "EX (SP),IX"},
    {"DD", 0xE5, "PUSH IX"},
    {"DD", 0xE9, "JP (IX)"},
    {"FD", 0x65, "LD IYH,IYL*"},
    {"FD", 0xE9, "JP (IY)"},
    {"FD", 0x9C, "SBC A,IYH*"},
    {"DDCB", 0x00, "LD B,RLC (IX+d)*"},
    {"DDCB", 0x06, "RLC (IX+d)"},
    {"DDCB", 0x31, "LD C,SLL (IX+d)*"},
    {"DDCB", 0x36, "SLL (IX+d)*"},
    {"DDCB", 0x40, "BIT 0,(IX+d)*"},
    {"DDCB", 0x46, "BIT 0,(IX+d)"},
    {"DDCB", 0x7D, "BIT 7,(IX+d)*"},
    {"DDCB", 0x86, "RES 0,(IX+d)"},
    {"DDCB", 0xFB, "LD E,SET 7,(IX+d)*"},
    {"DDCB", 0xFE, "SET 7,(IX+d)"},
    {"FDCB", 0xFF, "LD A,SET 7,(IY+d)*"},
    {"FDCB", 0x36, "SLL (IY+d)*"},
    {"dd", 0x21, "Unknown!"},  // the key is case-sensitive
    {"", 300, "Unknown!"},     // no row has three digits
    {"", -1, "Unknown!"},
};

TEST(MnemonicText, LooksUpTheEmbeddedList) {
  for (const Lookup& l : kLookups) {
    EXPECT_EQ(MnemonicText(List(), l.prefix, l.opcode), l.text) << "'" << l.prefix << "' " << Hex2(l.opcode);
  }
}

// 85 opcodes, the DD row count in the group table.
TEST(MnemonicText, DdRowsAreExactlyTheIndexForms) {
  const std::set<int> dd_opcodes = {
      0x09, 0x19, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x34,
      0x35, 0x36, 0x39, 0x44, 0x45, 0x46, 0x4C, 0x4D, 0x4E, 0x54, 0x55, 0x56, 0x5C, 0x5D, 0x5E,
      0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E,
      0x6F, 0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x77, 0x7C, 0x7D, 0x7E, 0x84, 0x85, 0x86, 0x8C,
      0x8D, 0x8E, 0x94, 0x95, 0x96, 0x9C, 0x9D, 0x9E, 0xA4, 0xA5, 0xA6, 0xAC, 0xAD, 0xAE, 0xB4,
      0xB5, 0xB6, 0xBC, 0xBD, 0xBE, 0xE1, 0xE3, 0xE5, 0xE9, 0xF9};
  ASSERT_EQ(dd_opcodes.size(), 85u);
  for (int o = 0; o < 256; ++o) {
    // Looking up CB under DD finds the DDCB header and returns "DDCB".
    if (o == 0xCB) continue;  // finds the DDCB header
    const std::string dd = MnemonicText(List(), "DD", o);
    const std::string fd = MnemonicText(List(), "FD", o);
    EXPECT_EQ(dd != "Unknown!", dd_opcodes.count(o) == 1) << Hex2(o) << " " << dd;
    // FD is DD with IY for IX.
    std::string expected_fd = dd;
    // Each IX becomes IY, which also turns IXH and IXL into IYH and IYL; "Unknown!" has no IX and
    // stays the same.
    for (size_t at = 0; (at = expected_fd.find("IX", at)) != std::string::npos;) expected_fd[at + 1] = 'Y';
    EXPECT_EQ(fd, expected_fd) << Hex2(o);
  }
}

TEST(MnemonicText, EdRowsExistOnlyWhereDefined) {
  for (int o = 0; o < 256; ++o) {
    // Rows exist for 40h to 7Fh except 77h and 7Fh, and for A0h to BFh where the low three bits
    // are 0 to 3: 62 + 16 = 78.
    const bool defined = (o >= 0x40 && o <= 0x7F && o != 0x77 && o != 0x7F) ||
                         (o >= 0xA0 && o <= 0xBF && (o & 7) <= 3);
    EXPECT_EQ(MnemonicText(List(), "ED", o) != "Unknown!", defined) << Hex2(o);
  }
}

TEST(MnemonicText, EveryCbAndIndexedBitOpcodeHasARow) {
  for (std::string_view prefix : {"CB", "DDCB", "FDCB"}) {
    for (int o = 0; o < 256; ++o) EXPECT_NE(MnemonicText(List(), prefix, o), "Unknown!") << prefix << Hex2(o);
  }
}

TEST(MnemonicText, EveryUnprefixedOpcodeHasARow) {
  for (int o = 0; o < 256; ++o) EXPECT_NE(MnemonicText(List(), "", o), "Unknown!") << Hex2(o);
}

// Hand-made lists for the text cutting rules.
TEST(MnemonicText, CutsFiftyCharactersWithoutSplittingOne) {
  // Character 50 of the text is the three-byte apostrophe.
  const std::string text49(49, 'A');
  // The cut counts characters, not bytes: the apostrophe is the 50th and stays whole, and B, the
  // 51st, is dropped.
  const std::string list = ">00    " + text49 + "\u2019B\r\n>end of file";
  EXPECT_EQ(MnemonicText(list, "", 0), text49 + "\u2019");
}

TEST(MnemonicText, CutsAtCarriageReturnAndTrimsSpaces) {
  // The text ends at the CR and loses its surrounding spaces; a row of only spaces gives an empty
  // string.
  const std::string list = ">00           NOP   \r\n>01             \r\n>end of file";
  EXPECT_EQ(MnemonicText(list, "", 0), "NOP");
  EXPECT_EQ(MnemonicText(list, "", 1), "");
  // Fewer than seven characters after the match: nothing to take.
  EXPECT_EQ(MnemonicText(">03 ", "", 3), "");
}

TEST(MnemonicText, MatchesWholeFieldsAndTakesTheFirst) {
  // The CB 06 key is not found inside the DDCB06 field, and of the two CB07 rows the first wins;
  // an empty list gives "Unknown!".
  const std::string list = ">DDCB06      RLC (IX+d)\r\n>CB07        RLC A\r\n>CB07        SECOND";
  EXPECT_EQ(MnemonicText(list, "CB", 0x06), "Unknown!");
  EXPECT_EQ(MnemonicText(list, "CB", 0x07), "RLC A");
  EXPECT_EQ(MnemonicText("", "", 0), "Unknown!");
}

}  // namespace
}  // namespace primo
