// One traced instruction, the same for the runner's trace file and the
// monitor's trace check: after Cpu::Step, Count() counts the instruction and
// names it by its prefix group and opcode, and the state line follows.
// TraceWriter puts such lines into a stream in large blocks.
#pragma once

#include <array>
#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "cpu/cpu.h"
#include "monitor/mnemonics.h"
#include "monitor/trace_line.h"
#include "platform/files.h"

namespace primo {

// The prefix group of the instruction whose first byte is at InstrAddr, read
// from its bytes, as an index into kPrefixGroups and as its name.
size_t InstructionGroupIndex(const Cpu& cpu);
std::string_view InstructionGroup(const Cpu& cpu);

class TraceStep {
 public:
  struct Name {
    std::string text;  // as the mnemonic list writes it
    std::array<char, kTraceMnemonicWidth> field;  // text cut or padded to the line's column
  };

  TraceStep() = default;
  explicit TraceStep(const std::string& list) { UseList(list); }

  // Names come from this mnemonic list; a different list drops the names
  // looked up so far.
  void UseList(const std::string& list);

  // Counts the instruction the CPU has just executed (InstrCount stops at
  // its largest value) and names it.
  const Name& Count(Cpu& cpu);

 private:
  static constexpr size_t kGroups = kPrefixGroups.size();
  std::string list_;
  // By group and opcode, looked up on first use: a search of the whole list
  // each time would take most of the time of a traced run.
  std::vector<Name> names_ = std::vector<Name>(kGroups * 256);
  std::array<bool, kGroups * 256> known_{};
};

// Writes trace lines, each ending in CR LF, to a stream.
class TraceWriter {
 public:
  explicit TraceWriter(std::ostream& out);
  // Into a file that is replaced only once complete; its Commit reports errors.
  explicit TraceWriter(OutputFile& out);
  ~TraceWriter();  // flushes; call Flush() first to see errors
  TraceWriter(const TraceWriter&) = delete;
  TraceWriter& operator=(const TraceWriter&) = delete;

  void Add(const CpuState& cpu, const TraceStep::Name& name) {
    if (kBlockSize - used_ < kLineSize) WriteBlock();
    WriteStateLine(cpu, name.field.data(), block_.data() + used_);
    block_[used_ + kTraceLineLength] = '\r';
    block_[used_ + kTraceLineLength + 1] = '\n';
    used_ += kLineSize;
  }
  // False if anything could not be written.
  bool Flush();

 private:
  static constexpr size_t kLineSize = kTraceLineLength + 2;
  static constexpr size_t kBlockSize = size_t{1} << 20;
  void WriteBlock();

  std::ostream* stream_ = nullptr;
  OutputFile* file_ = nullptr;
  std::vector<char> block_;
  size_t used_ = 0;
};

}  // namespace primo
