// Execution control of the monitor window: start-up and reset, the run loop,
// NMI, the speed figure and the two reports (missing opcode, register range).
#include "monitor/z80mon.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "monitor/hex.h"
#include "monitor/mnemonics.h"
#include "platform/data_dir.h"

#ifndef PRIMO_VERSION
#define PRIMO_VERSION "1.0"
#endif

namespace primo {

namespace {

// Thrown from a report when the user closed a window while its box was open,
// so the run loop ends at once instead of finishing the frame.
struct LoopAbort {};
// Thrown from a missing-opcode report inside a run: the plain loop has no
// test per instruction, so the report leaves it this way and the run pauses
// on the instruction that was met.
struct ReportStop {};

// While paused the loop only lets events run, at this pace.
constexpr int kPausedPollMs = 10;

// n / 10^decimals as plain decimal text without trailing zeros ("1", "0.5").
std::string FixedPoint(int64_t n, int decimals) {
  int64_t scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  std::string text = n < 0 ? "-" : "";
  const uint64_t magnitude = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
  text += std::to_string(magnitude / scale);
  std::string fraction = std::to_string(magnitude % scale);
  fraction.insert(0, decimals - fraction.size(), '0');
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  if (!fraction.empty()) text += "." + fraction;
  return text;
}

}  // namespace

Z80mon::Z80mon(Cpu& cpu, Host& host) : cpu_(cpu), host_(host) { PanelVisible.fill(true); }

void Z80mon::Form_Load() {
  // Start-up closes every open file. "Verify Log file" stays ticked: the next
  // check reports the end of the log and unticks it.
  CloseTraceLog();
  host_.Show(Window::Monitor);
  host_.Show(Window::Machine);
  Picture11.emplace_back(kHexMonHeader);  // not cleared: one more header per reset
  LoadMnemonicList();
  cpu_.CpuReset();
  DisplayPrefix.clear();
  File1 = host_.ListFiles(kFile1Pattern);
  // A bad ROM name must not end the program: memory stays zeroed and the user
  // can correct Text4 and press "Reset".
  const std::string romPath = FindDataFile(Text4);
  const FileRead rom = LoadImage(romPath, kRomImage, cpu_.Mem);
  if (!rom.ok()) {
    // Where a bare name was searched for, say where.
    std::error_code ec;
    const bool absent = !std::filesystem::exists(romPath, ec);
    host_.MessageBox(rom.error + (absent ? LookedIn(Text4) : std::string()), "");
  }
  if (!rom.note.empty()) host_.MessageBox(rom.note, "");
  ReDraw();
}

void Z80mon::Form_Unload() {
  CloseTraceLog();
  StopRecordTrace();
  host_.Quit();
}

void Z80mon::cSTEP_Click() {
  // "Step by Step": one instruction. Otherwise the first click starts the run.
  if (SelectedOption == kOptionStepByStep) {
    StepInto();
    return;
  }
  EmuCore();
}

void Z80mon::MenuClick(MonitorCommand command) {
  switch (command) {
    case MonitorCommand::cMemDump: cMemDump_Click(); break;
    case MonitorCommand::cTools: cTools_Click(); break;
    case MonitorCommand::cSTEP: cSTEP_Click(); break;
    case MonitorCommand::cContinue: Continue(); break;
    case MonitorCommand::cPause: Pause(); break;
    case MonitorCommand::cStepInto: StepInto(); break;
    case MonitorCommand::cStepOver: StepOver(); break;
    case MonitorCommand::cStepOut: StepOut(); break;
    case MonitorCommand::cRunToCursor:
      if (DebuggerCursor) {
        RunToCursor(*DebuggerCursor);
      } else {
        host_.MessageBox("Choose a line in the debugger window first: Run to Cursor runs to it.", "");
      }
      break;
    case MonitorCommand::cToggleBreakpoint: ToggleBreakpoint(); break;
    // Stopping or a refusal; the file to start with comes from the desktop.
    case MonitorCommand::cRecordTrace: RecordTrace_Click(); break;
    case MonitorCommand::cAbout:
      host_.MessageBox(std::string(kZ80monCaption) + " " PRIMO_VERSION "\n" + std::string(kProjectDescription),
                       "About " + std::string(kZ80monCaption));
      break;
    case MonitorCommand::cKeyboard: host_.MessageBox(KeyboardHelp, "Keyboard"); break;
    case MonitorCommand::cLoadProgram:
    case MonitorCommand::cSaveMemory:
    case MonitorCommand::cBreakpoints:
    case MonitorCommand::cDebugger: break;  // AsksTheDesktop: its dialog or window comes first
    case MonitorCommand::cFile:
    case MonitorCommand::cSimulation:
    case MonitorCommand::cRate:
    case MonitorCommand::cOptions:
    case MonitorCommand::cHelp: break;
  }
}

std::optional<bool> Z80mon::MenuChecked(MonitorCommand command) const {
  if (command == MonitorCommand::cRecordTrace) return RecordTraceChecked;
  return std::nullopt;
}

void Z80mon::Option_Click(int option) {
  if (option < kOptionUltimate || option > kOptionStepByStep) return;
  SelectedOption = option;
  if (option == kOptionStepByStep) {
    if (!debugger_.Paused()) debugger_.Pause();
  } else {
    lastRunOption_ = option;
    if (debugger_.Paused()) debugger_.Continue();
  }
  Changed();
}

void Z80mon::RunIfIdle() {
  Changed();
  if (!running_) EmuCore();
}

void Z80mon::Continue() {
  SelectedOption = lastRunOption_;
  debugger_.Continue();
  RunIfIdle();
}

void Z80mon::Pause() { Option_Click(kOptionStepByStep); }

void Z80mon::SetPaused(bool paused) { Option_Click(paused ? kOptionStepByStep : lastRunOption_); }

void Z80mon::StepInto() {
  SelectedOption = kOptionStepByStep;
  debugger_.StepInto();
  RunIfIdle();
}

void Z80mon::StepOver() {
  SelectedOption = kOptionStepByStep;
  debugger_.StepOver();
  RunIfIdle();
}

void Z80mon::StepOut() {
  SelectedOption = kOptionStepByStep;
  debugger_.StepOut();
  RunIfIdle();
}

void Z80mon::RunToCursor(int32_t address) {
  SelectedOption = lastRunOption_;
  debugger_.RunTo(address);
  RunIfIdle();
}

void Z80mon::ToggleBreakpoint() {
  const int32_t address = DebuggerCursor.value_or(cpu_.PC);
  DebugModel& model = debugger_.Model();
  for (const Breakpoint& b : model.Breakpoints()) {
    if (b.address != address) continue;
    model.RemoveBreakpoint(b.id);
    Changed();
    return;
  }
  const DebugModel::Change added = model.AddBreakpoint(address);
  if (!added.ok) host_.MessageBox("Cannot set a breakpoint: " + added.error + ".", "");
  Changed();
}

void Z80mon::Command3_Click() { Form_Load(); }

void Z80mon::Command6_Click() { cpu_.Nmi(); }

void Z80mon::Check2_Click() {
  PanelVisible.fill(!Check2);
  Changed();
}

void Z80mon::LoadMnemonicList() { MnemonicList = EmbeddedMnemonicList(); }

void Z80mon::EmuCore() {
  // "STEP" clicked during a frame yield would nest a second loop that the
  // first never comes back from; one loop is enough.
  if (running_) return;
  running_ = true;
  struct Stop {
    bool& running;
    bool& cutStep;
    ~Stop() { running = cutStep = false; }
  } stop{running_, cutStepOnReport_};
  try {
    // The loop is chosen per frame (the trace check or recording, or
    // whatever the run control needs), so the plain loop pays nothing for
    // any of them.
    while (!host_.QuitRequested()) {
      if (debugger_.Paused()) {
        host_.DoEvents();
        if (debugger_.Paused() && !host_.QuitRequested()) host_.Sleep(kPausedPollMs);
        continue;
      }
      bool stopped = false;
      const bool stepped = Check1 || traceWriter_;
      cutStepOnReport_ = !stepped;
      try {
        stopped = stepped ? RunFrameStepped() : debugger_.RunFrame();
      } catch (const ReportStop&) {
        // The step was cut short after its report; finish it as the core
        // would, so R and PC are in range while paused.
        cpu_.R &= 255;
        cpu_.PC &= kMemMask;
        stopped = true;
      }
      cutStepOnReport_ = false;
      if (stopped && debugger_.Paused() && !host_.QuitRequested()) AfterStop();
    }
  } catch (const ProgramEnd&) {
    StopRecordTrace();
    host_.Quit();
  } catch (const LoopAbort&) {
  } catch (const Livelock& stop) {
    // Back to the stopped state: the user can look at memory, fix it or reset.
    Changed();
    host_.MessageBox("The run stopped at PC " + Hex4(stop.pc) + " h: " + std::to_string(kLivelockReports) +
                         " instructions in a row took no clock cycles (unimplemented opcodes).",
                     "");
  }
}

void Z80mon::AfterStop() {
  SelectedOption = kOptionStepByStep;
  RefreshPanels();
  if (onStop) onStop();
}

void Z80mon::StopForReport(StopKind kind, std::string detail, int id) {
  SelectedOption = kOptionStepByStep;
  if (!running_) return;  // outside the monitor's run nothing runs to stop
  StopReason reason;
  reason.kind = kind;
  reason.pc = cpu_.PC;
  reason.id = id;
  reason.detail = std::move(detail);
  debugger_.StopFor(std::move(reason));
}

void Z80mon::MissingOP() {
  const std::string prefix = PrefixText(cpu_.PrefixClass);
  ReDraw();
  const std::string kind = Textmnemonik.empty() ? "Illegal opcode !" : "Missing operate !";
  const std::string crlf = "\r\n";
  const std::string text = crlf + kind + crlf + crlf + "PC: " + HexDigits(cpu_.PC) + " h" + crlf + crlf +
                           Textmnemonik + crlf + prefix + HexDigits(cpu_.Opcode) + crlf + crlf + prefix +
                           "-" + std::to_string(cpu_.Opcode);
  StopForReport(StopKind::MissingOpcode, prefix + Hex2(cpu_.Opcode));
  Changed();
  host_.MessageBox(text, "");
  cpu_.PrefixClass = Prefix::None;
  if (running_ && host_.QuitRequested()) throw LoopAbort{};
  if (cutStepOnReport_) throw ReportStop{};
}

void Z80mon::Timer1_Timer() {
  // FrameCount / 50 floored to nine decimals: FrameCount * 2e7 is that value
  // times 10^9, exact for whole frame counts.
  const double scaled = std::floor(static_cast<double>(cpu_.FrameCount) * 2e7);
  const double limit = 9e18;
  const int64_t n = std::isfinite(scaled) ? static_cast<int64_t>(std::clamp(scaled, -limit, limit)) : 0;
  Label2 = FixedPoint(n, 9);
  cpu_.FrameCount = 0;
  if (running_ && !debugger_.Paused()) {
    RefreshPanels();
  } else {
    Changed();
  }
}

void Z80mon::RefreshAfterLoad() {
  HexMonRefresh();
  ReDraw();
  HIBAELL();
}

}  // namespace primo
