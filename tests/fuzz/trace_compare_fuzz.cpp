// Any --ignore list and any file as the reference trace: the list either
// adds columns or is refused with a message, leaving the set as it was; the
// file reads back as exactly the lines it holds (ended by CR, LF or CR LF);
// for each line the comparer's differing columns lie within both lines and
// are compared ones, the named differences are empty exactly when the line
// matches under the mask, and a line the comparer takes fits the layout.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "cpu/cpu.h"
#include "fuzz_support.h"
#include "monitor/trace_line.h"
#include "monitor/trace_verify.h"

namespace {

// The lines as the trace check reads them.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t stop = text.find_first_of("\r\n", start);
    if (stop == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, stop - start));
    start = stop + (text[stop] == '\r' && stop + 1 < text.size() && text[stop + 1] == '\n' ? 2 : 1);
  }
  return lines;
}

void Compare(const primo::TraceComparer& comparer, std::string_view expected, std::string_view actual) {
  using namespace primo;
  const std::vector<size_t> columns = comparer.DifferingColumns(expected, actual);
  size_t previous = 0;
  for (const size_t column : columns) {
    FUZZ_CHECK(column > previous && column <= expected.size() && column <= kTraceLineLength);
    FUZZ_CHECK(comparer.Compared(column) && expected[column - 1] != actual[column - 1]);
    previous = column;
  }
  const std::string carets = CaretLine(columns);
  FUZZ_CHECK(carets.size() == previous);
  FUZZ_CHECK(static_cast<size_t>(std::count(carets.begin(), carets.end(), '^')) == columns.size());
  if (!comparer.Malformed(expected).empty()) {
    FUZZ_CHECK(!comparer.Matches(expected, actual) || expected.size() == kTraceLineLength);
    return;
  }
  FUZZ_CHECK(expected.size() == kTraceLineLength);
  const std::vector<FieldDifference> fields = comparer.DifferingFields(expected, actual);
  FUZZ_CHECK(comparer.Matches(expected, actual) == columns.empty());
  FUZZ_CHECK(fields.empty() == columns.empty());
  for (const FieldDifference& field : fields) FUZZ_CHECK(!field.name.empty() && !field.Text().empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace primo;
  fuzz::WorkDir();
  // The first line is the --ignore list, the rest the reference.
  const std::string_view input = fuzz::AsText(data, size);
  const size_t newline = input.find('\n');
  const std::string_view list = input.substr(0, newline);
  const std::string_view reference = newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);

  TraceColumns ignored;
  ignored.set(kTraceAddressColumn);
  const TraceColumns before = ignored;
  const std::string refused = ParseIgnoreList(list, ignored);
  if (!refused.empty()) {
    FUZZ_CHECK(ignored == before && refused.rfind("--ignore", 0) == 0);
  } else {
    FUZZ_CHECK((ignored & before) == before && !ignored.test(0));
  }
  const TraceComparer comparer(ignored);
  for (size_t column = 1; column <= kTraceLineLength; ++column)
    FUZZ_CHECK(!comparer.Compared(column) || (IsComparedTraceColumn(column) && !ignored.test(column)));

  ReferenceFile file;
  FUZZ_CHECK(file.Open(fuzz::PutFile("reference.log", reference)).empty());
  const std::vector<std::string_view> expected = SplitLines(reference);
  // A line as the run writes it, from the state after a reset.
  static const std::string state = StateLine(*std::make_unique<Cpu>(), "NOP");
  FUZZ_CHECK(state.size() == kTraceLineLength);
  std::string previous = state;
  std::string_view line;
  size_t count = 0;
  while (file.Next(line)) {
    FUZZ_CHECK(count < expected.size() && line == expected[count]);
    ++count;
    FUZZ_CHECK(file.lineNumber() == count);
    Compare(comparer, line, state);
    Compare(comparer, line, previous);
    previous = std::string(line);
    previous.resize(kTraceLineLength, ' ');
  }
  FUZZ_CHECK(count == expected.size() && file.good());
  return 0;
}
