// The trace-log check: "Verify Log file" opens the reference log, and the run
// loop then steps one instruction at a time, names it and compares the state
// with the log's next line in every column that matters.
#include <filesystem>
#include <array>
#include <istream>

#include "monitor/mnemonics.h"
#include "monitor/z80mon.h"

namespace primo {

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
  std::string state = StateLine(cpu_, Textmnemonik);
  // PlaceField never writes past the end, so a short reference line takes
  // what fits and then differs in length: a mismatch, never a fault.
  MaskTraceLine(state);
  MaskTraceLine(reference);
  if (reference.size() >= kTraceMnemonicColumn)
    PlaceField(state, kTraceMnemonicColumn, kTraceMnemonicWidth,
               std::string_view(reference).substr(kTraceMnemonicColumn - 1, kTraceMnemonicWidth));
  Label4 = Textmnemonik;
  textLOGok = reference;
  textLOG = state;
  if (textLOG != textLOGok) {
    host_.Beep();
    StopForReport(StopKind::TraceMismatch, "line " + std::to_string(traceLine_));
    Changed();
    host_.MessageBox("LOG NOT EQUAL", Textmnemonik);
    host_.SetClipboardText(Textmnemonik);
    Changed();
    return;
  }
  textLOG1 = textLOG;
  textLOG2 = textLOGok;
}

bool Z80mon::RunFrameVerified() {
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
    Textmnemonik = traceStep_.Count(cpu_).text;
    LogELL();
    if (host_.QuitRequested()) return false;  // closed while a report was open
    // A report, or a pause from the frame yield, stops after this instruction.
    if (debugger_.Paused()) return true;
  }
  return false;
}

}  // namespace primo
