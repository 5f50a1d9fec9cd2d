/*
 * Keeps the debugger's breakpoints, watchpoints and port breaks, and turns each edit into a Change
 * that either succeeds with the entry's id or is refused with a message and no edit. Every add,
 * remove, enable and Clear ends in Rebuild, which recomputes the bitmaps and per-port direction
 * bits the run loops test from the enabled entries. Those tables are therefore only current after
 * one of these calls. The Hit methods are the slower second step after a table test: they find the
 * matching entry, count its hit and decide whether it stops. The text forms parse what users type
 * and hand off to the numeric adders.
 */
#include "debug/breakpoints.h"

#include <algorithm>

#include "cpu/cpu.h"
#include "debug/symbols.h"

namespace primo {
namespace {

// Linear search by id; the pointer points into the vector, so it is only good until the next
// push_back or erase on that list.
template <class T>
T* FindId(std::vector<T>& list, int id) {
  const auto it = std::find_if(list.begin(), list.end(), [id](const T& e) { return e.id == id; });
  return it == list.end() ? nullptr : &*it;
}

// The id stays in the Change even on a refusal, and the message names the kind, e.g. "there is no
// watchpoint 4". Ids of removed entries are not reused, since the next-id counters only go up
// until Clear.
template <class T>
DebugModel::Change Remove(std::vector<T>& list, int id, std::string_view kind) {
  const auto it = std::find_if(list.begin(), list.end(), [id](const T& e) { return e.id == id; });
  if (it == list.end()) return {false, id, "there is no " + std::string(kind) + " " + std::to_string(id)};
  list.erase(it);
  return {true, id, {}};
}

// Sets the flag whether or not it already had that value, so enabling an enabled entry still
// succeeds; the caller's Rebuild makes the change visible to the run loops.
template <class T>
DebugModel::Change Enable(std::vector<T>& list, int id, bool enabled, std::string_view kind) {
  T* entry = FindId(list, id);
  if (!entry) return {false, id, "there is no " + std::string(kind) + " " + std::to_string(id)};
  entry->enabled = enabled;
  return {true, id, {}};
}

// Access values are bit sets (Read 1, Write 2, ReadWrite 3), so two overlap when they share a bit:
// Read and ReadWrite give 1&3=1 and overlap, Read and Write give 1&2=0 and do not.
bool Overlaps(Access a, Access b) { return (static_cast<int>(a) & static_cast<int>(b)) != 0; }

}  // namespace

std::string_view AccessText(Access access) {
  switch (access) {
    case Access::Read: return "r";
    case Access::Write: return "w";
    case Access::ReadWrite: return "rw";
  }
  // Reached only for a value outside the three named ones.
  return "?";
}

std::string_view DirectionText(PortDirection direction) {
  switch (direction) {
    case PortDirection::In: return "in";
    case PortDirection::Out: return "out";
    case PortDirection::Both: return "in/out";
  }
  return "?";
}

// Checks run in the order range, ignore count, duplicate address, condition, and the id is drawn
// only after all pass, so a refused add uses no number. A disabled breakpoint at the same address
// still blocks a new one, which keeps at most one breakpoint per address for BreakpointHit.
DebugModel::Change DebugModel::AddBreakpoint(int64_t address, std::string_view condition, int64_t ignoreCount) {
  if (address < 0 || address > kMaxAddress)
    return {false, 0, "breakpoint address " + std::to_string(address) + " is outside 0-65535"};
  if (ignoreCount < 0) return {false, 0, "ignore count " + std::to_string(ignoreCount) + " is below 0"};
  for (const Breakpoint& b : breakpoints_) {
    if (b.address == address)
      return {false, 0,
              "breakpoint " + std::to_string(b.id) + " is already at " + AddressText(static_cast<int32_t>(address))};
  }
  Breakpoint added;
  // An empty text leaves the default Condition, whose Holds is true; a parse error is returned as
  // Condition::Parse wrote it.
  if (!condition.empty()) {
    std::string error;
    if (!added.condition.Parse(condition, error)) return {false, 0, error};
  }
  added.id = nextBreakpoint_++;
  added.address = static_cast<int32_t>(address);
  added.ignoreCount = ignoreCount;
  breakpoints_.push_back(std::move(added));
  Rebuild();
  return {true, breakpoints_.back().id, {}};
}

// Both ends are range-checked before the range text is built, so AddressText only sees addresses
// in 0-65535.
DebugModel::Change DebugModel::AddWatchpoint(int64_t first, int64_t last, Access access) {
  for (const int64_t a : {first, last}) {
    if (a < 0 || a > kMaxAddress) return {false, 0, "watch address " + std::to_string(a) + " is outside 0-65535"};
  }
  const std::string range = AddressText(static_cast<int32_t>(first)) + "-" + AddressText(static_cast<int32_t>(last));
  // Example: 200h-100h is refused here; a single byte is first == last.
  if (last < first) return {false, 0, "watch range " + range + " is empty (it ends before it starts)"};
  for (const Watchpoint& w : watchpoints_) {
    // Two ranges intersect when each starts at or before the other's end, e.g. 100-1FF and 1FF-2FF
    // share 1FF. They clash only if their access bits also overlap, so a read watch and a write
    // watch may cover the same bytes. Disabled watchpoints count too.
    if (first <= w.last && w.first <= last && Overlaps(access, w.access)) {
      return {false, 0,
              "watch range " + range + " overlaps watchpoint " + std::to_string(w.id) + " (" + AddressText(w.first) +
                  "-" + AddressText(w.last) + " " + std::string(AccessText(w.access)) + ")"};
    }
  }
  Watchpoint added;
  added.id = nextWatchpoint_++;
  added.first = static_cast<int32_t>(first);
  added.last = static_cast<int32_t>(last);
  added.access = access;
  watchpoints_.push_back(added);
  Rebuild();
  return {true, added.id, {}};
}

// Only the same port with an overlapping direction is refused: port 5 "in" and port 5 "out" may
// coexist, but a port 5 "in/out" then clashes with either.
DebugModel::Change DebugModel::AddPortBreak(int64_t port, PortDirection direction) {
  if (port < 0 || port > kMaxPort) return {false, 0, "port " + std::to_string(port) + " is outside 0-255"};
  for (const PortBreak& p : portBreaks_) {
    if (p.port == port && (static_cast<int>(p.direction) & static_cast<int>(direction)) != 0)
      return {false, 0, "port break " + std::to_string(p.id) + " already watches port " + std::to_string(port)};
  }
  PortBreak added;
  added.id = nextPortBreak_++;
  added.port = static_cast<int32_t>(port);
  added.direction = direction;
  portBreaks_.push_back(added);
  Rebuild();
  return {true, added.id, {}};
}

// Rebuild runs whether or not the removal succeeded; after a refusal it reproduces the same
// tables.
DebugModel::Change DebugModel::RemoveBreakpoint(int id) {
  Change c = Remove(breakpoints_, id, "breakpoint");
  Rebuild();
  return c;
}
DebugModel::Change DebugModel::RemoveWatchpoint(int id) {
  Change c = Remove(watchpoints_, id, "watchpoint");
  Rebuild();
  return c;
}
DebugModel::Change DebugModel::RemovePortBreak(int id) {
  Change c = Remove(portBreaks_, id, "port break");
  Rebuild();
  return c;
}
DebugModel::Change DebugModel::EnableBreakpoint(int id, bool enabled) {
  Change c = Enable(breakpoints_, id, enabled, "breakpoint");
  Rebuild();
  return c;
}
DebugModel::Change DebugModel::EnableWatchpoint(int id, bool enabled) {
  Change c = Enable(watchpoints_, id, enabled, "watchpoint");
  Rebuild();
  return c;
}
DebugModel::Change DebugModel::EnablePortBreak(int id, bool enabled) {
  Change c = Enable(portBreaks_, id, enabled, "port break");
  Rebuild();
  return c;
}

Breakpoint* DebugModel::FindBreakpoint(int id) { return FindId(breakpoints_, id); }

// The new text is parsed into a fresh Condition first, so a parse error leaves the old condition
// in place; an empty text replaces it with an empty one, which always holds. No Rebuild is needed
// because the tables depend only on addresses and enabled flags.
DebugModel::Change DebugModel::SetCondition(int id, std::string_view condition) {
  Breakpoint* b = FindBreakpoint(id);
  if (!b) return {false, id, "there is no breakpoint " + std::to_string(id)};
  Condition parsed;
  std::string error;
  if (!condition.empty() && !parsed.Parse(condition, error)) return {false, id, error};
  b->condition = std::move(parsed);
  return {true, id, {}};
}

// The hit count is kept, so an ignore count set below the hits already counted makes the next hit
// stop at once.
DebugModel::Change DebugModel::SetIgnoreCount(int id, int64_t ignoreCount) {
  Breakpoint* b = FindBreakpoint(id);
  if (!b) return {false, id, "there is no breakpoint " + std::to_string(id)};
  if (ignoreCount < 0) return {false, id, "ignore count " + std::to_string(ignoreCount) + " is below 0"};
  b->ignoreCount = ignoreCount;
  return {true, id, {}};
}

// Only here do the counters go back to 1, so ids handed out after Clear can repeat ones used
// before it.
void DebugModel::Clear() {
  breakpoints_.clear();
  watchpoints_.clear();
  portBreaks_.clear();
  nextBreakpoint_ = nextWatchpoint_ = nextPortBreak_ = 1;
  Rebuild();
}

// Recomputes every table from scratch; disabled entries leave no bit and are not counted, so
// AnyBreakpoint, AnyWatchpoint and AnyPortBreak see only enabled entries.
void DebugModel::Rebuild() {
  bitmap_.Clear();
  portDirections_.fill(0);
  enabledBreakpoints_ = 0;
  enabledWatchpoints_ = 0;
  enabledPortBreaks_ = 0;
  for (const Breakpoint& b : breakpoints_) {
    if (!b.enabled) continue;
    bitmap_.Set(b.address);
    ++enabledBreakpoints_;
  }
  watchReads_.Clear();
  watchWrites_.Clear();
  // A watchpoint sets one bit per byte of its range, up to 65536 for 0-FFFFh, in the read bitmap,
  // the write bitmap or both.
  for (const Watchpoint& w : watchpoints_) {
    if (!w.enabled) continue;
    for (int32_t a = w.first; a <= w.last; ++a) {
      if (Overlaps(w.access, Access::Read)) watchReads_.Set(a);
      if (Overlaps(w.access, Access::Write)) watchWrites_.Set(a);
    }
    ++enabledWatchpoints_;
  }
  for (const PortBreak& p : portBreaks_) {
    if (!p.enabled) continue;
    // Bits from several port breaks on one port are OR'd, e.g. an "in" and an "out" break on port
    // 5 give 3.
    portDirections_[p.port] |= static_cast<uint8_t>(p.direction);
    ++enabledPortBreaks_;
  }
}

// At most one breakpoint has this address, since AddBreakpoint refuses duplicates, so the first
// match decides. A false condition returns null without counting. A true one counts the hit and
// stops only past the ignore count: with ignoreCount 2, the first two hits return null and the
// third returns the breakpoint.
const Breakpoint* DebugModel::BreakpointHit(int32_t pc, const Cpu& cpu) {
  for (Breakpoint& b : breakpoints_) {
    if (b.address != pc || !b.enabled) continue;
    if (!b.condition.Holds(cpu)) return nullptr;
    b.hitCount += 1;
    return b.hitCount > b.ignoreCount ? &b : nullptr;
  }
  return nullptr;
}

const PortBreak* DebugModel::PortHit(int32_t port, PortDirection direction) {
  // The direction bits reject most ports without a search, and the range check keeps the array
  // index in bounds; only then is the list walked to find and count the matching entry.
  if (port < 0 || port > kMaxPort || (portDirections_[port] & static_cast<uint8_t>(direction)) == 0) return nullptr;
  for (PortBreak& p : portBreaks_) {
    if (p.enabled && p.port == port && (static_cast<int>(p.direction) & static_cast<int>(direction)) != 0) {
      p.hitCount += 1;
      return &p;
    }
  }
  return nullptr;
}

// The first enabled entry covering the address with an overlapping access is counted and returned;
// for a plain read or write, AddWatchpoint's overlap rule leaves at most one such entry.
const Watchpoint* DebugModel::WatchHit(int32_t address, Access access) {
  for (Watchpoint& w : watchpoints_) {
    if (w.enabled && address >= w.first && address <= w.last && Overlaps(access, w.access)) {
      w.hitCount += 1;
      return &w;
    }
  }
  return nullptr;
}

// Conditions, ignore counts and second addresses are appended only when set, so a plain breakpoint
// reads "breakpoint 1 at ..., hits 0".
std::vector<std::string> DebugModel::List(const SymbolTable* symbols) const {
  std::vector<std::string> lines;
  const auto state = [](bool enabled) { return enabled ? std::string() : std::string(" (disabled)"); };
  for (const Breakpoint& b : breakpoints_) {
    std::string line = "breakpoint " + std::to_string(b.id) + " at " + AddressText(b.address, symbols);
    if (!b.condition.Empty()) line += " if " + b.condition.Text();
    if (b.ignoreCount != 0) line += " ignore " + std::to_string(b.ignoreCount);
    lines.push_back(line + state(b.enabled) + ", hits " + std::to_string(b.hitCount));
  }
  for (const Watchpoint& w : watchpoints_) {
    std::string line = "watchpoint " + std::to_string(w.id) + " at " + AddressText(w.first, symbols);
    if (w.last != w.first) line += "-" + AddressText(w.last, symbols);
    lines.push_back(line + " " + std::string(AccessText(w.access)) + state(w.enabled) + ", hits " +
                    std::to_string(w.hitCount));
  }
  for (const PortBreak& p : portBreaks_) {
    lines.push_back("port break " + std::to_string(p.id) + " on port " + std::to_string(p.port) + " " +
                    std::string(DirectionText(p.direction)) + state(p.enabled) + ", hits " +
                    std::to_string(p.hitCount));
  }
  return lines;
}

// Splits at the last colon; with none, the whole text is the range and the access is rw.
// "100-1FF:w" gives range "100-1FF" and kind "w"; "100:" gives an empty kind and is refused.
DebugModel::Change DebugModel::AddWatchpoint(const std::string& text, const SymbolTable* symbols) {
  Change refused;
  const size_t colon = text.rfind(':');
  const std::string range = text.substr(0, colon);
  const std::string kind = colon == std::string::npos ? "rw" : text.substr(colon + 1);
  Access access;
  if (kind == "r") {
    access = Access::Read;
  } else if (kind == "w") {
    access = Access::Write;
  } else if (kind == "rw") {
    access = Access::ReadWrite;
  } else {
    refused.error = "the access is r, w or rw, not \"" + kind + "\"";
    return refused;
  }
  // The dash search starts at the second character, so a dash in the first character stays part of
  // the first address; with no dash the watch covers the single byte first..first.
  const size_t dash = range.find('-', 1);
  // On failure the returned Change carries the error text ParseAddress wrote into it.
  const auto first = ParseAddress(range.substr(0, dash), symbols, kMaxAddress, refused.error);
  if (!first) return refused;
  auto last = first;
  if (dash != std::string::npos) {
    last = ParseAddress(range.substr(dash + 1), symbols, kMaxAddress, refused.error);
    if (!last) return refused;
  }
  return AddWatchpoint(*first, *last, access);
}

// Unlike watchpoints, an empty kind means both directions, so "5" and "5:" both watch port 5 for
// in and out.
DebugModel::Change DebugModel::AddPortBreak(const std::string& text, const SymbolTable* symbols) {
  Change refused;
  const size_t colon = text.rfind(':');
  const std::string kind = colon == std::string::npos ? "" : text.substr(colon + 1);
  PortDirection direction;
  if (kind.empty()) {
    direction = PortDirection::Both;
  } else if (kind == "in") {
    direction = PortDirection::In;
  } else if (kind == "out") {
    direction = PortDirection::Out;
  } else {
    refused.error = "the direction is in or out, not \"" + kind + "\"";
    return refused;
  }
  // With no colon, substr(0, npos) takes the whole text; the value is limited to kMaxPort instead
  // of kMaxAddress.
  const auto port = ParseAddress(text.substr(0, colon), symbols, kMaxPort, refused.error);
  if (!port) return refused;
  return AddPortBreak(*port, direction);
}

}  // namespace primo
