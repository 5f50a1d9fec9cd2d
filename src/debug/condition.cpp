/*
 * Compiles a breakpoint condition into postfix code and runs it against the CPU. Parser reads the
 * text by recursive descent and appends Instr entries to the caller's vector as each operand and
 * operator completes. Register operands are indexes into kNames, whose entries each read one
 * register, flag or condition code from a Cpu. Condition::Parse keeps the code and text only if
 * the whole text parses. Evaluate runs the code on a stack of int64 values, where comparisons and
 * logic give 0 or 1.
 */
#include "debug/condition.h"

#include <array>
#include <cctype>

#include "cpu/cpu.h"

namespace primo {
namespace {

using Reader = int32_t (*)(const Cpu&);

// One readable name and the captureless function that reads its value; the lambdas in kNames
// convert to the Reader pointer.
struct Name {
  std::string_view name;
  Reader read;
};

// e.g. H=12h, L=34h gives 1234h.
int32_t Pair(int32_t high, int32_t low) { return high * 256 + low; }
// The same bit weights as ComposeF, so bits 5 and 3 stay 0 in F' as they do in F.
int32_t AltF(const Cpu& c) {
  return 128 * c.AltFlagS + 64 * c.AltFlagZ + 16 * c.AltFlagH + 4 * c.AltFlagPV + 2 * c.AltFlagN + c.AltFlagC;
}

// Upper-case names; the lookup upper-cases the input.
constexpr std::array kNames = {
    Name{"A", [](const Cpu& c) { return c.A; }},
    Name{"B", [](const Cpu& c) { return c.B; }},
    Name{"C", [](const Cpu& c) { return c.C; }},
    Name{"D", [](const Cpu& c) { return c.D; }},
    Name{"E", [](const Cpu& c) { return c.E; }},
    Name{"H", [](const Cpu& c) { return c.H; }},
    Name{"L", [](const Cpu& c) { return c.L; }},
    Name{"F", [](const Cpu& c) { return c.ComposeF(); }},
    Name{"I", [](const Cpu& c) { return c.I; }},
    Name{"R", [](const Cpu& c) { return c.R; }},
    Name{"A'", [](const Cpu& c) { return c.AltA; }},
    Name{"B'", [](const Cpu& c) { return c.AltB; }},
    Name{"C'", [](const Cpu& c) { return c.AltC; }},
    Name{"D'", [](const Cpu& c) { return c.AltD; }},
    Name{"E'", [](const Cpu& c) { return c.AltE; }},
    Name{"H'", [](const Cpu& c) { return c.AltH; }},
    Name{"L'", [](const Cpu& c) { return c.AltL; }},
    Name{"F'", [](const Cpu& c) { return AltF(c); }},
    Name{"AF", [](const Cpu& c) { return Pair(c.A, c.ComposeF()); }},
    Name{"BC", [](const Cpu& c) { return Pair(c.B, c.C); }},
    Name{"DE", [](const Cpu& c) { return Pair(c.D, c.E); }},
    Name{"HL", [](const Cpu& c) { return Pair(c.H, c.L); }},
    Name{"AF'", [](const Cpu& c) { return Pair(c.AltA, AltF(c)); }},
    Name{"BC'", [](const Cpu& c) { return Pair(c.AltB, c.AltC); }},
    Name{"DE'", [](const Cpu& c) { return Pair(c.AltD, c.AltE); }},
    Name{"HL'", [](const Cpu& c) { return Pair(c.AltH, c.AltL); }},
    Name{"IX", [](const Cpu& c) { return c.IX; }},
    Name{"IY", [](const Cpu& c) { return c.IY; }},
    Name{"SP", [](const Cpu& c) { return c.SP; }},
    Name{"PC", [](const Cpu& c) { return c.PC; }},
    Name{"FLAGS", [](const Cpu& c) { return int32_t{c.FlagS}; }},
    Name{"FLAGZ", [](const Cpu& c) { return int32_t{c.FlagZ}; }},
    Name{"FLAG5", [](const Cpu& c) { return int32_t{c.Flag5}; }},
    Name{"FLAGH", [](const Cpu& c) { return int32_t{c.FlagH}; }},
    Name{"FLAG3", [](const Cpu& c) { return int32_t{c.Flag3}; }},
    Name{"FLAGPV", [](const Cpu& c) { return int32_t{c.FlagPV}; }},
    Name{"FLAGN", [](const Cpu& c) { return int32_t{c.FlagN}; }},
    Name{"FLAGC", [](const Cpu& c) { return int32_t{c.FlagC}; }},
    Name{"ALTFLAGS", [](const Cpu& c) { return int32_t{c.AltFlagS}; }},
    Name{"ALTFLAGZ", [](const Cpu& c) { return int32_t{c.AltFlagZ}; }},
    Name{"ALTFLAG5", [](const Cpu& c) { return int32_t{c.AltFlag5}; }},
    Name{"ALTFLAGH", [](const Cpu& c) { return int32_t{c.AltFlagH}; }},
    Name{"ALTFLAG3", [](const Cpu& c) { return int32_t{c.AltFlag3}; }},
    Name{"ALTFLAGPV", [](const Cpu& c) { return int32_t{c.AltFlagPV}; }},
    Name{"ALTFLAGN", [](const Cpu& c) { return int32_t{c.AltFlagN}; }},
    Name{"ALTFLAGC", [](const Cpu& c) { return int32_t{c.AltFlagC}; }},
    // The condition codes of JP cc, as 1 when the jump would be taken.
    Name{"NZ", [](const Cpu& c) { return int32_t{c.FlagZ == 0}; }},
    Name{"Z", [](const Cpu& c) { return int32_t{c.FlagZ}; }},
    Name{"NC", [](const Cpu& c) { return int32_t{c.FlagC == 0}; }},
    Name{"PO", [](const Cpu& c) { return int32_t{c.FlagPV == 0}; }},
    Name{"PE", [](const Cpu& c) { return int32_t{c.FlagPV}; }},
    Name{"P", [](const Cpu& c) { return int32_t{c.FlagS == 0}; }},
    Name{"M", [](const Cpu& c) { return int32_t{c.FlagS}; }},
};

// The index found is the operand of a Register instruction, and Evaluate indexes kNames with it
// directly; -1 means no such name. "C" finds the register, not the carry condition; the carry flag
// is FLAGC and its inverse is NC.
int FindName(std::string_view upper) {
  for (size_t i = 0; i < kNames.size(); ++i)
    if (kNames[i].name == upper) return static_cast<int>(i);
  return -1;
}

// Only these names may appear as "(name)" for a byte read; "(A)" or "(HL')" falls through to an
// ordinary group and yields the value itself.
bool IsPairForRead(std::string_view upper) {
  return upper == "BC" || upper == "DE" || upper == "HL" || upper == "SP" || upper == "IX" || upper == "IY";
}

// Numbers above this are refused, and NumberValue stops accumulating past it.
constexpr int64_t kMaxNumber = 65535;
constexpr size_t kMaxLength = 200;

// Recursive descent straight into postfix code.
//   or := and {"||" and}   and := cmp {"&&" cmp}   cmp := unary {relop unary}
//   unary := "!" unary | primary
//   primary := number | name | "(" pair ")" | "[" or "]" | "(" or ")"
class Parser {
 public:
  // The parser keeps a view of the text and a reference to the output, so both must outlive it;
  // instructions are appended, never replaced.
  Parser(std::string_view text, std::vector<Condition::Instr>& code) : text_(text), code_(code) {}

  // Errors carry a 1-based column; a text over the limit fails before any parsing, at column 201.
  bool Run(std::string& error) {
    // Nesting costs stack in the parser; no real condition comes near this.
    if (text_.size() > kMaxLength) return FailAt(kMaxLength, "is longer than 200 characters", error);
    SkipSpace();
    // A text of only spaces or tabs is refused here.
    if (AtEnd()) return Fail("is empty", error);
    if (!ParseOr(error)) return false;
    SkipSpace();
    // A complete expression followed by more text, e.g. "A 3", is refused at the first leftover
    // character.
    if (!AtEnd()) return Fail("has \"" + std::string(1, text_[pos_]) + "\" where an operator or the end was expected", error);
    return true;
  }

 private:
  bool AtEnd() const { return pos_ >= text_.size(); }
  void SkipSpace() {
    while (!AtEnd() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
  }
  // Spaces before the token are consumed even when it does not match, and there is no
  // word-boundary check, so callers that back up must reset pos_ themselves.
  bool Accept(std::string_view token) {
    SkipSpace();
    if (text_.substr(pos_, token.size()) != token) return false;
    pos_ += token.size();
    return true;
  }
  bool Fail(const std::string& what, std::string& error) const { return FailAt(pos_, what, error); }
  bool FailAt(size_t at, const std::string& what, std::string& error) const {
    error = "condition \"" + std::string(text_) + "\" " + what + " at column " + std::to_string(at + 1);
    return false;
  }
  void Emit(Condition::Op op, int32_t operand = 0) { code_.push_back({op, operand}); }

  // Each operator is emitted after its right operand, giving postfix in left-to-right order: "A==1
  // || B==2" becomes A 1 == B 2 == ||. Both sides are always evaluated; nothing short-circuits.
  bool ParseOr(std::string& error) {
    if (!ParseAnd(error)) return false;
    while (Accept("||")) {
      if (!ParseAnd(error)) return false;
      Emit(Condition::Op::Or);
    }
    return true;
  }

  // "&&" binds tighter than "||", so "A||B&&C" groups as A||(B&&C).
  bool ParseAnd(std::string& error) {
    if (!ParseCompare(error)) return false;
    while (Accept("&&")) {
      if (!ParseCompare(error)) return false;
      Emit(Condition::Op::And);
    }
    return true;
  }

  // Comparisons chain left to right on their 0/1 results: "1<2<3" is (1<2)<3, i.e. 1<3, which is
  // 1.
  bool ParseCompare(std::string& error) {
    if (!ParseUnary(error)) return false;
    for (;;) {
      using enum Condition::Op;
      Condition::Op op;
      SkipSpace();
      // The operator's start is kept so that the "=" error points at it rather than at the spaces
      // before it.
      const size_t at = pos_;
      // Two-character operators first, so "<=" is not read as "<".
      if (Accept("==")) op = Equal;
      else if (Accept("!=")) op = NotEqual;
      else if (Accept("<=")) op = LessEqual;
      else if (Accept(">=")) op = GreaterEqual;
      else if (Accept("<")) op = Less;
      else if (Accept(">")) op = Greater;
      else if (Accept("=")) return FailAt(at, "uses \"=\"; compare with \"==\"", error);
      else return true;
      if (!ParseUnary(error)) return false;
      Emit(op);
    }
  }

  // "!" applies to the whole unary that follows and can repeat, so "!!A" emits Not twice and gives
  // 1 for any non-zero A.
  bool ParseUnary(std::string& error) {
    if (Accept("!")) {
      if (!ParseUnary(error)) return false;
      Emit(Condition::Op::Not);
      return true;
    }
    return ParsePrimary(error);
  }

  bool ParsePrimary(std::string& error) {
    SkipSpace();
    if (AtEnd()) return Fail("ends where a value was expected", error);
    const char c = text_[pos_];
    if (c == '(') {
      // "(HL)" is a byte read, as the Z80 writes it; anything else groups.
      const size_t open = pos_++;
      // Position just past "(": if what follows is not a pair name and ")", parsing restarts here
      // as a group, undoing what Word and Accept consumed. "(hl)" reads the byte at HL, while "(HL
      // == 3)" is a grouped comparison.
      const size_t save = pos_;
      SkipSpace();
      const std::string name = Word();
      if (IsPairForRead(name) && Accept(")")) {
        Emit(Condition::Op::Register, FindName(name));
        Emit(Condition::Op::ReadByte);
        return true;
      }
      pos_ = save;
      if (!ParseOr(error)) return false;
      if (!Accept(")")) return FailAt(open, "has a \"(\" that is not closed", error);
      return true;
    }
    // Any expression may give the address, e.g. "[IX]" or "[0FFh] == 3"; Evaluate masks it before
    // reading.
    if (c == '[') {
      const size_t open = pos_++;
      if (!ParseOr(error)) return false;
      if (!Accept("]")) return FailAt(open, "has a \"[\" that is not closed", error);
      Emit(Condition::Op::ReadByte);
      return true;
    }
    // Numbers must start with a digit, so a hex value written FFh is looked up as a name and
    // refused with the hint to write 0FFh.
    if (std::isdigit(static_cast<unsigned char>(c))) return ParseNumber(error);
    if (std::isalpha(static_cast<unsigned char>(c))) {
      const size_t start = pos_;
      const std::string name = Word();
      const int index = FindName(name);
      // The error quotes the name as typed, not the upper-cased word.
      if (index < 0) {
        return FailAt(start, "names \"" + std::string(text_.substr(start, pos_ - start)) +
                                 "\", which is no register or flag (hex numbers start with a digit: 0FFh)",
                      error);
      }
      Emit(Condition::Op::Register, index);
      return true;
    }
    return Fail("has \"" + std::string(1, c) + "\" where a value was expected", error);
  }

  // A name, upper-cased, with a trailing quote for the alternates.
  std::string Word() {
    // The word is empty when the next character is not alphanumeric, as in "((A))", which then
    // parses as a group.
    std::string word;
    while (!AtEnd() && std::isalnum(static_cast<unsigned char>(text_[pos_])))
      word += static_cast<char>(std::toupper(static_cast<unsigned char>(text_[pos_++])));
    // Only one quote is taken, so "A''" reads A' and leaves a quote that Run then refuses.
    if (!AtEnd() && text_[pos_] == '\'') word += text_[pos_++];
    return word;
  }

  // The whole alphanumeric run is one token, so suffixes and 0x prefixes are included, and "12AB"
  // is refused as a whole rather than split.
  bool ParseNumber(std::string& error) {
    const size_t start = pos_;
    while (!AtEnd() && std::isalnum(static_cast<unsigned char>(text_[pos_]))) ++pos_;
    const std::string_view token = text_.substr(start, pos_ - start);
    int64_t value = 0;
    if (!NumberValue(token, value)) return FailAt(start, "has \"" + std::string(token) + "\", which is no number", error);
    if (value > kMaxNumber) {
      return FailAt(start, "has " + std::string(token) + ", above 65535", error);
    }
    Emit(Condition::Op::Number, static_cast<int32_t>(value));
    return true;
  }

  // Decimal, 3Ch or 0x3C; stops counting past the 16-bit range so that a
  // long run of digits cannot overflow.
  static bool NumberValue(std::string_view token, int64_t& value) {
    int base = 10;
    std::string_view digits = token;
    // The prefix needs at least one character after it and the suffix at least one before it, so
    // "0x" alone stays decimal and fails on 'x'; "0x3Ch" takes the prefix and then fails on 'h'.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
      base = 16;
      digits.remove_prefix(2);
    } else if (digits.size() > 1 && (digits.back() == 'h' || digits.back() == 'H')) {
      base = 16;
      digits.remove_suffix(1);
    }
    value = 0;
    for (const char ch : digits) {
      int digit;
      if (ch >= '0' && ch <= '9') digit = ch - '0';
      else if (base == 16 && ch >= 'a' && ch <= 'f') digit = ch - 'a' + 10;
      else if (base == 16 && ch >= 'A' && ch <= 'F') digit = ch - 'A' + 10;
      else return false;
      // Once the value passes 65535 it is frozen, but later characters are still validated. The
      // largest stored value is 65535*16+15 = 1048575. "700000" stops at 70000 and is refused as
      // above 65535.
      if (value <= kMaxNumber) value = value * base + digit;
    }
    return true;
  }

  std::string_view text_;
  std::vector<Condition::Instr>& code_;
  size_t pos_ = 0;
};

}  // namespace

// Parsing into a local vector means a refused text leaves the previous code_ and text_ as they
// were.
bool Condition::Parse(std::string_view text, std::string& error) {
  std::vector<Instr> code;
  Parser parser(text, code);
  if (!parser.Run(error)) return false;
  code_ = std::move(code);
  text_ = std::string(text);
  return true;
}

int64_t Condition::Evaluate(const Cpu& cpu) const {
  // The parser bounds the depth by the text's length; a fixed stack would
  // need a check per push, a vector sized once does not.
  std::vector<int64_t> stack;
  // Each instruction pushes at most one value, so the stack never outgrows the code's length and
  // push_back never reallocates.
  stack.reserve(code_.size());
  const auto pop = [&stack] {
    const int64_t v = stack.back();
    stack.pop_back();
    return v;
  };
  for (const Instr& instr : code_) {
    switch (instr.op) {
      case Op::Number: stack.push_back(instr.operand); break;
      // Register values come straight from the Cpu, so pairs range 0-65535 and flags are 0 or 1.
      case Op::Register: stack.push_back(kNames[instr.operand].read(cpu)); break;
      case Op::ReadByte:
        // Any 64-bit value on the stack is reduced with kMemMask to a memory index before the
        // read.
        stack.back() = cpu.ReadMem(static_cast<int32_t>(stack.back() & kMemMask));
        break;
      case Op::Not: stack.back() = stack.back() == 0; break;
      // Binary operators pop the right operand and overwrite the left one in place, so the stack
      // shrinks by one per operator.
      default: {
        const int64_t right = pop();
        int64_t& left = stack.back();
        switch (instr.op) {
          case Op::Equal: left = left == right; break;
          case Op::NotEqual: left = left != right; break;
          case Op::Less: left = left < right; break;
          case Op::LessEqual: left = left <= right; break;
          case Op::Greater: left = left > right; break;
          case Op::GreaterEqual: left = left >= right; break;
          // And and Or work on truth values: "A && 5" gives 1, not 5.
          case Op::And: left = left != 0 && right != 0; break;
          case Op::Or: left = left != 0 || right != 0; break;
          default: break;
        }
      }
    }
  }
  // Empty code yields 1; otherwise the value left on top is returned as is, so a bare "A" gives
  // A's value rather than 0 or 1.
  return stack.empty() ? 1 : stack.back();
}

// Empty code, as in a default Condition, holds without evaluating; otherwise any non-zero result
// holds.
bool Condition::Holds(const Cpu& cpu) const { return code_.empty() || Evaluate(cpu) != 0; }

}  // namespace primo
