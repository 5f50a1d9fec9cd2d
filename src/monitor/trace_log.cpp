// The trace-log check: "Verify Log file" opens the reference log, and the run
// loop then steps one instruction at a time, names it and compares the state
// with the log's next line in every column that matters.
#include <array>
#include <istream>
#include <limits>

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

namespace {

constexpr std::array<std::string_view, 7> kGroups = {"", "CB", "ED", "DD", "FD", "DDCB", "FDCB"};

size_t GroupIndex(const Cpu& cpu) {
  const bool bitForm = cpu.ReadMem(cpu.InstrAddr + 1) == 0xCB;
  switch (cpu.ReadMem(cpu.InstrAddr)) {
    case 0xCB: return 1;
    case 0xED: return 2;
    case 0xDD: return bitForm ? 5 : 3;
    case 0xFD: return bitForm ? 6 : 4;
    default: return 0;
  }
}

}  // namespace

std::string_view InstructionGroup(const Cpu& cpu) { return kGroups[GroupIndex(cpu)]; }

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
  for (std::string* line : {&state, &reference}) {
    PlaceField(*line, 1, 5, "xxxxx");
    PlaceField(*line, 35, 3, "xxx");
    PlaceField(*line, 81, 3, "xxx");
  }
  if (reference.size() > 13) PlaceField(state, 14, 15, std::string_view(reference).substr(13, 15));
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
  // Looking a mnemonic up searches the whole list, which would take most of
  // the time here; a frame names the same few instructions over and over.
  // Kept for one frame: the list can change only at a frame yield.
  mnemonicCache_.assign(kGroups.size() * 256, std::string());
  bool frameEnded = false;
  while (!frameEnded) {
    frameEnded = cpu_.Step();
    if (host_.QuitRequested()) return;  // closed during the frame yield
    if (cpu_.InstrCount < std::numeric_limits<int32_t>::max()) cpu_.InstrCount += 1;
    const size_t group = GroupIndex(cpu_);
    std::string& name = mnemonicCache_[group * 256 + cpu_.Opcode];
    if (name.empty()) name = MnemonicText(MnemonicList, kGroups[group], cpu_.Opcode);
    Textmnemonik = name;
    LogELL();
    if (host_.QuitRequested()) return;  // closed while a report was open
  }
}

}  // namespace primo
