// Breakpoint conditions: what they accept and compute, and where they say a
// refused text goes wrong.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "cpu/cpu.h"
#include "debug/condition.h"

namespace primo {
namespace {

class ConditionTest : public testing::Test {
 protected:
  // The values give each case a known answer: BC = 012Ch = 300, HL = 8010h where Mem holds 55h,
  // HL' = 1234h, IX = 9000h where Mem holds 9, SP = FFF0h.
  void SetUp() override {
    cpu->A = 0x3C;
    cpu->B = 0x01;
    cpu->C = 0x2C;  // BC = 300
    cpu->H = 0x80;
    cpu->L = 0x10;
    cpu->AltA = 7;
    cpu->AltH = 0x12;
    cpu->AltL = 0x34;
    cpu->IX = 0x9000;
    cpu->SP = 0xFFF0;
    cpu->DecomposeF(0x41);  // Z and C set
    cpu->AltFlagZ = 0;
    cpu->Mem[0x8010] = 0x55;
    // Zeroed explicitly so "[8000h] == 0" rests on this line, not on the starting contents of Mem.
    cpu->Mem[0x8000] = 0;
    cpu->Mem[0x9000] = 9;
  }

  // A fresh Cpu for each test, built before SetUp fills it in.
  std::unique_ptr<Cpu> cpu = std::make_unique<Cpu>();
};

TEST_F(ConditionTest, AcceptedTextsAndTheirValues) {
  struct Case {
    const char* text;
    int64_t value;
  };
  // Each value is what Evaluate returns: comparisons and logic give 0 or 1, a bare register or
  // byte read gives its value, e.g. "1 == 1 == 1" is (1 == 1) == 1, which is 1.
  const Case cases[] = {
      {"A == 3Ch && (HL) != 0", 1},
      {"a == 0x3c", 1},
      {"A == 60", 1},
      {"BC > 100", 1},
      {"BC <= 299", 0},
      {"BC >= 300 && BC < 301", 1},
      {"[8000h] == 0", 1},
      {"[HL] == 55h", 1},
      {"(HL)", 0x55},
      {"(IX) == 9", 1},
      {"( A )", 0x3C},  // grouping, not a read
      {"HL'", 0x1234},
      {"A' == 7", 1},
      {"F", 0x41},
      {"FlagZ && flagc && !FlagS", 1},
      {"AltFlagZ", 0},
      {"Z && !NZ && !NC && P", 1},
      {"A == 1 || B == 1", 1},
      {"!(A == 1 || B == 2)", 1},
      {"1 == 1 == 1", 1},  // comparisons chain left to right
      {"SP == 0FFF0h", 1},
      {"PC == 0", 1},
      {"65535", 65535},
      {"\tA\t!=\t0 ", 1},
  };
  // Each case parses into a fresh Condition; Holds is checked to be Evaluate's value tested
  // against zero, and Text must give back the input exactly, tabs and trailing space included.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Condition condition;
    std::string error;
    ASSERT_TRUE(condition.Parse(c.text, error)) << error;
    EXPECT_EQ(condition.Evaluate(*cpu), c.value);
    EXPECT_EQ(condition.Holds(*cpu), c.value != 0);
    EXPECT_EQ(condition.Text(), c.text);
  }
}

TEST_F(ConditionTest, RefusedTextsNameTheColumn) {
  struct Case {
    const char* text;
    const char* says;
  };
  const Case cases[] = {
      {"", "is empty at column 1"},
      {"A ==", "ends where a value was expected at column 5"},
      {"A = 3", "uses \"=\"; compare with \"==\" at column 3"},
      {"FFh == A", "names \"FFh\", which is no register or flag (hex numbers start with a digit: 0FFh) at column 1"},
      {"A == 3G", "has \"3G\", which is no number at column 6"},
      {"BC > 70000", "has 70000, above 65535 at column 6"},
      {"(A == 1", "has a \"(\" that is not closed at column 1"},
      {"[8000h == 0", "has a \"[\" that is not closed at column 1"},
      {"A == 1)", "has \")\" where an operator or the end was expected at column 7"},
      {"A & B", "has \"&\" where an operator or the end was expected at column 3"},
      {"A == @", "has \"@\" where a value was expected at column 6"},
      {"IXH == 1", "names \"IXH\", which is no register or flag"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Condition condition;
    std::string error;
    // A valid condition goes in first, so each refusal can be checked to keep it.
    ASSERT_TRUE(condition.Parse("A == 1", error));
    EXPECT_FALSE(condition.Parse(c.text, error));
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    // Besides the fragment, the error must quote the whole refused text.
    EXPECT_NE(error.find(std::string("\"") + c.text + "\""), std::string::npos) << error;
    EXPECT_EQ(condition.Text(), "A == 1");  // the old condition stays
  }
}

TEST_F(ConditionTest, LongOrDeeplyNestedTextsAreRefusedNotOverflowed) {
  Condition condition;
  std::string error;
  // One hundred thousand '(' are refused by the length limit of 200 before any nesting is parsed;
  // 90 levels in 181 characters still parse and evaluate to A, 3Ch.
  EXPECT_FALSE(condition.Parse(std::string(100000, '('), error));
  EXPECT_NE(error.find("longer than 200"), std::string::npos) << error;
  const std::string nested = std::string(90, '(') + "A" + std::string(90, ')');
  ASSERT_TRUE(condition.Parse(nested, error)) << error;
  EXPECT_EQ(condition.Evaluate(*cpu), 0x3C);
}

TEST_F(ConditionTest, ByteReadsStayInsideMemory) {
  Condition condition;
  std::string error;
  // IX = 7FFFFFFFh cannot index Mem directly; the read is expected to give the byte at
  // Mem[kMemMask], set just below.
  cpu->IX = 0x7FFFFFFF;  // a register the panel has forced out of range
  cpu->Mem[kMemMask] = 0xAA;
  ASSERT_TRUE(condition.Parse("(IX)", error));
  EXPECT_EQ(condition.Evaluate(*cpu), 0xAA);
}

}  // namespace
}  // namespace primo
