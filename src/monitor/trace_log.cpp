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
    host_.MessageBox("log file end", "");
    SelectedOption = kOptionStepByStep;
    Check1 = false;
    CloseTraceLog();
    Changed();
    return;
  }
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
    Changed();
    host_.MessageBox("LOG NOT EQUAL", Textmnemonik);
    SelectedOption = kOptionStepByStep;
    host_.SetClipboardText(Textmnemonik);
    Changed();
    return;
  }
  textLOG1 = textLOG;
  textLOG2 = textLOGok;
}

void Z80mon::RunFrameVerified() {
  // The list can change only at a frame yield.
  traceStep_.UseList(MnemonicList);
  bool frameEnded = false;
  while (!frameEnded) {
    frameEnded = cpu_.Step();
    if (host_.QuitRequested()) return;  // closed during the frame yield
    Textmnemonik = traceStep_.Count(cpu_).text;
    LogELL();
    if (host_.QuitRequested()) return;  // closed while a report was open
  }
}

}  // namespace primo
