/*
 * Turns the CPU, the debugger model and the symbols into plain data for the debugger panes, mostly
 * rows of text spans with attribute bits. Decode takes each instruction's length and whether the
 * core reports it from a table built once by stepping every opcode form on a scratch CPU. When the
 * probe gives no length, it counts placeholders in the mnemonic text, and FillOperands then fills
 * them from the following bytes. DisassemblyStart and PreviousInstruction reuse Decode to find a
 * start before PC, CallStack scans stack words for a preceding CALL or RST, and RegisterRows
 * compares a RegisterSnapshot with a reference to mark changes. MemoryRows and EditMemory show and
 * change 16-byte rows, and edits go through only while paused.
 */
#include "monitor/debug_views.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>

#include "monitor/hex.h"
#include "monitor/mnemonics.h"
#include "monitor/register_table.h"

namespace primo {

// Joins the span texts in order and drops their attributes.
std::string ViewRow::Text() const {
  std::string text;
  for (const ViewSpan& span : spans) text += span.text;
  return text;
}

namespace {

// ---- what the core does with each form ----

// Bytes the core moves PC over for a form, and whether it reports it.
struct Form {
  uint8_t advance = 0;  // 0: PC went elsewhere (a jump, a repeat, HALT)
  bool reported = false;
};
using FormTable = std::array<std::array<Form, 256>, 7>;  // by Prefix, then opcode

// Asked of the core itself rather than copied from its tables: each form is
// stepped once on a scratch CPU whose registers point every jump, return
// and memory operand at low memory, away from the instruction, so a PC
// within four bytes after it is the instruction's length.
FormTable ProbeForms() {
  FormTable forms{};
  auto cpu = std::make_unique<Cpu>();
  constexpr int32_t kAt = 0x4000;
  // Each probe clears the bytes an instruction might read or write: the first four bytes, FFF8h up
  // to 10007h, and eight bytes at kAt. It then places the code. Registers and main flags are
  // zeroed every time, so no earlier probe leaks in, and memory operands, indirect jumps and stack
  // pops point near 0, far from kAt.
  const auto probe = [&](std::initializer_list<uint8_t> code) {
    std::fill(cpu->Mem.begin(), cpu->Mem.begin() + 4, uint8_t{0});
    // With SP at 0, pushes go just below the top of memory and pops read from the start, so both
    // ends are cleared to keep every probe's result the same.
    std::fill(cpu->Mem.begin() + 0xFFF8, cpu->Mem.begin() + 0x10008, uint8_t{0});
    std::fill(cpu->Mem.begin() + kAt, cpu->Mem.begin() + kAt + 8, uint8_t{0});
    std::copy(code.begin(), code.end(), cpu->Mem.begin() + kAt);
    for (int32_t* r : {&cpu->A, &cpu->B, &cpu->C, &cpu->D, &cpu->E, &cpu->H, &cpu->L, &cpu->IX, &cpu->IY,
                       &cpu->SP, &cpu->I, &cpu->R, &cpu->IM, &cpu->IFF1, &cpu->IFF2, &cpu->TStates})
      *r = 0;
    for (uint8_t* f : {&cpu->FlagS, &cpu->FlagZ, &cpu->Flag5, &cpu->FlagH, &cpu->Flag3, &cpu->FlagPV,
                       &cpu->FlagN, &cpu->FlagC})
      *f = 0;
    cpu->PC = kAt;
    cpu->PrefixClass = Prefix::None;
    // The core's count of missing-opcode reports is compared before and after the step; any change
    // marks the form as reported.
    const int before = cpu->Detached().missingReports;
    // A ProgramEnd raised by the step is swallowed so probing goes on with the next form.
    try {
      cpu->Step();
    } catch (const ProgramEnd&) {
    }
    const int32_t advance = cpu->PC - kAt;
    Form form;
    form.reported = cpu->Detached().missingReports != before;
    // An advance outside 1..4 means PC went elsewhere, for example a jump or call to low memory,
    // or a repeat that stayed put. It is stored as 0 so Decode falls back to the mnemonic text.
    form.advance = advance >= 1 && advance <= 4 ? static_cast<uint8_t>(advance) : 0;
    return form;
  };
  for (int o = 0; o < 256; ++o) {
    const auto b = static_cast<uint8_t>(o);
    forms[static_cast<size_t>(Prefix::None)][o] = probe({b});
    forms[static_cast<size_t>(Prefix::CB)][o] = probe({0xCB, b});
    forms[static_cast<size_t>(Prefix::ED)][o] = probe({0xED, b});
    forms[static_cast<size_t>(Prefix::DD)][o] = probe({0xDD, b});
    forms[static_cast<size_t>(Prefix::FD)][o] = probe({0xFD, b});
    // Indexed-bit forms are laid out as in memory: prefix, CB, displacement 0, then the opcode in
    // byte 3.
    forms[static_cast<size_t>(Prefix::DDCB)][o] = probe({0xDD, 0xCB, 0, b});
    forms[static_cast<size_t>(Prefix::FDCB)][o] = probe({0xFD, 0xCB, 0, b});
  }
  return forms;
}

const FormTable& Forms() {
  // A function-local static, so the 7 x 256 probes run once, on the first Decode.
  static const FormTable forms = ProbeForms();
  return forms;
}

// Bytes the list's text asks for: the code and one per n, d, e, two per nn.
int PlaceholderLength(std::string_view mnemonic, int codeLength) {
  // Starts from the prefix and opcode bytes and adds the lowercase placeholders. For example, "LD
  // A,n" with codeLength 1 gives 2, "JP nn" gives 3, and "LD (IX+d),n" with codeLength 2 gives 4,
  // because nn is counted as one pair, not two n's.
  int length = codeLength;
  for (size_t i = 0; i < mnemonic.size(); ++i) {
    if (mnemonic[i] == 'n' && i + 1 < mnemonic.size() && mnemonic[i + 1] == 'n') {
      length += 2;
      ++i;
    } else if (mnemonic[i] == 'n' || mnemonic[i] == 'd' || mnemonic[i] == 'e') {
      ++length;
    }
  }
  return length;
}

// Keeps only the low eight bits, so -5 would print as FBh.
std::string ByteText(int32_t value) { return Hex2(value & 0xFF) + "h"; }

// A label at the address wins over the hex address; without symbols or a label, AddressText is
// used.
std::string TargetText(int32_t address, const SymbolTable* symbols) {
  if (symbols) {
    std::string label = symbols->LabelAt(address);
    if (!label.empty()) return label;
  }
  return AddressText(address);
}

// Little-endian, with both addresses wrapped by kMemMask, so a word at FFFFh takes its high byte
// from address 0.
int32_t Word(std::span<const uint8_t, kMemSize> memory, int32_t address) {
  return memory[address & kMemMask] | memory[(address + 1) & kMemMask] << 8;
}

// CALL nn is CDh and CALL cc matches 11ccc100 (C4h is CALL NZ); RST matches 11ttt111, so FFh is an
// RST.
bool IsCall(int32_t op) { return op == 0xCD || (op & 0xC7) == 0xC4; }
bool IsRst(int32_t op) { return (op & 0xC7) == 0xC7; }

// Strips spaces and tabs from both ends; text that is all blanks gives an empty string.
std::string Trim(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return "";
  const size_t last = text.find_last_not_of(" \t");
  return std::string(text.substr(first, last - first + 1));
}

}  // namespace

// ---- disassembly ----

std::string FillOperands(std::string_view mnemonic, std::span<const uint8_t> operands, int32_t address,
                         int length, const SymbolTable* symbols, int32_t* target) {
  // The word before the first space is copied as is. The rest is copied character by character,
  // and placeholders are replaced while operand bytes remain; a placeholder with too few bytes
  // left stays as written.
  const size_t space = mnemonic.find(' ');
  // JP (nn) and CALL (nn) name a place, not memory: no parentheses.
  const bool transfer = mnemonic.starts_with("JP ") || mnemonic.starts_with("CALL ");
  std::string out(mnemonic.substr(0, space == std::string_view::npos ? mnemonic.size() : space));
  if (space == std::string_view::npos) return out;
  size_t next = 0;  // the operand byte to use
  const auto take = [&](size_t count) { return next + count <= operands.size(); };
  for (size_t i = space; i < mnemonic.size(); ++i) {
    const std::string_view rest = mnemonic.substr(i);
    if (rest.starts_with("(PC+e)") && take(1)) {
      // A relative target counts from the end of the instruction. For JR at 1000h with length 2
      // and e = FEh (-2), this gives 1000h, the instruction itself.
      const int32_t to = (address + length + Cpu::SignedByte(operands[next++])) & kMemMask;
      if (target) *target = to;
      out += TargetText(to, symbols);
      // The loop's own increment skips the sixth character, so all of "(PC+e)" is replaced by the
      // target alone.
      i += 5;
    } else if (rest.starts_with("(nn)") && take(2)) {
      const int32_t word = operands[next] | operands[next + 1] << 8;
      next += 2;
      if (transfer) {
        if (target) *target = word;
        out += TargetText(word, symbols);
      } else {
        // A data operand keeps its parentheses around the address or label, as in "LD A,(8000h)".
        out += "(" + TargetText(word, symbols) + ")";
      }
      i += 3;
    } else if (rest.starts_with("nn") && take(2)) {
      out += AddressText(operands[next] | operands[next + 1] << 8);
      next += 2;
      i += 1;
    } else if (rest.starts_with("+d)") && take(1)) {
      const int32_t d = Cpu::SignedByte(operands[next++]);
      // The sign is written separately from the magnitude, so d = FBh becomes "-05h)" and d = 05h
      // becomes "+05h)".
      out += (d < 0 ? "-" : "+") + ByteText(d < 0 ? -d : d) + ")";
      i += 2;
    } else if (rest[0] == 'n' && take(1)) {
      out += ByteText(operands[next++]);
    } else {
      out += rest[0];
    }
  }
  return out;
}

Instruction Decode(std::span<const uint8_t, kMemSize> memory, int32_t address, const SymbolTable* symbols) {
  const auto at = [&](int32_t offset) { return memory[(address + offset) & kMemMask]; };
  Prefix group = Prefix::None;
  // Only one prefix byte is looked at. DD or FD followed by CB selects the indexed-bit group,
  // whose opcode is the fourth byte.
  int32_t op = at(0);
  int codeLength = 1;
  if (op == 0xCB || op == 0xED) {
    group = op == 0xCB ? Prefix::CB : Prefix::ED;
    op = at(1);
    codeLength = 2;
  } else if (op == 0xDD || op == 0xFD) {
    const bool ix = op == 0xDD;
    if (at(1) == 0xCB) {
      group = ix ? Prefix::DDCB : Prefix::FDCB;
      op = at(3);
      codeLength = 3;  // d, counted as a placeholder, stands before op
    } else {
      group = ix ? Prefix::DD : Prefix::FD;
      op = at(1);
      codeLength = 2;
    }
  }

  Instruction in;
  in.address = address & kMemMask;
  const Form form = Forms()[static_cast<size_t>(group)][op];
  const std::string listed = MnemonicText(EmbeddedMnemonicList(), kPrefixGroups[static_cast<size_t>(group)], op);
  in.reported = form.reported;
  // The probed advance wins whenever it is 1..4, and otherwise the placeholder count is used. The
  // clamp keeps the length within the four-byte array.
  in.length = form.advance != 0 ? form.advance : PlaceholderLength(listed, codeLength);
  in.length = std::clamp(in.length, 1, 4);
  for (int i = 0; i < in.length; ++i) in.bytes[i] = at(i);
  // Reported forms keep the list's text unfilled, placeholders included.
  if (in.reported) {
    in.mnemonic = listed;
    return in;
  }
  std::vector<uint8_t> operands;
  if (group == Prefix::DDCB || group == Prefix::FDCB) {
    // In the indexed-bit forms the only operand is the displacement in byte 2, which sits before
    // the opcode; it is used only when the length reaches all four bytes.
    if (in.length == 4) operands.push_back(at(2));
  } else {
    for (int i = codeLength; i < in.length; ++i) operands.push_back(at(i));
  }
  // The target stays -1 unless the mnemonic holds a relative target or a JP or CALL with (nn).
  in.mnemonic = FillOperands(listed, operands, in.address, in.length, symbols, &in.target);
  return in;
}

int32_t DisassemblyStart(std::span<const uint8_t, kMemSize> memory, int32_t pc, int instructionsBefore) {
  if (instructionsBefore <= 0) return pc;
  // Allows up to four bytes per instruction plus four spare, but never before address 0. For pc =
  // 100h and instructionsBefore = 3, tries starts 10h down to 1 byte back.
  const int32_t farthest = std::min(pc, 4 * instructionsBefore + 4);
  // The farthest start is tried first. The first one whose chain of decoded lengths lands exactly
  // on pc and holds enough instructions is taken.
  for (int32_t back = farthest; back >= 1; --back) {
    std::vector<int32_t> starts;
    int32_t a = pc - back;
    while (a < pc) {
      starts.push_back(a);
      a += Decode(memory, a, nullptr).length;
    }
    // Returns the instructionsBefore-th start counting back from pc, so a longer chain still
    // yields a start only that many instructions before pc.
    if (a == pc && static_cast<int>(starts.size()) >= instructionsBefore)
      return starts[starts.size() - static_cast<size_t>(instructionsBefore)];
  }
  // Nothing long enough lands on pc: the nearest start that does.
  for (int32_t back = 1; back <= std::min(pc, 4); ++back)
    if (pc - back + Decode(memory, pc - back, nullptr).length == pc) return pc - back;
  return pc;
}

int32_t PreviousInstruction(std::span<const uint8_t, kMemSize> memory, int32_t address) {
  const int32_t start = DisassemblyStart(memory, address, 1);
  // When no earlier start lands on address, scrolling still moves up one byte, stopping at 0.
  return start == address ? std::max(0, address - 1) : start;
}

std::vector<ViewRow> DisassemblyRows(const Cpu& cpu, const DebugController& debugger, int32_t start, int count,
                                     int32_t selected) {
  const SymbolTable* symbols = &debugger.Symbols();
  std::vector<ViewRow> rows;
  int32_t address = start;
  // Label rows count toward count, and the walk ends after the instruction that reaches or passes
  // FFFFh.
  while (static_cast<int>(rows.size()) < count && address <= 0xFFFF) {
    const std::string label = symbols->LabelAt(address);
    if (!label.empty()) rows.push_back({{{label + ":", kRowLabel}}, kRowLabel, address});
    // A label row can be the last one, without its instruction below it.
    if (static_cast<int>(rows.size()) >= count) break;
    const Instruction in = Decode(cpu.Mem, address, symbols);
    std::string bytes;
    for (int i = 0; i < in.length; ++i) bytes += Hex2(in.bytes[i]) + " ";
    // Four bytes take 12 characters, so padding to 13 keeps the mnemonic column aligned for every
    // length.
    bytes.resize(std::max<size_t>(bytes.size(), 13), ' ');
    ViewRow row{{{Hex4(address) + "  ", 0}, {bytes, 0}, {in.mnemonic, 0}}, 0, address};
    if (address == cpu.PC) row.attributes |= kRowCurrent;
    if (address == selected) row.attributes |= kRowSelected;
    for (const Breakpoint& b : debugger.Model().Breakpoints())
      if (b.address == address) row.attributes |= b.enabled ? kRowBreakpoint : kRowDisabled;
    rows.push_back(std::move(row));
    address += in.length;
  }
  return rows;
}

// ---- breakpoints list ----

std::vector<BreakpointRow> BreakpointRows(const DebugModel& model, const SymbolTable* symbols) {
  std::vector<BreakpointRow> rows;
  for (const Breakpoint& b : model.Breakpoints()) {
    // Rows come in three blocks: breakpoints, then watchpoints, then port breaks, each in the
    // model's order.
    rows.push_back({BreakpointRow::Kind::Breakpoint, b.id, "Breakpoint", AddressText(b.address, symbols),
                    b.condition.Text(), b.ignoreCount, b.hitCount, b.enabled});
  }
  for (const Watchpoint& w : model.Watchpoints()) {
    std::string where = AddressText(w.first, symbols);
    // A watch on a single address shows one address, not a range.
    if (w.last != w.first) where += "-" + AddressText(w.last, symbols);
    rows.push_back({BreakpointRow::Kind::Watchpoint, w.id, "Watch " + std::string(AccessText(w.access)), where, "",
                    0, w.hitCount, w.enabled});
  }
  for (const PortBreak& p : model.PortBreaks()) {
    rows.push_back({BreakpointRow::Kind::PortBreak, p.id, "Port " + std::string(DirectionText(p.direction)),
                    "port " + std::to_string(p.port), "", 0, p.hitCount, p.enabled});
  }
  return rows;
}

// ---- status line ----

std::string StopText(const StopReason& r, const SymbolTable* symbols) {
  const std::string at = AddressText(r.pc, symbols);
  switch (r.kind) {
    case StopKind::None: return "";
    case StopKind::Pause: return "Paused at " + at;
    case StopKind::StepDone: return "Step done at " + at;
    case StopKind::RunToReached: return "Reached " + at;
    case StopKind::Breakpoint: return "Breakpoint " + std::to_string(r.id) + " at " + AddressText(r.address, symbols);
    case StopKind::Watchpoint:
      return std::string(r.access == Access::Write ? "Write of " : "Read of ") + ByteText(r.value) +
             (r.access == Access::Write ? " to " : " from ") + AddressText(r.address, symbols) + " by " +
             AddressText(r.instrAddr, symbols);
    case StopKind::PortBreak:
      return "Port break " + std::to_string(r.id) + ": " +
             (r.direction == PortDirection::In ? "IN from port " : "OUT to port ") + std::to_string(r.address) +
             " at " + AddressText(r.instrAddr, symbols);
    case StopKind::MissingOpcode: return "Missing opcode " + r.detail + " at " + at;
    case StopKind::TraceMismatch:
      // An id above 0 is the trace line number; otherwise the PC is named.
      return (r.id > 0 ? "Trace mismatch at line " + std::to_string(r.id) : "Trace mismatch at " + at) +
             (r.detail.empty() ? "" : ": " + r.detail);
  }
  // Reached only for a kind the switch does not return for.
  return "Stopped at " + at;
}

std::string StatusLine(const StopReason& stop, bool paused, const SymbolTable* symbols) {
  if (!paused) return "Running";
  if (stop.kind == StopKind::None) return "Paused";
  // Its text already begins "Paused at", so no "Paused: " prefix is added.
  if (stop.kind == StopKind::Pause) return StopText(stop, symbols);
  return "Paused: " + StopText(stop, symbols);
}

// ---- call stack ----

std::vector<StackFrame> CallStack(const Cpu& cpu, int depth) {
  std::vector<StackFrame> frames;
  // Walks up from SP two bytes at a time and stops at FFFEh, so both bytes of each word exist.
  // depth counts words examined, not frames found.
  for (int32_t slot = cpu.SP & 0xFFFF; slot <= 0xFFFE && depth-- > 0; slot += 2) {
    const int32_t back = Word(cpu.Mem, slot);
    // A CALL is three bytes, so its opcode lies at back - 3 and its target word at back - 2. The
    // CALL test comes first, so a word matching both patterns is listed as a CALL.
    if (back >= 3 && IsCall(cpu.ReadMem(back - 3))) {
      frames.push_back({slot, back, back - 3, Word(cpu.Mem, back - 2)});
    } else if (back >= 1 && IsRst(cpu.ReadMem(back - 1))) {
      // The RST target is the opcode's ttt bits, for example FFh gives 38h.
      frames.push_back({slot, back, back - 1, cpu.ReadMem(back - 1) & 0x38});
    }
  }
  return frames;
}

std::vector<ViewRow> CallStackRows(const Cpu& cpu, const SymbolTable* symbols, int depth) {
  std::vector<ViewRow> rows;
  for (const StackFrame& f : CallStack(cpu, depth)) {
    // Only an RST has its call one byte before the return address.
    const bool rst = f.returnAddress - f.callAddress == 1;
    std::string call = rst ? "RST " + ByteText(f.target) : "CALL " + TargetText(f.target, symbols);
    if (rst && symbols && !symbols->LabelAt(f.target).empty()) call += " (" + symbols->LabelAt(f.target) + ")";
    rows.push_back({{{Hex4(f.slot) + "  ", 0}, {AddressText(f.returnAddress, symbols) + "  ", 0}, {call, 0}},
                    0,
                    f.returnAddress});
  }
  return rows;
}

// ---- registers ----

namespace {

constexpr size_t kRegisterCount = std::size(kRegisterRows);
// The F and F' cells follow the table's rows in RegisterSnapshot::values.
constexpr size_t kF = kRegisterCount;
constexpr size_t kAltF = kRegisterCount + 1;

// The first argument goes to bit 7, so S lands in bit 7 and C in bit 0, the Z80 F layout, unlike
// the snapshot file's order. Only S set gives 80h.
int32_t FlagsByte(std::array<uint8_t, 8> bits) {  // S Z 5 H 3 PV N C
  int32_t f = 0;
  for (uint8_t bit : bits) f = f << 1 | (bit & 1);
  return f;
}

}  // namespace

RegisterSnapshot RegisterSnapshot::Take(const Cpu& cpu) {
  RegisterSnapshot s;
  // Values follow the table's row order through each row's member pointer, which keeps indexes
  // aligned with kRegisterRows.
  for (const RegisterRow& row : kRegisterRows) s.values.push_back(cpu.*row.value);
  s.values.push_back(FlagsByte({cpu.FlagS, cpu.FlagZ, cpu.Flag5, cpu.FlagH, cpu.Flag3, cpu.FlagPV, cpu.FlagN, cpu.FlagC}));
  s.values.push_back(FlagsByte({cpu.AltFlagS, cpu.AltFlagZ, cpu.AltFlag5, cpu.AltFlagH, cpu.AltFlag3, cpu.AltFlagPV,
                                cpu.AltFlagN, cpu.AltFlagC}));
  return s;
}

void RegisterWatch::NoteStop(const Cpu& cpu) {
  // The old stop's values move back one place, so a reference for "since the previous stop" is
  // kept too.
  beforeStop_ = atStop_;
  atStop_ = RegisterSnapshot::Take(cpu);
}

std::vector<ViewRow> RegisterRows(const Cpu& cpu, const RegisterSnapshot& reference) {
  const RegisterSnapshot now = RegisterSnapshot::Take(cpu);
  const auto changed = [&](size_t i) -> uint8_t {
    // Indexes missing from the reference, as before the first stop when it is empty, count as
    // unchanged.
    return i < reference.values.size() && reference.values[i] != now.values[i] ? kRowChanged : 0;
  };
  const auto cell = [&](ViewRow& row, std::string_view label, size_t i, int32_t max) {
    // Digits follow the register's maximum: above 255 gives 4, above 15 gives 2, and anything else
    // gives 1. For example, a maximum of 1 shows a single digit.
    const int digits = max > 255 ? 4 : max > 15 ? 2 : 1;
    if (!row.spans.empty()) row.spans.push_back({"  ", 0});
    std::string name(label);
    name.resize(std::max<size_t>(name.size(), 2), ' ');
    row.spans.push_back({name + " ", 0});
    row.spans.push_back({HexAtLeast(now.values[i], digits), changed(i)});
  };
  std::vector<ViewRow> rows;
  // A new row starts whenever the panel changes from the row before, so each panel gives one row
  // only if the table keeps its panels together.
  Panel panel = kRegisterRows[0].panel;
  rows.emplace_back();
  for (size_t i = 0; i < kRegisterCount; ++i) {
    const RegisterRow& r = kRegisterRows[i];
    if (r.panel != panel) {
      panel = r.panel;
      rows.emplace_back();
    }
    cell(rows.back(), r.label, i, r.max);
    // F is shown right after A, and F' right after A'.
    if (r.value == &CpuState::A) cell(rows.back(), "F", kF, 255);
    if (r.value == &CpuState::AltA) cell(rows.back(), "F'", kAltF, 255);
  }
  // Flags by name: the letter when set, a dot when clear.
  ViewRow flags;
  for (const size_t i : {kF, kAltF}) {
    flags.spans.push_back({i == kF ? "Flags  " : "   Flags' ", 0});
    // Without a reference value, was equals now, so no flag letter is marked.
    const int32_t was = i < reference.values.size() ? reference.values[i] : now.values[i];
    for (int bit = 7; bit >= 0; --bit) {
      const bool set = (now.values[i] >> bit) & 1;
      // The string is indexed by bit number. Bit 7 shows S, 6 Z, 5 Y, 4 H, 3 X, 2 P, 1 N and 0 C,
      // matching the packing above.
      flags.spans.push_back({std::string(1, set ? "CNPXHYZS"[bit] : '.'),
                             static_cast<uint8_t>(((was ^ now.values[i]) >> bit) & 1 ? kRowChanged : 0)});
    }
  }
  rows.push_back(std::move(flags));
  return rows;
}

// ---- memory pane ----

int32_t MemoryStart(const Cpu& cpu, MemoryFollow follow, int32_t fixed) {
  int32_t address = fixed;
  switch (follow) {
    case MemoryFollow::PC: address = cpu.PC; break;
    case MemoryFollow::SP: address = cpu.SP; break;
    case MemoryFollow::HL: address = cpu.H * 256 + cpu.L; break;
    case MemoryFollow::IX: address = cpu.IX; break;
    case MemoryFollow::IY: address = cpu.IY; break;
    case MemoryFollow::Address: break;
  }
  // Clamped into memory, then rounded down to its 16-byte row: an SP of FFF7h shows from FFF0h.
  return std::clamp(address, 0, 0xFFFF) & 0xFFF0;
}

std::vector<ViewRow> MemoryRows(const Cpu& cpu, const DebugModel& model, int32_t start, int rows) {
  const auto watched = [&](int32_t a) {
    for (const Watchpoint& w : model.Watchpoints())
      if (w.enabled && a >= w.first && a <= w.last) return true;
    return false;
  };
  std::vector<ViewRow> out;
  // The start is clamped but not aligned, so a start such as FFF8h gives a row that runs past
  // FFFFh.
  for (int32_t row = std::clamp(start, 0, 0xFFFF); static_cast<int>(out.size()) < rows && row <= 0xFFFF; row += 16) {
    ViewRow r{{{Hex4(row) + "  ", 0}}, 0, row};
    std::string ascii = " ";
    for (int32_t a = row; a < row + 16; ++a) {
      // Cells past FFFFh are padded to the width of a byte and its space, and they get no ASCII.
      if (a > 0xFFFF) {
        r.spans.push_back({"   ", 0});
        continue;
      }
      const int32_t v = cpu.ReadMem(a);
      const uint8_t attribute = watched(a) ? kRowWatched : 0;
      // A row is marked watched if any byte in it is.
      r.attributes |= attribute;
      r.spans.push_back({Hex2(v), attribute});
      r.spans.push_back({" ", 0});
      // Only printable ASCII, 32 to 126, is shown; other bytes are shown as dots.
      ascii += v >= 32 && v < 127 ? static_cast<char>(v) : '.';
    }
    r.spans.push_back({ascii, 0});
    out.push_back(std::move(r));
  }
  return out;
}

EditResult EditMemory(Cpu& cpu, bool paused, std::string_view addressText, std::string_view text,
                      const SymbolTable* symbols) {
  EditResult result;
  if (!paused) {
    result.error = "Memory can be changed only while the run is paused.";
    return result;
  }
  const std::string where = Trim(addressText);
  // result.error is passed in so that a failed parse leaves its message there.
  const std::optional<int32_t> address = ParseAddress(where, symbols, 0xFFFF, result.error);
  if (!address) return result;

  std::vector<uint8_t> bytes;
  const std::string body = Trim(text);
  // Between the quotes every character is one byte as it stands, with no escapes.
  if (body.size() >= 2 && body.front() == '"' && body.back() == '"') {
    bytes.assign(body.begin() + 1, body.end() - 1);
  } else {
    size_t i = 0;
    while (i < body.size()) {
      if (body[i] == ' ' || body[i] == ',') {
        ++i;
        continue;
      }
      const size_t end = body.find_first_of(" ,", i);
      std::string token = body.substr(i, end == std::string::npos ? std::string::npos : end - i);
      i = end == std::string::npos ? body.size() : end;
      std::string digits = token;
      // A 0x prefix is removed only when digits follow it, so "0x" alone fails the check below.
      if (digits.size() > 2 && (digits.starts_with("0x") || digits.starts_with("0X"))) digits.erase(0, 2);
      else if (!digits.empty() && (digits.back() == 'h' || digits.back() == 'H')) digits.pop_back();
      // One or two hex digits only: "0" writes 00h, while "100" or "3Cx" is refused.
      const bool hex = !digits.empty() && digits.size() <= 2 &&
                       std::all_of(digits.begin(), digits.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
      if (!hex) {
        result.error = "\"" + token + "\" is no byte: write hex bytes from 00 to FF (3C 4F) or a text in quotes";
        return result;
      }
      bytes.push_back(static_cast<uint8_t>(std::stoi(digits, nullptr, 16)));
    }
  }
  if (bytes.empty()) {
    result.error = "Nothing to write at " + AddressText(*address) + ": give hex bytes (3C 4F) or a text in quotes";
    return result;
  }
  // Checked before any write, so a refused edit changes nothing. Three bytes at FFFEh would need
  // FFFEh to 10000h and are refused.
  if (*address + static_cast<int32_t>(bytes.size()) - 1 > 0xFFFF) {
    result.error = std::to_string(bytes.size()) + " bytes from " + AddressText(*address) + " would pass FFFFh";
    return result;
  }
  for (size_t k = 0; k < bytes.size(); ++k) cpu.WriteMem(*address + static_cast<int32_t>(k), bytes[k]);
  result.ok = true;
  return result;
}

}  // namespace primo
