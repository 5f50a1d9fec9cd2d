// Checking a run against a reference trace. TraceComparer applies the trace
// check's rule (the same masked columns) and tells which columns and which
// named fields differ, for the runner's report and for the windows alike.
// TraceVerifier steps the machine and compares every instruction with the
// next line of a ReferenceFile until the first difference.
#pragma once

#include <bitset>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "cpu/cpu.h"
#include "monitor/trace_line.h"
#include "monitor/trace_step.h"

namespace primo {

// A field of the trace line that the check compares, at least in part.
struct TraceField {
  enum class Kind { Number, Hex, Flag };
  std::string name;  // "A", "SP", "A'", "PC", "No.", "flag Z", "flag Z'"
  size_t column;     // 1-based
  size_t width;
  Kind kind;
};

// In line order. Registers come from the register table.
const std::vector<TraceField>& TraceFields();

// 1-based columns; bit 0 is unused.
using TraceColumns = std::bitset<kTraceLineLength + 1>;

// Adds the columns of a --ignore list to `ignored`: comma-separated register
// names (A, SP, A', PC, No.), F and F' for a whole flag set, flag lists such
// as flags5,3 or flagsNC (those flags in both sets; single flag names after
// the list belong to it), alt for the whole alternate set, and registers the
// line does not show (R, I, IM, IFF1, IFF2), which leave nothing out. Returns
// an empty text, or what is wrong naming the item.
std::string ParseIgnoreList(std::string_view text, TraceColumns& ignored);

struct FieldDifference {
  std::string name;
  std::string expected;
  std::string actual;
  std::string Text() const { return name + ": expected " + expected + ", got " + actual; }
};

class TraceComparer {
 public:
  explicit TraceComparer(const TraceColumns& ignored = {});

  // The reference line has the layout's length and agrees with the actual
  // line in every compared column. `actual` has the layout's length.
  bool Matches(std::string_view expected, std::string_view actual) const {
    if (expected.size() != kTraceLineLength) return false;
    unsigned char differ = 0;
    for (size_t i = 0; i < kTraceLineLength; ++i)
      differ |= static_cast<unsigned char>((expected[i] ^ actual[i]) & compared_[i]);
    return differ == 0;
  }

  // Why a reference line does not fit the layout (shorter or longer, or
  // other characters where a compared field's digits belong); empty if it
  // fits.
  std::string Malformed(std::string_view expected) const;

  // For a reference line that fits the layout: the 1-based columns that
  // differ, and the fields they belong to with both values.
  std::vector<size_t> DifferingColumns(std::string_view expected, std::string_view actual) const;
  std::vector<FieldDifference> DifferingFields(std::string_view expected, std::string_view actual) const;

  bool Compared(size_t column) const { return column >= 1 && column <= kTraceLineLength && compared_[column - 1]; }

 private:
  std::array<unsigned char, kTraceLineLength> compared_{};  // 0xFF where compared
};

// A line with '^' under each of `columns` (1-based), spaces elsewhere.
std::string CaretLine(const std::vector<size_t>& columns);

// A reference trace read forward in large blocks. Lines end at CR, LF or
// CR LF, as the trace check reads them.
class ReferenceFile {
 public:
  // Empty text if `path` is open; else the reason, naming the file. Only a
  // regular file is read.
  std::string Open(const std::string& path);
  // The next line, valid until the next call; false at the end.
  bool Next(std::string_view& line);
  // Lines read so far.
  uint64_t lineNumber() const { return lineNumber_; }
  // Reads the rest and counts its lines.
  uint64_t CountRest();
  const std::string& path() const { return path_; }
  // False if reading failed before the end.
  bool good() const { return !readError_; }

 private:
  void Fill();

  static constexpr size_t kBlockSize = size_t{1} << 20;
  std::string path_;
  std::ifstream in_;
  std::vector<char> block_;
  size_t begin_ = 0;
  size_t end_ = 0;
  bool atEnd_ = false;
  bool readError_ = false;
  bool skipRest_ = false;  // the rest of a line cut at a block's end
  uint64_t lineNumber_ = 0;
};

struct VerifyResult {
  enum class Outcome { ReferenceEnded, RunEnded, Differs, Malformed, Unreadable };
  Outcome outcome = Outcome::ReferenceEnded;
  uint64_t matched = 0;    // lines that matched
  uint64_t linesLeft = 0;  // reference lines not reached when the run ended
  std::string report;      // what the runner prints

  // 0: every line matched; 1: a difference; 2: the reference is malformed or
  // unreadable; 4: the run ended with reference lines left.
  int ExitStatus() const;
};

class TraceVerifier {
 public:
  // Keeps the last `context` matching lines for the report.
  TraceVerifier(Cpu& cpu, const TraceComparer& comparer, size_t context);

  // Steps until the reference ends, a line differs, or the limit is used up:
  // `instructions` instructions if it is not negative, else `frames` frames.
  VerifyResult Run(ReferenceFile& reference, long long frames, long long instructions);

 private:
  char* Slot(uint64_t line) { return ring_.data() + (line % slots_) * kTraceLineLength; }
  std::string DifferenceReport(const ReferenceFile& reference, std::string_view expected, uint64_t line);

  Cpu& cpu_;
  const TraceComparer& comparer_;
  TraceStep step_;
  size_t context_;
  size_t slots_;           // context_ + 1: the line being compared and those before it
  std::vector<char> ring_;  // the actual lines, slot by line number
};

// What --verify-trace runs: opens `path` and verifies the run against it.
VerifyResult VerifyTrace(Cpu& cpu, const std::string& path, const TraceColumns& ignored, size_t context,
                         long long frames, long long instructions);

}  // namespace primo
