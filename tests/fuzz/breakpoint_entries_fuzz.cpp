// Lines of text as the debugging options and the breakpoint dialog give
// them ("b ADDR[ if COND]", "w ADDR[-ADDR][:r|w|rw]", "p PORT[:in|out]",
// "r N" / "e N" / "d N" on breakpoint N), parsed the way the runner does and
// applied to one DebugModel: a refused change says why and leaves the lists
// as they were; an accepted one adds one entry, in range, and the tables the
// run loops read agree with the lists.
#include <memory>
#include <string>
#include <vector>

#include "cpu/cpu.h"
#include "debug/breakpoints.h"
#include "debug/symbols.h"
#include "fuzz_support.h"

namespace {

using primo::DebugModel;

// The entry's first letter selects the change. For 'b', the text before " if " is the address and
// the text after those four characters is the condition; when ParseAddress refuses the address,
// its message is already in refused.error. 'w' and 'p' hand the whole entry to the model's own
// parsers. Any other letter takes the entry as a breakpoint id from 0 to 1000, read without
// symbols: 'r' removes, 'c' sets a fixed condition, 'e' enables, and every other letter, 'd'
// included, disables.
DebugModel::Change Apply(DebugModel& model, char kind, const std::string& entry, const primo::SymbolTable& symbols) {
  using namespace primo;
  DebugModel::Change refused;
  switch (kind) {
    case 'b': {
      // With no " if ", substr up to npos takes the whole entry as the address.
      const size_t cond = entry.find(" if ");
      const auto address = ParseAddress(entry.substr(0, cond), &symbols, DebugModel::kMaxAddress, refused.error);
      if (!address) return refused;
      return model.AddBreakpoint(*address, cond == std::string::npos ? std::string() : entry.substr(cond + 4));
    }
    case 'w': return model.AddWatchpoint(entry, &symbols);
    case 'p': return model.AddPortBreak(entry, &symbols);
    default: {
      std::string error;
      const auto id = ParseAddress(entry, nullptr, 1000, error);
      if (!id) return {false, 0, error};
      if (kind == 'r') return model.RemoveBreakpoint(*id);
      if (kind == 'c') return model.SetCondition(*id, "A == 1");
      return model.EnableBreakpoint(*id, kind == 'e');
    }
  }
}

// The invariants hold after every change. Breakpoints are in range, have unique addresses and ids
// from 1 that rise in list order, and each enabled one is marked in the bitmap; each condition
// evaluates within 0..65535. Watchpoints satisfy first <= last within range. The Any flags match
// the enabled entries, and List gives one line per entry.
void CheckTables(const DebugModel& model, const primo::Cpu& cpu) {
  using namespace primo;
  bool anyBreak = false, anyWatch = false, anyPort = false;
  const auto& breakpoints = model.Breakpoints();
  for (size_t i = 0; i < breakpoints.size(); ++i) {
    const Breakpoint& b = breakpoints[i];
    FUZZ_CHECK(b.address >= 0 && b.address <= DebugModel::kMaxAddress && b.id >= 1);
    FUZZ_CHECK(!b.enabled || model.BreakBitmap().Test(b.address));
    FUZZ_CHECK(b.condition.Evaluate(cpu) >= 0 && b.condition.Evaluate(cpu) <= 65535);
    for (size_t j = 0; j < i; ++j) FUZZ_CHECK(breakpoints[j].address != b.address && breakpoints[j].id < b.id);
    anyBreak |= b.enabled;
  }
  const auto& watchpoints = model.Watchpoints();
  for (size_t i = 0; i < watchpoints.size(); ++i) {
    const Watchpoint& w = watchpoints[i];
    FUZZ_CHECK(w.first >= 0 && w.first <= w.last && w.last <= DebugModel::kMaxAddress);
    for (size_t j = 0; j < i; ++j) {
      const Watchpoint& o = watchpoints[j];
      // Access values act as bit sets, so ReadWrite shares a bit with Read and with Write; two
      // watchpoints that share a bit must not overlap in address.
      const bool sameAccess = (static_cast<int>(o.access) & static_cast<int>(w.access)) != 0;
      FUZZ_CHECK(!sameAccess || o.last < w.first || w.last < o.first);
    }
    anyWatch |= w.enabled;
  }
  for (const PortBreak& p : model.PortBreaks()) {
    FUZZ_CHECK(p.port >= 0 && p.port <= DebugModel::kMaxPort);
    anyPort |= p.enabled;
  }
  FUZZ_CHECK(model.AnyBreakpoint() == anyBreak && model.AnyWatchpoint() == anyWatch &&
             model.AnyPortBreak() == anyPort);
  FUZZ_CHECK(model.List(nullptr).size() == breakpoints.size() + watchpoints.size() + model.PortBreaks().size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace primo;
  // The Cpu and the symbol table are static, built once and reused across inputs; only the model
  // is new for each input.
  static const std::unique_ptr<Cpu> cpu = std::make_unique<Cpu>();
  static const SymbolTable symbols = [] {
    SymbolTable table;
    table.Add("main_loop", 0x0123);
    table.Add("screen", 0xE800);
    table.Add("io", 0x40);
    return table;
  }();
  DebugModel model;
  const std::string_view input = fuzz::AsText(data, size);
  size_t start = 0;
  // At most 64 lines are read. A line shorter than two characters cannot hold a kind letter plus a
  // separator, so it is skipped, and the entry starts at offset 2.
  for (int lines = 0; start < input.size() && lines < 64; ++lines) {
    size_t end = input.find('\n', start);
    if (end == std::string_view::npos) end = input.size();
    const std::string_view line = input.substr(start, end - start);
    start = end + 1;
    if (line.size() < 2) continue;
    const std::vector<std::string> before = model.List(&symbols);
    const size_t entries = model.Breakpoints().size() + model.Watchpoints().size() + model.PortBreaks().size();
    const DebugModel::Change change = Apply(model, line[0], std::string(line.substr(2)), symbols);
    const size_t after = model.Breakpoints().size() + model.Watchpoints().size() + model.PortBreaks().size();
    // A refused change must explain itself and leave the listing exactly as it was; an accepted
    // add must add exactly one entry with an id.
    if (!change.ok) {
      FUZZ_CHECK(!change.error.empty());
      FUZZ_CHECK(model.List(&symbols) == before);
    } else if (line[0] == 'b' || line[0] == 'w' || line[0] == 'p') {
      FUZZ_CHECK(change.id >= 1 && after == entries + 1 && change.error.empty());
    }
    CheckTables(model, *cpu);
  }
  // The run loop's queries on what was set up.
  for (int32_t pc = 0; pc < 0x10000; pc += 0x0101) {
    const bool marked = model.BreakBitmap().Test(pc);
    const Breakpoint* hit = marked ? model.BreakpointHit(pc, *cpu) : nullptr;
    FUZZ_CHECK(!hit || (hit->address == pc && hit->enabled));
  }
  // Since breakpoint addresses are unique, a hit at an enabled breakpoint's address must be that
  // same breakpoint.
  for (const Breakpoint& b : model.Breakpoints()) {
    const Breakpoint* hit = b.enabled ? model.BreakpointHit(b.address, *cpu) : nullptr;
    FUZZ_CHECK(!hit || hit->id == b.id);
  }
  return 0;
}
