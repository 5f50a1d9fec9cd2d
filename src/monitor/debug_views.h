// What the debugger window shows, as data: rows of text with attributes
// (current, changed, breakpoint, selected, ...) built from the CPU, the run
// control and the symbols, without any window. One generic widget paints
// such rows; the tests read them directly.
//
//   Decode / DisassemblyRows   the code around PC with real operands and labels
//   BreakpointRows              breakpoints, watchpoints and port breaks
//   StatusLine                  running / paused and why it stopped
//   CallStackRows               return addresses on the stack after a CALL or RST
//   RegisterWatch, RegisterRows the registers, changed ones marked
//   MemoryRows, EditMemory      a hex and ASCII pane, edited only while paused
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cpu/cpu.h"
#include "debug/controller.h"

namespace primo {

// ---- rows with attributes ----

enum RowAttribute : uint8_t {
  kRowCurrent = 1,     // the instruction at PC
  kRowChanged = 2,     // a value changed by the last step or since the last stop
  kRowBreakpoint = 4,  // an enabled breakpoint stands here
  kRowSelected = 8,    // the user's cursor
  kRowLabel = 16,      // a label line above the address it names
  kRowDisabled = 32,   // a breakpoint that is switched off
  kRowWatched = 64,    // inside a watch range
};

// A run of text with its own attributes inside a row.
struct ViewSpan {
  std::string text;
  uint8_t attributes = 0;
};

struct ViewRow {
  std::vector<ViewSpan> spans;
  uint8_t attributes = 0;
  int32_t address = -1;  // what the row stands for; -1: nothing
  std::string Text() const;
};

// ---- disassembly ----

struct Instruction {
  int32_t address = 0;
  int length = 1;                 // bytes this machine consumes for it
  std::array<uint8_t, 4> bytes{};  // the first `length` are used
  std::string mnemonic;           // with operands filled in
  bool reported = false;          // the core reports it as missing
  int32_t target = -1;            // jump, call or relative target; -1: none
};

// Decodes the instruction at `address` of `memory` as this machine runs it:
// the lengths and which forms are reported come from the core itself, the
// text from the mnemonic list with n, nn, d, e replaced ("LD A,3Ch",
// "JP main_loop", "JR 0456h", "LD (IX+05h),A"). Reported forms keep the
// list's text, star and placeholders included, and their length is the
// prefix bytes the core steps over before it runs the next byte.
Instruction Decode(std::span<const uint8_t, kMemSize> memory, int32_t address, const SymbolTable* symbols);

// The mnemonic `list` gives for `code` with its placeholders filled from
// `operands` (in memory order) as far as they reach. `address` and `length`
// place the instruction for relative targets; `target` gets the jump target.
std::string FillOperands(std::string_view mnemonic, std::span<const uint8_t> operands, int32_t address,
                         int length, const SymbolTable* symbols, int32_t* target = nullptr);

// A start address a few instructions before `pc` from which decoding lands
// exactly on `pc` (the code before it is not known; several starts are
// tried). `pc` itself when none does.
int32_t DisassemblyStart(std::span<const uint8_t, kMemSize> memory, int32_t pc, int instructionsBefore);
// The start of the instruction before the one at `address` (for scrolling up).
int32_t PreviousInstruction(std::span<const uint8_t, kMemSize> memory, int32_t address);

// `count` rows from `start`: a label row above each labelled address, then
// "ADDR  BYTES  MNEMONIC". Attributes: current (PC), breakpoint (enabled)
// or disabled, selected (`selected`).
std::vector<ViewRow> DisassemblyRows(const Cpu& cpu, const DebugController& debugger, int32_t start, int count,
                                     int32_t selected = -1);

// ---- breakpoints list ----

struct BreakpointRow {
  enum class Kind : uint8_t { Breakpoint, Watchpoint, PortBreak } kind = Kind::Breakpoint;
  int id = 0;
  std::string kindText;   // "Breakpoint", "Watch w", "Port out"
  std::string where;      // "0123h (main_loop)", "8000h-80FFh", "port 30"
  std::string condition;  // empty: always
  int64_t ignoreCount = 0;
  int64_t hitCount = 0;
  bool enabled = true;
};
std::vector<BreakpointRow> BreakpointRows(const DebugModel& model, const SymbolTable* symbols);

// ---- status line ----

// "Paused: Breakpoint 2 at 0123h (main_loop)", "Paused: Write of 3Ch to
// 8000h by 0456h", "Running". `paused` is whether the machine stands still.
std::string StatusLine(const StopReason& stop, bool paused, const SymbolTable* symbols);
// The reason alone: "Breakpoint 2 at 0123h (main_loop)", "Missing opcode
// ED77 at 1234h", "Trace mismatch at line 1500" (a trace stop carries the
// log line in `id`).
std::string StopText(const StopReason& stop, const SymbolTable* symbols);

// ---- call stack ----

struct StackFrame {
  int32_t slot = 0;           // where on the stack the word lies
  int32_t returnAddress = 0;  // the word
  int32_t callAddress = 0;    // the CALL or RST before it
  int32_t target = 0;         // what it called
};
// Stack words from SP up (at most `depth` words, not past FFFFh) whose
// bytes before them decode as a CALL, CALL cc or RST: a heuristic, as a
// pushed value can look like one.
std::vector<StackFrame> CallStack(const Cpu& cpu, int depth = 64);
// "FFFCh  0049h (back)  CALL sub1": slot, return address, the call.
std::vector<ViewRow> CallStackRows(const Cpu& cpu, const SymbolTable* symbols, int depth = 64);

// ---- registers ----

// One value per cell of the strip: the register table's rows, then F and F'.
struct RegisterSnapshot {
  std::vector<int32_t> values;
  static RegisterSnapshot Take(const Cpu& cpu);
};

// The values the strip compares with: while running, those saved at the
// last stop ("since the last stop"); while paused, those of the stop before
// ("changed by the last step").
class RegisterWatch {
 public:
  // A new stop: what was current becomes the reference.
  void NoteStop(const Cpu& cpu);
  const RegisterSnapshot& Reference(bool paused) const { return paused ? beforeStop_ : atStop_; }

 private:
  RegisterSnapshot atStop_;
  RegisterSnapshot beforeStop_;
};

// One row per panel of the register table (main with F, alternates with
// F', 16-bit, special, interrupt) plus a flags row; a value that differs
// from `reference` is a span with kRowChanged.
std::vector<ViewRow> RegisterRows(const Cpu& cpu, const RegisterSnapshot& reference);

// ---- memory pane ----

enum class MemoryFollow : uint8_t { PC, SP, HL, IX, IY, Address };
inline constexpr std::array<std::string_view, 6> kMemoryFollowNames = {"PC", "SP", "HL", "IX", "IY", "Address"};
// The first row's address: the followed register's 16-byte row, or `fixed`.
int32_t MemoryStart(const Cpu& cpu, MemoryFollow follow, int32_t fixed);
// "8000  3C 00 ...  <......." rows of 16 bytes from `start` (within 0..FFFFh);
// bytes inside an enabled watch range are spans with kRowWatched.
std::vector<ViewRow> MemoryRows(const Cpu& cpu, const DebugModel& model, int32_t start, int rows);

struct EditResult {
  bool ok = false;
  std::string error;  // names the value and what is allowed
};
// Writes `text` at `address`: hex bytes ("3C 4F 0", "3Ch") or a quoted
// string ("\"HELLO\"") as ASCII. Refused while not `paused`, for an address
// or byte out of range, or for bytes that would pass FFFFh; memory is then
// left as it was.
EditResult EditMemory(Cpu& cpu, bool paused, std::string_view address, std::string_view text,
                      const SymbolTable* symbols);

}  // namespace primo
