// Breakpoint conditions: a small expression over registers, flags and memory,
// compiled once when the breakpoint is set and evaluated on each hit.
//   A == 3Ch && (HL) != 0      BC > 100      [8000h] == 0      !FlagZ || NC
// Names are case-blind: A..L, I, R, F, IX, IY, SP, PC, AF, BC, DE, HL and the
// alternates with a quote (A', BC'); FlagS FlagZ Flag5 FlagH Flag3 FlagPV
// FlagN FlagC (and AltFlag...); the condition codes NZ Z NC PO PE P M (C is
// the register: write FlagC). (BC) (DE) (HL) (SP) (IX) (IY) and [expr] read a
// byte. Numbers: decimal, 3Ch (starting with a digit) or 0x3C, 0..65535.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace primo {

class Cpu;

class Condition {
 public:
  // Empty condition: always true.
  Condition() = default;

  // On failure returns false, leaves *this as it was and sets `error` to a
  // message naming the text and the column (from 1) where it went wrong.
  bool Parse(std::string_view text, std::string& error);

  bool Empty() const { return code_.empty(); }
  const std::string& Text() const { return text_; }
  bool Holds(const Cpu& cpu) const;
  // The value of the whole expression (1/0 for comparisons and logic).
  int64_t Evaluate(const Cpu& cpu) const;

  enum class Op : uint8_t {
    Number, Register, ReadByte, Not, Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual, And, Or
  };
  struct Instr {
    Op op;
    int32_t operand;  // the number, or the register's index
  };

 private:
  std::vector<Instr> code_;  // postfix
  std::string text_;
};

}  // namespace primo
