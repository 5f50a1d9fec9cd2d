// The trace-log check: "Verify Log file" opens the reference log, and the run
// loop then steps one instruction at a time, names it and compares the state
// with the log's next line in every column that matters. "Record Trace"
// writes the same lines to a file from the same loop.
#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <istream>

#include "monitor/mnemonics.h"
#include "monitor/trace_verify.h"
#include "monitor/z80mon.h"

namespace primo {

namespace {

// What differs, for the status line: "A expected 5A, got 00; flag Z
// expected 1, got 0", or why the reference line does not fit the layout.
std::string MismatchDetail(const TraceComparer& comparer, std::string_view expected, std::string_view actual) {
  if (const std::string malformed = comparer.Malformed(expected); !malformed.empty())
    return "malformed reference line: " + malformed;
  std::string detail;
  for (const FieldDifference& d : comparer.DifferingFields(expected, actual))
    detail += (detail.empty() ? "" : "; ") + d.name + " expected " + d.expected + ", got " + d.actual;
  return detail;
}

}  // namespace

bool ReadTextLine(std::istream& in, std::string& line) {
  using Traits = std::char_traits<char>;
  line.clear();
  std::streambuf* buf = in.rdbuf();
  if (buf == nullptr) return false;
  Traits::int_type ch = buf->sbumpc();
  if (Traits::eq_int_type(ch, Traits::eof())) return false;
  while (!Traits::eq_int_type(ch, Traits::eof()) && ch != '\r' && ch != '\n') {
    if (line.size() < kMaxTextLine) line += Traits::to_char_type(ch);
    ch = buf->sbumpc();
  }
  if (ch == '\r' && buf->sgetc() == '\n') buf->sbumpc();
  return true;
}

void Z80mon::CloseTraceLog() {
  traceLog_.close();
}

void Z80mon::Check1_Click() {
  CloseTraceLog();
  traceLine_ = 0;
  if (Check1) {
    // Read a line at a time, so a trace of any length is fine.
    if (const std::string error = traceLog_.open(std::string(kTraceLogFile), "trace log"); !error.empty()) {
      Check1 = false;
      Changed();
      host_.MessageBox(error, "");
      return;
    }
  }
  Changed();
}

void Z80mon::LogELL() {
  if (!Check1) return;
  std::string reference;
  if (!traceLog_.is_open() || !ReadTextLine(traceLog_, reference)) {
    StopForReport(StopKind::TraceMismatch, "log file end");
    host_.MessageBox("log file end", "");
    Check1 = false;
    CloseTraceLog();
    Changed();
    return;
  }
  ++traceLine_;
  const std::string state = StateLine(cpu_, Textmnemonik);
  // The boxes take the masked lines; the unmasked ones name the fields of a
  // mismatch with their whole values.
  textLOGok = reference;
  textLOG = state;
  // PlaceField never writes past the end, so a short reference line takes
  // what fits and then differs in length: a mismatch, never a fault.
  MaskTraceLine(textLOG);
  MaskTraceLine(textLOGok);
  if (textLOGok.size() >= kTraceMnemonicColumn)
    PlaceField(textLOG, kTraceMnemonicColumn, kTraceMnemonicWidth,
               std::string_view(textLOGok).substr(kTraceMnemonicColumn - 1, kTraceMnemonicWidth));
  Label4 = Textmnemonik;
  TraceDiffColumns.clear();
  if (textLOG != textLOGok) {
    host_.Beep();
    const TraceComparer comparer;
    for (const size_t column : comparer.DifferingColumns(textLOGok, textLOG))
      TraceDiffColumns.push_back(static_cast<int>(column));
    StopForReport(StopKind::TraceMismatch, MismatchDetail(comparer, reference, state),
                  static_cast<int>(std::min<int64_t>(traceLine_, INT32_MAX)));
    Changed();
    host_.MessageBox("LOG NOT EQUAL", Textmnemonik);
    host_.SetClipboardText(Textmnemonik);
    Changed();
    return;
  }
  textLOG1 = textLOG;
  textLOG2 = textLOGok;
}

bool Z80mon::RunFrameStepped() {
  // The list can change only at a frame yield.
  traceStep_.UseList(MnemonicList);
  bool frameEnded = false;
  while (!frameEnded) {
    // Through the run control, one instruction at a time, so breakpoints and
    // steps hold here too. Every instruction takes T-states, so a count of
    // 0 after it means the frame ended.
    int64_t done = 0;
    const bool stopped = debugger_.RunInstructions(1, &done);
    if (host_.QuitRequested()) return false;  // closed during the frame yield
    if (done == 0) return stopped;            // stopped before it ran
    frameEnded = cpu_.TStates == 0;
    const TraceStep::Name& name = traceStep_.Count(cpu_);
    // Looked at each time: the frame yield or a report may stop the recording.
    if (traceWriter_) traceWriter_->Add(cpu_, name);
    if (Check1) {
      Textmnemonik = name.text;
      LogELL();
    }
    if (host_.QuitRequested()) return false;  // closed while a report was open
    // A report, or a pause from the frame yield, stops after this instruction.
    if (debugger_.Paused()) return true;
  }
  return false;
}

void Z80mon::RecordTrace_Click(const std::string& path) {
  if (RecordTraceChecked) {
    StopRecordTrace();
    return;
  }
  if (Check1) {
    host_.MessageBox("Record Trace cannot start while \"" + std::string(kCheck1Caption) +
                         "\" is ticked: untick it first.",
                     "");
    return;
  }
  if (path.empty()) return;
  if (const std::string reason = traceOut_.Open(path); !reason.empty()) {
    host_.MessageBox("Cannot write the trace \"" + path + "\": " + reason + ".", "");
    return;
  }
  tracePath_ = path;
  traceWriter_ = std::make_unique<TraceWriter>(traceOut_);
  RecordTraceChecked = true;
  Changed();
}

void Z80mon::StopRecordTrace() {
  if (!traceWriter_) return;
  traceWriter_->Flush();
  traceWriter_.reset();
  RecordTraceChecked = false;
  Changed();
  if (const std::string reason = traceOut_.Commit(); !reason.empty())
    host_.MessageBox("Cannot write the trace \"" + tracePath_ + "\": " + reason + ".", "");
}

}  // namespace primo
