// Run control beside the core: running or paused, continue, pause, step
// into/over/out, run to, and the breakpoints, watchpoints and port breaks of
// `DebugModel`. A command only sets what the next run does; `RunFrame()`
// (once per frame, as the window's loop and the runner call it) carries it
// out and says whether it stopped and why (`LastStop()`).
//
// The loop is chosen once per call: with nothing defined and no command
// pending it is the core's own `Cpu::RunFrame()`, untouched; otherwise a
// checking loop that tests a bitmap per instruction (and decodes IN/OUT and
// returns only when a port break or a step out needs it, and steps with the
// core's recording step only while a watchpoint is enabled).
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "debug/breakpoints.h"
#include "debug/symbols.h"

namespace primo {

class Cpu;

enum class StopKind : uint8_t {
  None,
  Pause,          // the pause command
  StepDone,       // step into / over / out finished
  RunToReached,   // the run-to address was reached
  Breakpoint,     // id, address
  Watchpoint,     // id, address, value, instrAddr, access
  PortBreak,      // id, port, direction
  MissingOpcode,  // an executor met an opcode it does not implement
  TraceMismatch,  // the trace-log check found a differing line
};

// Why execution stopped, as data; `FormatStop` gives the line to show.
struct StopReason {
  StopKind kind = StopKind::None;
  int32_t pc = 0;         // where execution stands now
  int id = 0;             // breakpoint / watchpoint / port break number
  int32_t address = 0;    // breakpoint or run-to address, watched access address, port number
  int32_t value = 0;      // the byte read or written (watchpoint)
  int32_t instrAddr = 0;  // the instruction that made the access (watchpoint, port break)
  Access access = Access::Read;
  PortDirection direction = PortDirection::In;
  std::string detail;     // missing opcode ("ED77"), trace mismatch text
};

// "breakpoint 1 at 0123h (main_loop)", "port break 2: out to port 30 at
// 0040h", "watchpoint 1: write of 3Ch at 8000h by 0123h", ...
std::string FormatStop(const StopReason& reason, const SymbolTable* symbols);

// A memory access made by an instruction, as a recording core reports it.
struct MemoryAccess {
  int32_t address = 0;
  int32_t value = 0;
  Access kind = Access::Read;  // Read or Write
};

class DebugController {
 public:
  enum class RunState : uint8_t { Running, Paused };

  explicit DebugController(Cpu& cpu) : cpu_(cpu) {}

  RunState State() const { return state_; }
  bool Paused() const { return state_ == RunState::Paused; }
  const StopReason& LastStop() const { return stop_; }
  DebugModel& Model() { return model_; }
  const DebugModel& Model() const { return model_; }
  SymbolTable& Symbols() { return symbols_; }
  const SymbolTable& Symbols() const { return symbols_; }

  // ---- commands (each clears what an earlier one left pending) ----
  void Continue();
  // Stops at once, between two instructions (it is called from a window
  // event, which runs at the frame yield or while paused).
  void Pause();
  void StepInto();
  void StepOver();
  void StepOut();
  void RunTo(int32_t address);
  // A report made elsewhere (missing opcode, trace mismatch) that should
  // leave the machine paused where it is.
  void StopFor(StopReason reason);

  // ---- the run ----
  // Runs until the frame ends or a stop. Returns true when it stopped (also
  // when it was paused already and ran nothing).
  bool RunFrame();
  // At most `count` complete instructions, fewer on a stop; frame ends
  // happen inside as usual. Returns true when it stopped. `done` gets the
  // number of instructions run.
  bool RunInstructions(int64_t count, int64_t* done = nullptr);

  // ---- watchpoint detection ----
  // While a watchpoint is enabled the loop steps with recording
  // (`Cpu::StepWatched()`) and hands each instruction's accesses here; this
  // matches them and stops after the instruction, naming it. `instrAddr` is
  // the address of the instruction that made them. Returns true when it stopped.
  bool CheckAccesses(std::span<const MemoryAccess> accesses, int32_t instrAddr);

 private:
  enum class Goal : uint8_t { None, StepInto, StepOver, StepOut, RunTo };

  void Resume(Goal goal);
  void Stop(StopReason reason);
  // Whether the plain core loop can run this frame.
  bool Plain() const {
    return goal_ == Goal::None && !model_.AnyBreakpoint() && !model_.AnyPortBreak() && !model_.AnyWatchpoint();
  }
  // The checking loop. kDecode: IN/OUT and returns are decoded before each
  // instruction; kWatch: each instruction runs recording its accesses.
  template <bool kDecode, bool kWatch>
  bool RunChecked(int64_t count, bool toFrameEnd, int64_t& done);
  // Breakpoints alone: the core runs to the next marked address by itself.
  // kWatch: with watchpoints too, the core recording its accesses.
  template <bool kWatch>
  bool RunToBreakpoint(int64_t count, bool toFrameEnd, int64_t& done);
  // Picks the instantiation for what is defined now.
  bool RunCheckedFor(int64_t count, bool toFrameEnd, int64_t& done);
  // After an instruction, when `attention_`: a pause from inside it, a
  // finished step into or step out.
  bool AfterStep();
  // Before the instruction at PC: breakpoints, run-to and step-over targets.
  bool CheckAddress(int32_t pc);
  // After a recording step: its accesses against the watchpoints.
  bool CheckRecorded();
  // Before the instruction at PC: IN/OUT port breaks; notes returns for step out.
  bool CheckDecoded(int32_t pc);

  Cpu& cpu_;
  DebugModel model_;
  SymbolTable symbols_;
  RunState state_ = RunState::Running;
  StopReason stop_;
  Goal goal_ = Goal::None;
  int32_t goalPc_ = -1;   // step over / run to: stop when PC reaches it...
  int32_t goalSp_ = 0;    // ...(step over, step out) at this stack level or above
  bool goalSpCheck_ = false;
  bool returnPending_ = false;  // step out: the instruction now running returns
  bool attention_ = false;      // AfterStep has something to check
  // The first instruction after a resume runs without the checks that
  // stopped before it, so continuing from a breakpoint moves on.
  bool resumed_ = false;
};

}  // namespace primo
