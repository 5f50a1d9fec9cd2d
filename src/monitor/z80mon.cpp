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

namespace primo {

namespace {

// Thrown from a report when the user closed a window while its box was open,
// so the run loop ends at once instead of finishing the frame.
struct LoopAbort {};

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
  // Start-up closes every open file: the reference log, and with it the check.
  CloseTraceLog();
  Check1 = false;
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
  host_.Quit();
}

void Z80mon::cSTEP_Click() { EmuCore(); }

void Z80mon::MenuClick(MonitorCommand command) {
  switch (command) {
    case MonitorCommand::cMemDump: cMemDump_Click(); break;
    case MonitorCommand::cTools: cTools_Click(); break;
    case MonitorCommand::cSTEP: cSTEP_Click(); break;
    case MonitorCommand::cFile:
    case MonitorCommand::cLoadProgram:
    case MonitorCommand::cSaveMemory:
    case MonitorCommand::cSimulation:
    case MonitorCommand::cRate:
    case MonitorCommand::cOptions:
    case MonitorCommand::cHelp: break;
  }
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
    ~Stop() { running = false; }
  } stop{running_};
  try {
    // The check is chosen per frame, so the plain loop pays nothing for it.
    while (!host_.QuitRequested()) {
      if (Check1) {
        RunFrameVerified();
      } else {
        cpu_.RunFrame();
      }
    }
  } catch (const ProgramEnd&) {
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

void Z80mon::MissingOP() {
  const std::string prefix = PrefixText(cpu_.PrefixClass);
  DisplayPrefix = prefix;  // so the report names the instruction actually met
  ReDraw();
  const std::string kind = Textmnemonik.empty() ? "Illegal opcode !" : "Missing operate !";
  const std::string crlf = "\r\n";
  const std::string text = crlf + kind + crlf + crlf + "PC: " + HexDigits(cpu_.PC) + " h" + crlf + crlf +
                           Textmnemonik + crlf + prefix + HexDigits(cpu_.Opcode) + crlf + crlf + prefix +
                           "-" + std::to_string(cpu_.Opcode);
  SelectedOption = kOptionStepByStep;
  Changed();
  host_.MessageBox(text, "");
  cpu_.PrefixClass = Prefix::None;
  if (running_ && host_.QuitRequested()) throw LoopAbort{};
}

void Z80mon::Timer1_Timer() {
  // FrameCount / 50 floored to nine decimals: FrameCount * 2e7 is that value
  // times 10^9, exact for whole frame counts.
  const double scaled = std::floor(static_cast<double>(cpu_.FrameCount) * 2e7);
  const double limit = 9e18;
  const int64_t n = std::isfinite(scaled) ? static_cast<int64_t>(std::clamp(scaled, -limit, limit)) : 0;
  Label2 = FixedPoint(n, 9);
  cpu_.FrameCount = 0;
  Changed();
}

void Z80mon::RefreshAfterLoad() {
  HexMonRefresh();
  ReDraw();
  HIBAELL();
}

}  // namespace primo
