// The breakpoints, watchpoints and port breaks a debugging session holds:
// plain data shared by the windows and the runner, with add, remove, enable
// and list. Each kind is numbered from 1 on its own ("breakpoint 2",
// "watchpoint 1"). Every change is checked first: a refused one leaves the
// lists as they were and says why.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "debug/condition.h"

namespace primo {

class Cpu;
class SymbolTable;

enum class Access : uint8_t { Read = 1, Write = 2, ReadWrite = 3 };
enum class PortDirection : uint8_t { In = 1, Out = 2, Both = 3 };

std::string_view AccessText(Access access);           // "r", "w", "rw"
std::string_view DirectionText(PortDirection direction);  // "in", "out", "in/out"

struct Breakpoint {
  int id = 0;
  int32_t address = 0;
  bool enabled = true;
  int64_t hitCount = 0;     // times reached while enabled with its condition true
  int64_t ignoreCount = 0;  // hits that pass before it stops: stops on hit ignoreCount+1 and later
  Condition condition;
};

struct Watchpoint {
  int id = 0;
  int32_t first = 0;
  int32_t last = 0;
  Access access = Access::ReadWrite;
  bool enabled = true;
  int64_t hitCount = 0;
};

struct PortBreak {
  int id = 0;
  int32_t port = 0;
  PortDirection direction = PortDirection::Both;
  bool enabled = true;
  int64_t hitCount = 0;
};

// One bit per index of `Mem`, so any PC (it stays below 131072) tests in
// O(1) with no bounds check.
class AddressBitmap {
 public:
  bool Test(int32_t address) const {
    const auto a = static_cast<uint32_t>(address) & (kBits - 1);
    return (words_[a >> 6] >> (a & 63)) & 1;
  }
  void Set(int32_t address) {
    const auto a = static_cast<uint32_t>(address) & (kBits - 1);
    words_[a >> 6] |= uint64_t{1} << (a & 63);
  }
  void Clear() { words_.fill(0); }
  std::span<const uint64_t, 131072 / 64> Words() const { return words_; }

 private:
  static constexpr uint32_t kBits = 131072;
  std::array<uint64_t, kBits / 64> words_{};
};

class DebugModel {
 public:
  static constexpr int32_t kMaxAddress = 65535;
  static constexpr int32_t kMaxPort = 255;

  struct Change {
    bool ok = false;
    int id = 0;          // of the added entry
    std::string error;   // why it was refused, naming the value
  };

  Change AddBreakpoint(int64_t address, std::string_view condition = {}, int64_t ignoreCount = 0);
  Change AddWatchpoint(int64_t first, int64_t last, Access access);
  Change AddPortBreak(int64_t port, PortDirection direction);
  // The same from text as users type it: "ADDR[-ADDR][:r|w|rw]" (default
  // rw) and "N[:in|out]" (default both); addresses may be labels.
  Change AddWatchpoint(const std::string& text, const SymbolTable* symbols);
  Change AddPortBreak(const std::string& text, const SymbolTable* symbols);

  Change RemoveBreakpoint(int id);
  Change RemoveWatchpoint(int id);
  Change RemovePortBreak(int id);
  Change EnableBreakpoint(int id, bool enabled);
  Change EnableWatchpoint(int id, bool enabled);
  Change EnablePortBreak(int id, bool enabled);
  Change SetCondition(int id, std::string_view condition);
  Change SetIgnoreCount(int id, int64_t ignoreCount);
  // Removes everything; numbering starts again from 1.
  void Clear();

  const std::vector<Breakpoint>& Breakpoints() const { return breakpoints_; }
  const std::vector<Watchpoint>& Watchpoints() const { return watchpoints_; }
  const std::vector<PortBreak>& PortBreaks() const { return portBreaks_; }
  // One line per entry, breakpoints first, e.g.
  //   "breakpoint 1 at 0123h (main_loop) if A == 3 ignore 2, hits 0"
  std::vector<std::string> List(const SymbolTable* symbols) const;

  // What the run loops need: counts of the enabled entries and the tables.
  bool AnyBreakpoint() const { return enabledBreakpoints_ != 0; }
  bool AnyWatchpoint() const { return enabledWatchpoints_ != 0; }
  bool AnyPortBreak() const { return enabledPortBreaks_ != 0; }
  const AddressBitmap& BreakBitmap() const { return bitmap_; }
  // The bytes an enabled watchpoint covers for reads, and for writes.
  const AddressBitmap& WatchBitmap(bool write) const { return write ? watchWrites_ : watchReads_; }

  // Called when the bitmap shows an enabled breakpoint at `pc`: counts the
  // hit when the condition holds and returns the breakpoint when it stops.
  const Breakpoint* BreakpointHit(int32_t pc, const Cpu& cpu);
  // An IN or OUT to `port` is about to run; the port break that stops, or null.
  const PortBreak* PortHit(int32_t port, PortDirection direction);
  // A memory access made by an instruction; the watchpoint that stops, or null.
  const Watchpoint* WatchHit(int32_t address, Access access);

 private:
  Breakpoint* FindBreakpoint(int id);
  void Rebuild();

  std::vector<Breakpoint> breakpoints_;
  std::vector<Watchpoint> watchpoints_;
  std::vector<PortBreak> portBreaks_;
  int nextBreakpoint_ = 1;
  int nextWatchpoint_ = 1;
  int nextPortBreak_ = 1;
  int enabledBreakpoints_ = 0;
  int enabledWatchpoints_ = 0;
  int enabledPortBreaks_ = 0;
  AddressBitmap bitmap_;
  AddressBitmap watchReads_;
  AddressBitmap watchWrites_;
  std::array<uint8_t, 256> portDirections_{};  // PortDirection bits of the enabled port breaks
};

}  // namespace primo
