// The shared list of breakpoints, watchpoints and port breaks: a refused
// change says why and leaves every list as it was; the list reads back.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "debug/breakpoints.h"
#include "debug/symbols.h"

namespace primo {
namespace {

// The model starts with one entry in each list, so every refused change below has something it
// could disturb; the listing taken next is what each refused case must leave unchanged.
TEST(DebugModelTest, RefusedChangesNameTheValueAndChangeNothing) {
  DebugModel model;
  ASSERT_TRUE(model.AddBreakpoint(0x100).ok);
  ASSERT_TRUE(model.AddWatchpoint(0x8000, 0x80FF, Access::Write).ok);
  ASSERT_TRUE(model.AddPortBreak(30, PortDirection::Out).ok);
  // List(nullptr) is the listing without a symbol table; comparing whole listings catches a
  // changed state, condition or hit count as well as an added or lost entry.
  const std::vector<std::string> before = model.List(nullptr);

  struct Case {
    const char* what;
    // Each change is a callable on the model, so one loop can drive adds, removals, enables and
    // condition edits on all three lists and check the returned Change the same way.
    std::function<DebugModel::Change(DebugModel&)> change;
    // A fragment that must appear somewhere in the error, not the whole message: "A ==" is four
    // characters, so the missing value is reported at column 5.
    const char* says;
  };
  const Case cases[] = {
      {"address -1", [](DebugModel& m) { return m.AddBreakpoint(-1); }, "breakpoint address -1 is outside 0-65535"},
      {"address 65536", [](DebugModel& m) { return m.AddBreakpoint(65536); }, "65536 is outside 0-65535"},
      {"same address", [](DebugModel& m) { return m.AddBreakpoint(0x100); }, "breakpoint 1 is already at 0100h"},
      {"bad condition", [](DebugModel& m) { return m.AddBreakpoint(0x200, "A =="); }, "at column 5"},
      {"negative ignore", [](DebugModel& m) { return m.AddBreakpoint(0x200, "", -2); }, "ignore count -2"},
      {"empty range", [](DebugModel& m) { return m.AddWatchpoint(0x9000, 0x8FFF, Access::Read); },
       "watch range 9000h-8FFFh is empty"},
      {"overlapping range", [](DebugModel& m) { return m.AddWatchpoint(0x80F0, 0x8100, Access::ReadWrite); },
       "overlaps watchpoint 1 (8000h-80FFh w)"},
      {"watch outside", [](DebugModel& m) { return m.AddWatchpoint(0xFFFF, 0x10000, Access::Read); },
       "watch address 65536 is outside 0-65535"},
      {"port 256", [](DebugModel& m) { return m.AddPortBreak(256, PortDirection::In); }, "port 256 is outside 0-255"},
      {"port -1", [](DebugModel& m) { return m.AddPortBreak(-1, PortDirection::In); }, "port -1 is outside 0-255"},
      {"same port", [](DebugModel& m) { return m.AddPortBreak(30, PortDirection::Both); },
       "port break 1 already watches port 30"},
      {"remove unknown", [](DebugModel& m) { return m.RemoveBreakpoint(9); }, "there is no breakpoint 9"},
      {"enable unknown", [](DebugModel& m) { return m.EnableWatchpoint(4, false); }, "there is no watchpoint 4"},
      {"bad new condition", [](DebugModel& m) { return m.SetCondition(1, "B <> 2"); }, "at column 4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case runs on the same model in turn; the listing check after each one pins any leaked
    // change to that case rather than to a later one.
    const DebugModel::Change change = c.change(model);
    EXPECT_FALSE(change.ok);
    EXPECT_NE(change.error.find(c.says), std::string::npos) << change.error;
    EXPECT_EQ(model.List(nullptr), before);
  }
  // A read watch beside a write watch on the same bytes is no overlap.
  EXPECT_TRUE(model.AddWatchpoint(0x8000, 0x80FF, Access::Read).ok);
  // Port 30 already holds an Out break: In beside it is accepted, while Both was refused above as
  // already watching port 30.
  EXPECT_TRUE(model.AddPortBreak(30, PortDirection::In).ok);
}

TEST(DebugModelTest, ListsEveryEntryWithItsState) {
  DebugModel model;
  SymbolTable symbols;
  symbols.Add("main_loop", 0x123);
  ASSERT_TRUE(model.AddBreakpoint(0x123, "A == 3", 2).ok);
  // Ids count within each list: the expected listing below has breakpoints 1 and 2, watchpoints 1
  // and 2 and port break 1.
  ASSERT_EQ(model.AddBreakpoint(0x200).id, 2);
  ASSERT_TRUE(model.EnableBreakpoint(2, false).ok);
  ASSERT_TRUE(model.AddWatchpoint(0x8000, 0x8000, Access::Read).ok);
  ASSERT_TRUE(model.AddWatchpoint(0x9000, 0x90FF, Access::ReadWrite).ok);
  ASSERT_TRUE(model.AddPortBreak(63, PortDirection::Both).ok);
  // A one-byte watch shows a single address and a range shows both ends; the symbol follows its
  // address in brackets, and the ignore count follows the condition.
  const std::vector<std::string> expected = {
      "breakpoint 1 at 0123h (main_loop) if A == 3 ignore 2, hits 0",
      "breakpoint 2 at 0200h (disabled), hits 0",
      "watchpoint 1 at 8000h r, hits 0",
      "watchpoint 2 at 9000h-90FFh rw, hits 0",
      "port break 1 on port 63 in/out, hits 0",
  };
  EXPECT_EQ(model.List(&symbols), expected);
  EXPECT_TRUE(model.AnyBreakpoint());
  // Only enabled breakpoints are in the bitmap: 0200h is listed, disabled, and tests false.
  EXPECT_TRUE(model.BreakBitmap().Test(0x123));
  EXPECT_FALSE(model.BreakBitmap().Test(0x200));  // disabled
  // 0123h + 65536 is 10123h, past the 16-bit space; it tests false instead of wrapping onto
  // breakpoint 1.
  EXPECT_FALSE(model.BreakBitmap().Test(0x123 + 65536));

  // Numbers are not reused after a removal.
  ASSERT_TRUE(model.RemoveBreakpoint(1).ok);
  // Breakpoint 1 was removed, yet the next id is 3.
  EXPECT_EQ(model.AddBreakpoint(0x300).id, 3);
  ASSERT_TRUE(model.RemoveBreakpoint(2).ok);
  ASSERT_TRUE(model.RemoveBreakpoint(3).ok);
  // With all three breakpoints gone both AnyBreakpoint and the bitmap bit for 0123h are clear
  // again.
  EXPECT_FALSE(model.AnyBreakpoint());
  EXPECT_FALSE(model.BreakBitmap().Test(0x123));
}

// One breakpoint every 16 bytes gives 65536 / 16 = 4096 entries; every address is then tested, so
// a stray neighbouring bit or a dropped entry fails.
TEST(DebugModelTest, ThousandsOfBreakpointsEachInTheBitmap) {
  DebugModel model;
  for (int32_t a = 0; a < 65536; a += 16) ASSERT_TRUE(model.AddBreakpoint(a).ok);
  EXPECT_EQ(model.Breakpoints().size(), 4096u);
  for (int32_t a = 0; a < 65536; ++a) ASSERT_EQ(model.BreakBitmap().Test(a), a % 16 == 0) << a;
}

}  // namespace
}  // namespace primo
