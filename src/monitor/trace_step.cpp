/*
 * Names each traced instruction by its prefix group and opcode and buffers its state lines for
 * output. TraceStep keeps one name slot per group and opcode and fills it on first use, until
 * UseList gets a different mnemonic list. TraceWriter fills a large block with lines and writes it
 * to either a stream or an OutputFile when the block is full, on Flush, or when the writer is
 * destroyed.
 */
#include "monitor/trace_step.h"

#include <algorithm>
#include <climits>

#include "monitor/mnemonics.h"

namespace primo {

size_t InstructionGroupIndex(const Cpu& cpu) {
  // Read before the switch because only DD and FD use it: DD followed by CB selects the DDCB group
  // rather than DD, and FD followed by CB selects FDCB.
  const bool bitForm = cpu.ReadMem(cpu.InstrAddr + 1) == 0xCB;
  switch (cpu.ReadMem(cpu.InstrAddr)) {
    case 0xCB: return static_cast<size_t>(Prefix::CB);
    case 0xED: return static_cast<size_t>(Prefix::ED);
    case 0xDD: return static_cast<size_t>(bitForm ? Prefix::DDCB : Prefix::DD);
    case 0xFD: return static_cast<size_t>(bitForm ? Prefix::FDCB : Prefix::FD);
    default: return static_cast<size_t>(Prefix::None);
  }
}

std::string_view InstructionGroup(const Cpu& cpu) { return kPrefixGroups[InstructionGroupIndex(cpu)]; }

void TraceStep::UseList(const std::string& list) {
  // The same list keeps the cached names; a different list clears every known_ flag, so each name
  // is looked up again when next used.
  if (list == list_) return;
  list_ = list;
  known_.fill(false);
}

const TraceStep::Name& TraceStep::Count(Cpu& cpu) {
  // Saturates at INT32_MAX instead of wrapping.
  if (cpu.InstrCount < INT32_MAX) cpu.InstrCount += 1;
  const size_t group = InstructionGroupIndex(cpu);
  // Each group owns 256 slots; for example group 2 with opcode 0x3E gives slot 2 * 256 + 62 = 574.
  const size_t index = group * 256 + cpu.Opcode;
  Name& name = names_[index];
  if (!known_[index]) {
    name.text = MnemonicText(list_, kPrefixGroups[group], cpu.Opcode);
    name.field.fill(' ');
    std::copy_n(name.text.begin(), std::min(name.text.size(), name.field.size()), name.field.begin());
    known_[index] = true;
  }
  return name;
}

TraceWriter::TraceWriter(std::ostream& out) : stream_(&out), block_(kBlockSize) {}

TraceWriter::TraceWriter(OutputFile& out) : file_(&out), block_(kBlockSize) {}

TraceWriter::~TraceWriter() { WriteBlock(); }

void TraceWriter::WriteBlock() {
  // Each constructor sets exactly one of stream_ and file_.
  if (stream_) {
    stream_->write(block_.data(), static_cast<std::streamsize>(used_));
  } else {
    file_->Write(std::string_view(block_.data(), used_));
  }
  used_ = 0;
}

bool TraceWriter::Flush() {
  WriteBlock();
  // An OutputFile's write errors surface through its Commit, not here.
  return stream_ ? static_cast<bool>(stream_->flush()) : true;
}

}  // namespace primo
