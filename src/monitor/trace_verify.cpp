/*
 * Checks a run against a reference trace, column by column. TraceFields places each field of the
 * state line, ParseIgnoreList turns --ignore items into columns, and TraceComparer compares only
 * the columns left and names the fields that differ. ReferenceFile reads the reference in blocks
 * and returns each line as a view into its buffer, valid until the next call to Next.
 * TraceVerifier::Run steps the CPU once per reference line and writes each actual line into one of
 * context + 1 slots. On the first mismatch it builds a report that includes the preceding matched
 * lines.
 */
#include "monitor/trace_verify.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "debug/text.h"
#include "monitor/mnemonics.h"
#include "monitor/register_table.h"

namespace primo {

namespace {

// Strips only spaces at either end; an all-space or empty field gives an empty string.
std::string Trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

// Lists the number, PC, every register row with a trace column (4 wide when max > 255, else 2) and
// one column per flag in each set. For example, A is at column 30 with width 2, "flag S" at 33 and
// "flag S'" at 79.
std::vector<TraceField> BuildFields() {
  using Kind = TraceField::Kind;
  std::vector<TraceField> fields = {{"No.", 1, kTraceNumberWidth, Kind::Number},
                                    {"PC", kTraceAddressColumn, 4, Kind::Hex}};
  for (const RegisterRow& row : kRegisterRows)
    if (row.traceColumn != 0)
      fields.push_back({std::string(row.label), row.traceColumn, row.max > 255 ? size_t{4} : size_t{2}, Kind::Hex});
  for (size_t bit = 0; bit < kTraceFlagNames.size(); ++bit) {
    const std::string name = std::string("flag ") + kTraceFlagNames[bit];
    fields.push_back({name, kTraceFlagsColumn + bit, 1, Kind::Flag});
    fields.push_back({name + "'", kTraceAltFlagsColumn + bit, 1, Kind::Flag});
  }
  // Sorted by column so that reports name fields in line order.
  std::sort(fields.begin(), fields.end(), [](const auto& a, const auto& b) { return a.column < b.column; });
  return fields;
}

void IgnoreField(const TraceField& field, TraceColumns& ignored) {
  // TraceColumns is indexed by the 1-based column, as TraceComparer tests it.
  for (size_t c = field.column; c < field.column + field.width; ++c) ignored.set(c);
}

// The flag's bit in SZYHXPNC, also by its other names (5, 3, V); npos if none.
size_t FlagBit(char name) {
  // The other names map onto SZYHXPNC positions: 5 is Y (2), 3 is X (4) and V is P (5). Any other
  // character is found by position after upper-casing, e.g. 'z' gives 1.
  switch (std::toupper(static_cast<unsigned char>(name))) {
    case '5': return 2;
    case '3': return 4;
    case 'V': return 5;
    default: return kTraceFlagNames.find(static_cast<char>(std::toupper(static_cast<unsigned char>(name))));
  }
}

void IgnoreFlag(size_t bit, TraceColumns& ignored) {
  // Ignoring a flag always covers both the main and the alternate set.
  ignored.set(kTraceFlagsColumn + bit);
  ignored.set(kTraceAltFlagsColumn + bit);
}

std::string Quoted(std::string_view text) {
  std::string out(1, '"');
  out += text;
  out += '"';
  return out;
}

// The first CR or LF; nullptr if none.
const char* FindLineBreak(const char* data, size_t size) {
  const auto isBreak = [](char c) { return c == '\r' || c == '\n'; };
  // Nearly every line is a trace line: look at its end first.
  constexpr size_t n = kTraceLineLength;
  // Fast path for a line of exactly kTraceLineLength characters: a break at index n with none
  // before it ends the line there without a full scan.
  if (size > n && isBreak(data[n]) && !std::memchr(data, '\r', n) && !std::memchr(data, '\n', n)) return data + n;
  const char* end = data + size;
  const char* p = std::find_if(data, end, isBreak);
  return p == end ? nullptr : p;
}

bool IsHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

}  // namespace

const std::vector<TraceField>& TraceFields() {
  // Built once, on the first call.
  static const std::vector<TraceField> fields = BuildFields();
  return fields;
}

std::string ParseIgnoreList(std::string_view text, TraceColumns& ignored) {
  // Works on a copy, so a bad item leaves the caller's columns unchanged.
  TraceColumns columns = ignored;
  bool inFlagList = false;
  size_t start = 0;
  // The `<=` yields an empty last item for empty text or a trailing comma, and both are reported
  // as errors.
  while (start <= text.size()) {
    size_t end = text.find(',', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view raw = text.substr(start, end - start);
    const std::string item = Upper(raw);
    start = end + 1;
    if (item.empty()) return "--ignore has an empty item in " + Quoted(text);

    // Single flag letters after a FLAGS item extend it, as in "flags5,3". A "C" there therefore
    // means the flag C, not register C.
    if (inFlagList && item.size() == 1 && FlagBit(item[0]) != std::string_view::npos) {
      IgnoreFlag(FlagBit(item[0]), columns);
      continue;
    }
    inFlagList = false;
    // Every letter is checked before any is applied. A bare "FLAGS" ignores nothing but still
    // opens a flag list.
    if (item.rfind("FLAGS", 0) == 0) {
      const std::string_view bits = std::string_view(item).substr(5);
      for (char bit : bits)
        if (FlagBit(bit) == std::string_view::npos)
          return "--ignore: " + Quoted(std::string_view(&bit, 1)) + " in " + Quoted(raw) +
                 " is not a flag (S Z Y/5 H X/3 P/V N C)";
      for (char bit : bits) IgnoreFlag(FlagBit(bit), columns);
      inFlagList = true;
      continue;
    }
    if (item == "ALT") {
      // Every field whose name ends in an apostrophe: the alternate registers and the alternate
      // flags.
      for (const TraceField& field : TraceFields())
        if (field.name.back() == '\'') IgnoreField(field, columns);
      continue;
    }
    // A whole flag set: all eight columns of F or of F'.
    if (item == "F" || item == "F'") {
      for (size_t bit = 0; bit < kTraceFlagNames.size(); ++bit)
        columns.set((item == "F" ? kTraceFlagsColumn : kTraceAltFlagsColumn) + bit);
      continue;
    }
    // Flag fields are skipped here because single flag letters are handled above.
    const auto field = std::find_if(TraceFields().begin(), TraceFields().end(), [&](const TraceField& f) {
      return f.kind != TraceField::Kind::Flag && Upper(f.name) == item;
    });
    if (field != TraceFields().end()) {
      IgnoreField(*field, columns);
      continue;
    }
    // Kept by the machine but not in the line: nothing to leave out.
    const bool notTraced = std::any_of(std::begin(kRegisterRows), std::end(kRegisterRows),
                                       [&](const RegisterRow& row) { return Upper(row.label) == item; });
    // For example R, I, IM, IFF1 and IFF2 have no trace column and are accepted without ignoring
    // anything.
    if (notTraced) continue;
    return "--ignore: unknown field " + Quoted(raw) + " (register names, F, F', flags5,3 style lists, alt, R)";
  }
  // Committed only after every item parsed.
  ignored = columns;
  return {};
}

TraceComparer::TraceComparer(const TraceColumns& ignored) {
  // One byte per 0-based column: 0xFF where the column is compared, meaning outside the mnemonic,
  // outside the masks and not ignored; 0 elsewhere.
  for (size_t column = 1; column <= kTraceLineLength; ++column)
    compared_[column - 1] = IsComparedTraceColumn(column) && !ignored.test(column) ? 0xFF : 0;
}

std::string TraceComparer::Malformed(std::string_view expected) const {
  // The length is checked first so that the loops below can index every field column.
  if (expected.size() != kTraceLineLength)
    return std::to_string(expected.size()) + " characters where a trace line has " + std::to_string(kTraceLineLength);
  for (const TraceField& field : TraceFields()) {
    for (size_t column = field.column; column < field.column + field.width; ++column) {
      // Ignored and masked columns may hold anything.
      if (!Compared(column)) continue;
      const char c = expected[column - 1];
      const bool digit = std::isdigit(static_cast<unsigned char>(c)) != 0;
      // Hex accepts either letter case; the number field allows spaces because it is left-aligned
      // and padded.
      const bool fits = field.kind == TraceField::Kind::Hex    ? IsHexDigit(c)
                        : field.kind == TraceField::Kind::Flag ? c == '0' || c == '1'
                                                               : c == ' ' || digit;
      if (!fits) {
        const char* what = field.kind == TraceField::Kind::Hex    ? "hex digits"
                           : field.kind == TraceField::Kind::Flag ? "0 or 1"
                                                                  : "digits";
        // Quotes the whole field but names the column of the first character that does not fit.
        return Quoted(expected.substr(field.column - 1, field.width)) + " where " + field.name + " needs " + what +
               " (column " + std::to_string(column) + ")";
      }
    }
  }
  return {};
}

std::vector<size_t> TraceComparer::DifferingColumns(std::string_view expected, std::string_view actual) const {
  std::vector<size_t> columns;
  // Only the shared length is compared; a length difference alone gives no column here, and
  // Malformed reports it instead.
  const size_t length = std::min({expected.size(), actual.size(), kTraceLineLength});
  for (size_t i = 0; i < length; ++i)
    if (compared_[i] && expected[i] != actual[i]) columns.push_back(i + 1);
  return columns;
}

std::vector<FieldDifference> TraceComparer::DifferingFields(std::string_view expected, std::string_view actual) const {
  std::vector<FieldDifference> differences;
  const std::vector<size_t> columns = DifferingColumns(expected, actual);
  // Marks which differing columns fall inside some field, so the rest can be reported by column
  // number.
  std::vector<bool> named(columns.size());
  for (const TraceField& field : TraceFields()) {
    bool differs = false;
    for (size_t i = 0; i < columns.size(); ++i) {
      if (columns[i] >= field.column && columns[i] < field.column + field.width) {
        differs = true;
        named[i] = true;
      }
    }
    // Values are trimmed, so a padded number such as "1234   " reads as 1234.
    if (differs)
      differences.push_back({field.name, Trimmed(expected.substr(field.column - 1, field.width)),
                             Trimmed(actual.substr(field.column - 1, field.width))});
  }
  // A separator column: spaces in every line the runner writes.
  for (size_t i = 0; i < columns.size(); ++i)
    if (!named[i])
      differences.push_back({"column " + std::to_string(columns[i]), Quoted(expected.substr(columns[i] - 1, 1)),
                             Quoted(actual.substr(columns[i] - 1, 1))});
  // Unnamed columns follow the fields, each quoted with its single character.
  return differences;
}

// Puts a caret under each column; for example {3, 7} gives "  ^   ^". Column 0 is skipped, and the
// line ends at the largest column whatever the order.
std::string CaretLine(const std::vector<size_t>& columns) {
  std::string line;
  for (size_t column : columns) {
    if (column == 0) continue;
    if (line.size() < column) line.resize(column, ' ');
    line[column - 1] = '^';
  }
  return line;
}

// ---- ReferenceFile ----

std::string ReferenceFile::Open(const std::string& path) {
  // Stored first so that path() names the file in later reports.
  path_ = path;
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  if (error) return "cannot open reference trace \"" + path + "\": " + error.message();
  if (!std::filesystem::is_regular_file(status))
    return "reference trace \"" + path + "\" is not a regular file";
  in_.open(path, std::ios::binary);
  if (!in_) return "cannot open reference trace \"" + path + "\"";
  // A short reference needs no more than itself and a byte to see its end.
  const uintmax_t size = std::filesystem::file_size(path, error);
  // For example, a 500-byte file gets a 501-byte block. An empty file still gets one byte, so Next
  // does not treat it as unopened, and a last line without a break never fills the block and is
  // not taken as cut. If the size is unknown, a full block is used.
  block_.resize(error ? kBlockSize : static_cast<size_t>(std::min<uintmax_t>(kBlockSize, size + 1)));
  return {};
}

void ReferenceFile::Fill() {
  if (atEnd_) return;
  // Moves the unread tail to the front so the read appends after it.
  if (begin_ != 0) {
    std::memmove(block_.data(), block_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  in_.read(block_.data() + end_, static_cast<std::streamsize>(block_.size() - end_));
  end_ += static_cast<size_t>(in_.gcount());
  // A short read at end of file also fails the stream; bad() separates a read error from a plain
  // end.
  if (!in_) {
    atEnd_ = true;
    readError_ = in_.bad();
  }
}

bool ReferenceFile::Next(std::string_view& line) {
  // block_ is sized only by a successful Open.
  if (block_.empty()) return false;  // not open
  for (;;) {
    const char* data = block_.data() + begin_;
    const size_t size = end_ - begin_;
    const char* stop = FindLineBreak(data, size);
    const bool cr = stop && *stop == '\r';
    size_t length = size;
    size_t next = size;
    if (stop) {
      // A CR at the end of the block may have its LF still in the file.
      if (cr && stop == data + size - 1 && !atEnd_ && in_.peek() == '\n') in_.ignore();
      length = static_cast<size_t>(stop - data);
      // Skips a CR LF pair as one break; a lone CR or LF is skipped alone.
      next = length + (cr && length + 1 < size && data[length + 1] == '\n' ? 2 : 1);
    } else if (size != block_.size()) {
      if (!atEnd_) {
        Fill();
        continue;
      }
      if (size == 0) return false;
    }
    // Without a line break in a whole block the line is far too long for a
    // trace line: its start is kept (it reads as malformed), the rest dropped.
    const bool cut = !stop && size == block_.size();
    line = std::string_view(data, length);
    begin_ += next;
    // After a cut, each following chunk up to the next break belongs to the cut line: it is
    // dropped and not counted, so lineNumber_ counts only returned lines.
    if (skipRest_) {
      skipRest_ = cut;
      continue;
    }
    skipRest_ = cut;
    ++lineNumber_;
    return true;
  }
}

// Consumes the rest of the reference, including a last line without a break.
uint64_t ReferenceFile::CountRest() {
  uint64_t count = 0;
  std::string_view line;
  while (Next(line)) ++count;
  return count;
}

// ---- TraceVerifier ----

int VerifyResult::ExitStatus() const {
  // 0 when the reference ended, 1 on a difference, 2 when the reference is malformed or
  // unreadable, 4 when the run stopped first.
  switch (outcome) {
    case Outcome::ReferenceEnded: return 0;
    case Outcome::Differs: return 1;
    case Outcome::Malformed:
    case Outcome::Unreadable: return 2;
    case Outcome::RunEnded: return 4;
  }
  // Reached only for a value outside the enumerators.
  return 2;
}

TraceVerifier::TraceVerifier(Cpu& cpu, const TraceComparer& comparer, size_t context)
    : cpu_(cpu),
      comparer_(comparer),
      step_(EmbeddedMnemonicList()),
      context_(context),
      slots_(context + 1),
      ring_(slots_ * kTraceLineLength) {}

VerifyResult TraceVerifier::Run(ReferenceFile& reference, long long frames, long long instructions) {
  VerifyResult result;
  const std::string name = "\"" + reference.path() + "\"";
  long long framesDone = 0;
  bool programEnded = false;
  std::string_view expected;
  try {
    // A non-negative instruction count limits the run by instructions; a negative one limits it by
    // framesDone, which grows by Step's result.
    for (long long n = 0; instructions >= 0 ? n < instructions : framesDone < frames; ++n) {
      // The line is read before stepping, so an ended reference stops the run without executing
      // another instruction.
      if (!reference.Next(expected)) break;
      framesDone += cpu_.Step();
      const uint64_t line = reference.lineNumber();
      // Each line goes into its line number's slot, so a report can show up to context earlier
      // lines.
      char* actual = Slot(line);
      WriteStateLine(cpu_, step_.Count(cpu_).field.data(), actual);
      if (comparer_.Matches(expected, std::string_view(actual, kTraceLineLength))) {
        ++result.matched;
        continue;
      }
      // Form is checked only on a mismatch; a malformed line gets status 2 instead of 1.
      const std::string malformed = comparer_.Malformed(expected);
      if (!malformed.empty()) {
        result.outcome = VerifyResult::Outcome::Malformed;
        result.report = "malformed reference at line " + std::to_string(line) + " of " + name + ": " + malformed;
        return result;
      }
      result.outcome = VerifyResult::Outcome::Differs;
      result.report = DifferenceReport(reference, expected, line);
      return result;
    }
  } catch (const ProgramEnd&) {
    programEnded = true;
  }
  // A line read for an instruction that never completed is left too.
  result.linesLeft = reference.CountRest() + (programEnded ? 1 : 0);
  // CountRest reads to the end, so a read error anywhere shows up here.
  if (!reference.good()) {
    result.outcome = VerifyResult::Outcome::Unreadable;
    result.report = "cannot read reference trace " + name + " after line " +
                    std::to_string(reference.lineNumber());
    return result;
  }
  const std::string matched = std::to_string(result.matched) + (result.matched == 1 ? " line" : " lines") + " matched";
  // No lines left means the run covered the whole reference; otherwise the run or program stopped
  // short of it.
  if (result.linesLeft == 0) {
    result.outcome = VerifyResult::Outcome::ReferenceEnded;
    result.report = "the reference " + name + " ended: " + matched;
  } else {
    result.outcome = VerifyResult::Outcome::RunEnded;
    result.report = std::string(programEnded ? "the program ended" : "the run ended") + " with " +
                    std::to_string(result.linesLeft) + " reference " + (result.linesLeft == 1 ? "line" : "lines") +
                    " left in " + name + ": " + matched;
  }
  return result;
}

std::string TraceVerifier::DifferenceReport(const ReferenceFile& reference, std::string_view expected, uint64_t line) {
  const std::string_view actual(Slot(line), kTraceLineLength);
  const size_t gutter = std::max<size_t>(8, std::to_string(line).size()) + 2;
  const auto label = [&](std::string text) {
    text.resize(gutter, ' ');
    return text;
  };
  std::string out = "\"" + reference.path() + "\" differs at line " + std::to_string(line) + ", instruction " +
                    std::to_string(cpu_.InstrCount) + "\n";
  const uint64_t first = line - 1 - std::min<uint64_t>(context_, line - 1);
  if (first + 1 < line) out += "last matching lines:\n";
  for (uint64_t l = first + 1; l < line; ++l) {
    std::string number = std::to_string(l);
    // Numbers are right-aligned in gutter - 2 columns, followed by two spaces.
    out += std::string(gutter - 2 - std::min(gutter - 2, number.size()), ' ') + number + "  ";
    out.append(Slot(l), kTraceLineLength);
    out += '\n';
  }
  out += label("expected") + std::string(expected) + "\n";
  out += label("actual") + std::string(actual) + "\n";
  // Indented by the gutter so that each caret sits under its column of the lines above.
  out += std::string(gutter, ' ') + CaretLine(comparer_.DifferingColumns(expected, actual)) + "\n";
  for (const FieldDifference& field : comparer_.DifferingFields(expected, actual)) out += field.Text() + "\n";
  // Drops the final newline.
  out.pop_back();
  return out;
}

VerifyResult VerifyTrace(Cpu& cpu, const std::string& path, const TraceColumns& ignored, size_t context,
                         long long frames, long long instructions) {
  ReferenceFile reference;
  const std::string error = reference.Open(path);
  // An open failure becomes Unreadable (status 2) before any instruction runs.
  if (!error.empty()) {
    VerifyResult result;
    result.outcome = VerifyResult::Outcome::Unreadable;
    result.report = error;
    return result;
  }
  const TraceComparer comparer(ignored);
  TraceVerifier verifier(cpu, comparer, context);
  return verifier.Run(reference, frames, instructions);
}

}  // namespace primo
