#include "debug/controller.h"

#include <array>
#include <cstdio>
#include <limits>

#include "cpu/cpu.h"

namespace primo {
namespace {

// What the checking loop needs to know of an opcode before running it.
enum class Decode : uint8_t { None, InN, OutN, ED, Return };

constexpr std::array<Decode, 256> MakeDecodeTable() {
  std::array<Decode, 256> table{};
  table[0xDB] = Decode::InN;   // IN A,(n): the port is n alone
  table[0xD3] = Decode::OutN;  // OUT (n),A
  table[0xED] = Decode::ED;
  table[0xC9] = Decode::Return;                                    // RET
  for (int cc = 0; cc < 8; ++cc) table[0xC0 | cc << 3] = Decode::Return;  // RET cc
  return table;
}
constexpr std::array<Decode, 256> kDecode = MakeDecodeTable();

// Stack levels compare modulo 64K: a stack that starts at 0 pushes to
// FFFEh, and a RET from there is above it, not 65534 below.
int StackDelta(int32_t sp, int32_t reference) { return static_cast<int16_t>(static_cast<uint16_t>(sp - reference)); }

// How far step over runs past the instruction at `pc`: its length when it
// is one that comes back (CALL, CALL cc, RST, DJNZ back, LDIR, LDDR,
// CPIR), else 0.
int StepOverLength(const Cpu& cpu, int32_t pc) {
  const int32_t op = cpu.ReadMem(pc);
  if (op == 0xCD || (op & 0xC7) == 0xC4) return 3;  // CALL nn, CALL cc,nn
  if ((op & 0xC7) == 0xC7) return 1;                // RST p
  if (op == 0x10 && cpu.ReadMem(pc + 1) >= 128) return 2;  // DJNZ e, e < 0: loops back
  if (op == 0xED) {
    const int32_t op2 = cpu.ReadMem(pc + 1);
    if (op2 == 0xB0 || op2 == 0xB8 || op2 == 0xB1) return 2;  // LDIR, LDDR, CPIR
  }
  return 0;
}

// RET, RET cc, RETN, RETI: what step out waits for.
bool IsReturn(const Cpu& cpu, int32_t pc) {
  const int32_t op = cpu.ReadMem(pc);
  if (kDecode[op] == Decode::Return) return true;
  return op == 0xED && (cpu.ReadMem(pc + 1) == 0x45 || cpu.ReadMem(pc + 1) == 0x4D);
}

std::string Hex2(int32_t value) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%02Xh", static_cast<unsigned>(value) & 0xFFu);
  return buffer;
}

}  // namespace

std::string FormatStop(const StopReason& r, const SymbolTable* symbols) {
  const std::string at = AddressText(r.pc, symbols);
  switch (r.kind) {
    case StopKind::None: return "running";
    case StopKind::Pause: return "paused at " + at;
    case StopKind::StepDone: return "step done at " + at;
    case StopKind::RunToReached: return "reached " + at;
    case StopKind::Breakpoint: return "breakpoint " + std::to_string(r.id) + " at " + AddressText(r.address, symbols);
    case StopKind::Watchpoint:
      return "watchpoint " + std::to_string(r.id) + ": " + (r.access == Access::Write ? "write of " : "read of ") +
             Hex2(r.value) + " at " + AddressText(r.address, symbols) + " by " + AddressText(r.instrAddr, symbols);
    case StopKind::PortBreak:
      return "port break " + std::to_string(r.id) + ": " +
             (r.direction == PortDirection::In ? "in from port " : "out to port ") + std::to_string(r.address) +
             " at " + AddressText(r.instrAddr, symbols);
    case StopKind::MissingOpcode: return "missing opcode " + r.detail + " at " + at;
    case StopKind::TraceMismatch: return "trace mismatch at " + at + (r.detail.empty() ? "" : ": " + r.detail);
  }
  return "stopped at " + at;
}

// ---- commands ----

void DebugController::Resume(Goal goal) {
  // Still set when two commands come before any instruction has run.
  resumed_ = resumed_ || state_ == RunState::Paused;
  state_ = RunState::Running;
  stop_ = StopReason{};
  goal_ = goal;
  attention_ = goal == Goal::StepInto || goal == Goal::StepOut;
  goalPc_ = -1;
  goalSpCheck_ = false;
  returnPending_ = false;
}

void DebugController::Stop(StopReason reason) {
  state_ = RunState::Paused;
  attention_ = true;
  stop_ = std::move(reason);
  goal_ = Goal::None;
  goalPc_ = -1;
  goalSpCheck_ = false;
  returnPending_ = false;
  resumed_ = false;
}

void DebugController::Continue() { Resume(Goal::None); }

void DebugController::Pause() {
  StopReason reason;
  reason.kind = StopKind::Pause;
  reason.pc = cpu_.PC;
  Stop(reason);
}

void DebugController::StopFor(StopReason reason) { Stop(std::move(reason)); }

void DebugController::StepInto() { Resume(Goal::StepInto); }

void DebugController::StepOver() {
  const int length = StepOverLength(cpu_, cpu_.PC);
  if (length == 0) {
    Resume(Goal::StepInto);
    return;
  }
  Resume(Goal::StepOver);
  goalPc_ = (cpu_.PC + length) & kMemMask;
  goalSp_ = cpu_.SP;
  goalSpCheck_ = true;
}

void DebugController::StepOut() {
  Resume(Goal::StepOut);
  goalSp_ = cpu_.SP;
}

void DebugController::RunTo(int32_t address) {
  Resume(Goal::RunTo);
  goalPc_ = address & kMemMask;
}

// ---- the run ----

bool DebugController::RunFrame() {
  if (Paused()) return true;
  if (Plain()) {
    cpu_.RunFrame();
    resumed_ = false;  // the instruction it was kept for has run
    return Paused();  // a pause from the frame yield
  }
  int64_t done = 0;
  return RunCheckedFor(std::numeric_limits<int64_t>::max(), true, done);
}

bool DebugController::RunInstructions(int64_t count, int64_t* doneOut) {
  int64_t done = 0;
  bool stopped = Paused();
  if (!stopped && count > 0) {
    if (Plain()) {
      cpu_.RunInstructions(count);
      resumed_ = false;
      done = count;
      stopped = Paused();
    } else {
      stopped = RunCheckedFor(count, false, done);
    }
  }
  if (doneOut) *doneOut = done;
  return stopped;
}

namespace {
// For the one instruction run past a mark.
constexpr std::array<uint64_t, kMemSize / 64> kNoMarks{};
}  // namespace

template <bool kWatch>
bool DebugController::RunToBreakpoint(int64_t count, bool toFrameEnd, int64_t& doneOut) {
  // What stopped at this PC has been reported: the instruction runs.
  bool skipCheck = resumed_;
  resumed_ = false;
  bool stopped = false;
  int64_t done = 0;
  while (done < count) {
    Cpu::RunEnd end = Cpu::RunEnd::Count;
    bool frameEnded = false;
    if (skipCheck) {
      skipCheck = false;
      // One instruction past the mark, then the core's loop again.
      int64_t ran = 0;
      end = kWatch ? cpu_.RunWatchedToMark(kNoMarks, model_.WatchBitmap(false).Words(),
                                           model_.WatchBitmap(true).Words(), 1, ran, frameEnded)
                   : cpu_.RunToMark(kNoMarks, 1, ran);
      done += ran;
    } else {
      int64_t ran = 0;
      end = kWatch ? cpu_.RunWatchedToMark(model_.BreakBitmap().Words(), model_.WatchBitmap(false).Words(),
                                           model_.WatchBitmap(true).Words(), count - done, ran, frameEnded)
                   : cpu_.RunToMark(model_.BreakBitmap().Words(), count - done, ran);
      done += ran;
    }
    if (end == Cpu::RunEnd::FrameEnd) frameEnded = true;
    if (end == Cpu::RunEnd::Watched && CheckRecorded()) {
      stopped = true;
      break;
    }
    // Paused from a frame yield or by a report inside an instruction.
    if (state_ == RunState::Paused) {
      stopped = true;
      break;
    }
    if (end == Cpu::RunEnd::Mark) {
      if (CheckAddress(cpu_.PC)) {
        stopped = true;
        break;
      }
      skipCheck = true;  // a condition or an ignore count let it pass
    } else if (frameEnded && toFrameEnd) {
      break;
    }
  }
  doneOut = done;
  return stopped;
}

bool DebugController::RunCheckedFor(int64_t count, bool toFrameEnd, int64_t& done) {
  const bool decode = model_.AnyPortBreak() || goal_ == Goal::StepOut;
  if (model_.AnyWatchpoint()) {
    return decode ? RunChecked<true, true>(count, toFrameEnd, done) : RunChecked<false, true>(count, toFrameEnd, done);
  }
  return decode ? RunChecked<true, false>(count, toFrameEnd, done) : RunChecked<false, false>(count, toFrameEnd, done);
}

template <bool kDecodeOps, bool kWatch>
bool DebugController::RunChecked(int64_t count, bool toFrameEnd, int64_t& doneOut) {
  if constexpr (!kDecodeOps) {
    if (goal_ == Goal::None && !attention_) return RunToBreakpoint<kWatch>(count, toFrameEnd, doneOut);
  }
  const AddressBitmap& bitmap = model_.BreakBitmap();
  // What stopped at this PC has been reported: the instruction runs.
  bool skipChecks = resumed_;
  resumed_ = false;
  bool stopped = false;
  int64_t done = 0;
  while (done < count) {
    const int32_t pc = cpu_.PC;
    if constexpr (kDecodeOps) returnPending_ = false;
    if (!skipChecks) [[likely]] {
      if ((bitmap.Test(pc) || pc == goalPc_) && CheckAddress(pc)) [[unlikely]] {
        stopped = true;
        break;
      }
      if constexpr (kDecodeOps) {
        if (kDecode[cpu_.ReadMem(pc)] != Decode::None && CheckDecoded(pc)) {
          stopped = true;
          break;
        }
      }
    } else {
      skipChecks = false;
      if constexpr (kDecodeOps) returnPending_ = IsReturn(cpu_, pc);
    }
    const bool frameEnded = kWatch ? cpu_.StepWatched() : cpu_.Step();
    ++done;
    if constexpr (kWatch) {
      bool watched = false;
      for (const DataAccess& a : cpu_.StepAccesses()) watched |= model_.WatchBitmap(a.write).Test(a.address);
      if (watched && CheckRecorded()) [[unlikely]] {
        stopped = true;
        break;
      }
    }
    if (attention_ && AfterStep()) [[unlikely]] {
      stopped = true;
      break;
    }
    if (frameEnded && toFrameEnd) break;
  }
  doneOut = done;
  return stopped;
}

bool DebugController::AfterStep() {
  if (state_ == RunState::Paused) return true;  // paused or reported from inside the step
  if (goal_ == Goal::StepInto || (goal_ == Goal::StepOut && returnPending_ && StackDelta(cpu_.SP, goalSp_) > 0)) {
    StopReason reason;
    reason.kind = StopKind::StepDone;
    reason.pc = cpu_.PC;
    Stop(reason);
    return true;
  }
  return false;
}

bool DebugController::CheckAddress(int32_t pc) {
  if (model_.BreakBitmap().Test(pc)) {
    if (const Breakpoint* b = model_.BreakpointHit(pc, cpu_)) {
      StopReason reason;
      reason.kind = StopKind::Breakpoint;
      reason.pc = pc;
      reason.id = b->id;
      reason.address = b->address;
      Stop(reason);
      return true;
    }
  }
  if (pc == goalPc_ && (!goalSpCheck_ || StackDelta(cpu_.SP, goalSp_) >= 0)) {
    StopReason reason;
    reason.kind = goal_ == Goal::RunTo ? StopKind::RunToReached : StopKind::StepDone;
    reason.pc = pc;
    reason.address = pc;
    Stop(reason);
    return true;
  }
  return false;
}

bool DebugController::CheckDecoded(int32_t pc) {
  const int32_t op = cpu_.ReadMem(pc);
  int32_t port = -1;
  PortDirection direction = PortDirection::In;
  switch (kDecode[op]) {
    case Decode::InN: port = cpu_.ReadMem(pc + 1); break;
    case Decode::OutN:
      port = cpu_.ReadMem(pc + 1);
      direction = PortDirection::Out;
      break;
    case Decode::ED: {
      // IN r,(C) / OUT (C),r as the core implements them (not ED70/ED71),
      // and OUTI, which outputs to the port in C too: the port is C alone.
      const int32_t op2 = cpu_.ReadMem(pc + 1);
      if ((op2 & 0xC7) == 0x40 && op2 != 0x70) {
        port = cpu_.C;
      } else if (((op2 & 0xC7) == 0x41 && op2 != 0x71) || op2 == 0xA3) {
        port = cpu_.C;
        direction = PortDirection::Out;
      } else if (op2 == 0x45 || op2 == 0x4D) {
        returnPending_ = true;  // RETN, RETI
      }
      break;
    }
    case Decode::Return: returnPending_ = true; break;
    case Decode::None: break;
  }
  if (port < 0 || !model_.AnyPortBreak()) return false;
  if (const PortBreak* p = model_.PortHit(port, direction)) {
    StopReason reason;
    reason.kind = StopKind::PortBreak;
    reason.pc = pc;
    reason.id = p->id;
    reason.address = port;
    reason.instrAddr = pc;
    reason.direction = direction;
    Stop(reason);
    return true;
  }
  return false;
}

bool DebugController::CheckRecorded() {
  std::array<MemoryAccess, kMaxDataAccesses> accesses;
  size_t count = 0;
  for (const DataAccess& a : cpu_.StepAccesses()) {
    accesses[count++] = {a.address, a.value, a.write ? Access::Write : Access::Read};
  }
  return CheckAccesses({accesses.data(), count}, cpu_.StepAddress());
}

bool DebugController::CheckAccesses(std::span<const MemoryAccess> accesses, int32_t instrAddr) {
  for (const MemoryAccess& a : accesses) {
    if (const Watchpoint* w = model_.WatchHit(a.address, a.kind)) {
      StopReason reason;
      reason.kind = StopKind::Watchpoint;
      reason.pc = cpu_.PC;
      reason.id = w->id;
      reason.address = a.address;
      reason.value = a.value;
      reason.instrAddr = instrAddr;
      reason.access = a.kind;
      Stop(reason);
      return true;
    }
  }
  return false;
}

}  // namespace primo
