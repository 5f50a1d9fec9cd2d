// Any text as a breakpoint condition, over registers and memory taken from
// the input: a refused text gives a message with a column inside it (or
// just past its end) and leaves the condition as it was; an accepted one
// evaluates to a value in 0..65535 without touching the registers or memory.
#include <algorithm>
#include <memory>
#include <string>
#include <tuple>

#include "cpu/cpu.h"
#include "debug/condition.h"
#include "fuzz_support.h"

namespace {

auto Registers(const primo::Cpu& c) {
  return std::make_tuple(c.A, c.B, c.C, c.D, c.E, c.H, c.L, c.AltA, c.AltB, c.AltC, c.AltD, c.AltE, c.AltH, c.AltL,
                         c.IX, c.IY, c.SP, c.PC, c.I, c.R, c.ComposeF(), c.AltFlagS, c.AltFlagZ, c.AltFlag5,
                         c.AltFlagH, c.AltFlag3, c.AltFlagPV, c.AltFlagN, c.AltFlagC, c.TStates, c.InstrCount);
}

// The column from "... at column N"; 0 if the message has none.
size_t Column(const std::string& error) {
  static const std::string kAt = " at column ";
  const size_t at = error.rfind(kAt);
  if (at == std::string::npos) return 0;
  size_t column = 0;
  for (size_t i = at + kAt.size(); i < error.size(); ++i) {
    if (error[i] < '0' || error[i] > '9' || column > 1000000) return 0;
    column = column * 10 + static_cast<size_t>(error[i] - '0');
  }
  return column;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace primo;
  constexpr size_t kHeader = 16;
  static const std::unique_ptr<Cpu> cpu = std::make_unique<Cpu>();
  Cpu& c = *cpu;
  c.CpuReset();
  // The registers from the input, so that comparisons go both ways; the
  // memory a pattern of the input as well.
  uint8_t header[kHeader] = {};
  std::copy_n(data, std::min(size, kHeader), header);
  const auto word = [&](size_t i) { return header[i] | header[i + 1] << 8; };
  c.A = header[0], c.B = header[1], c.C = header[2], c.H = header[3], c.L = header[4], c.AltA = header[5];
  c.DecomposeF(header[6]);
  c.IX = word(7), c.IY = word(9), c.SP = word(11), c.PC = word(13);
  for (size_t i = 0; i < c.Mem.size(); ++i) c.Mem[i] = static_cast<uint8_t>(i * 7 + header[15]);
  const std::string_view text = size > kHeader ? fuzz::AsText(data + kHeader, size - kHeader) : std::string_view();

  Condition condition;
  std::string error;
  FUZZ_CHECK(condition.Parse("A == 3Ch", error));
  const int64_t before = condition.Evaluate(c);
  error.clear();
  if (!condition.Parse(text, error)) {
    FUZZ_CHECK(error.find(text) != std::string::npos);
    const size_t column = Column(error);
    FUZZ_CHECK(column >= 1 && column <= text.size() + 1);
    FUZZ_CHECK(condition.Text() == "A == 3Ch" && condition.Evaluate(c) == before);
    return 0;
  }
  FUZZ_CHECK(condition.Text() == text && !condition.Empty());
  const auto registers = Registers(c);
  const std::unique_ptr<std::array<uint8_t, kMemSize>> memory = std::make_unique<std::array<uint8_t, kMemSize>>(c.Mem);
  const int64_t value = condition.Evaluate(c);
  FUZZ_CHECK(value >= 0 && value <= 65535);
  FUZZ_CHECK(condition.Holds(c) == (value != 0));
  FUZZ_CHECK(condition.Evaluate(c) == value);
  FUZZ_CHECK(Registers(c) == registers && c.Mem == *memory);
  // Parsing its own text again gives the same condition.
  Condition again;
  FUZZ_CHECK(again.Parse(condition.Text(), error) && again.Evaluate(c) == value);
  return 0;
}
