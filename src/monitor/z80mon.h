// The monitor window "Z80 Core" without its widgets: every control is a plain
// member (texts, check marks, option, list items, picture lines, visibility)
// and every event a handler named after its control. A front end mirrors the
// members into widgets and forwards events; tests drive the handlers directly.
// Handlers of change events expect the member to hold the new value already.
// Whatever changes the controls ends with host.Repaint(Window::Monitor), so
// reports raised inside the run loop show a current panel.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cpu/cpu.h"
#include "debug/controller.h"
#include "monitor/trace_line.h"
#include "monitor/trace_step.h"
#include "platform/files.h"
#include "platform/host.h"

namespace primo {

// ---- captions and initial texts the front end shows ----

inline constexpr std::string_view kZ80monCaption = "Z80 Core";
// The project in one line, for "Help -> About".
inline constexpr std::string_view kProjectDescription =
    "An emulator of the Primo A64 home computer with a Z80 monitor and debugger.";

// Every menu entry, by its control name; MenuClick dispatches them.
enum class MonitorCommand {
  cFile, cMemDump, cLoadProgram, cSaveMemory,
  cSimulation, cContinue, cPause, cStepInto, cStepOver, cStepOut, cRunToCursor, cToggleBreakpoint,
  cRecordTrace, cBreakpoints, cDebugger,
  cRate, cTools, cOptions,
  cHelp, cAbout, cKeyboard,
  cSTEP
};
struct MonitorMenuItem {
  MonitorCommand command;
  std::string_view name;  // control name ("cMemDump")
  std::string_view caption;
  std::string_view shortcut = {};  // as users write it ("Shift+F11"); empty: none
};
struct MonitorMenu {
  MonitorCommand command;
  std::string_view name;
  std::string_view caption;
  std::span<const MonitorMenuItem> items;  // empty: a top-level command
};
inline constexpr MonitorMenuItem kMonitorFileMenuItems[] = {
    {MonitorCommand::cMemDump, "cMemDump", "Memory Dump"},
    {MonitorCommand::cLoadProgram, "cLoadProgram", "Load Program"},
    {MonitorCommand::cSaveMemory, "cSaveMemory", "Save Memory"},
};
inline constexpr MonitorMenuItem kMonitorSimulationMenuItems[] = {
    {MonitorCommand::cContinue, "cContinue", "Continue", "F5"},
    {MonitorCommand::cPause, "cPause", "Pause"},
    {MonitorCommand::cStepInto, "cStepInto", "Step Into", "F11"},
    {MonitorCommand::cStepOver, "cStepOver", "Step Over", "F10"},
    {MonitorCommand::cStepOut, "cStepOut", "Step Out", "Shift+F11"},
    {MonitorCommand::cRunToCursor, "cRunToCursor", "Run to Cursor"},
    {MonitorCommand::cToggleBreakpoint, "cToggleBreakpoint", "Toggle Breakpoint", "F9"},
    {MonitorCommand::cRecordTrace, "cRecordTrace", "Record Trace\u2026"},
    {MonitorCommand::cBreakpoints, "cBreakpoints", "Breakpoints\u2026"},
    {MonitorCommand::cDebugger, "cDebugger", "Debugger\u2026"},
};
inline constexpr MonitorMenuItem kMonitorHelpMenuItems[] = {
    {MonitorCommand::cAbout, "cAbout", "About"},
    {MonitorCommand::cKeyboard, "cKeyboard", "Keyboard"},
};
// Menu bar, left to right.
inline constexpr MonitorMenu kZ80monMenus[] = {
    {MonitorCommand::cFile, "cFile", "File", kMonitorFileMenuItems},
    {MonitorCommand::cSimulation, "cSimulation", "Simulation", kMonitorSimulationMenuItems},
    {MonitorCommand::cRate, "cRate", "Rate", {}},
    {MonitorCommand::cTools, "cTools", "Tools", {}},
    {MonitorCommand::cOptions, "cOptions", "Options", {}},
    {MonitorCommand::cHelp, "cHelp", "Help", kMonitorHelpMenuItems},
    {MonitorCommand::cSTEP, "cSTEP", "STEP", {}},
};
// Items whose input the desktop asks for first (a file, a range, a window);
// MenuClick leaves them to it. "Record Trace" asks for its file only when
// Z80mon::RecordTraceAsksFile() says so; stopping needs none.
inline constexpr bool AsksTheDesktop(MonitorCommand command) {
  return command == MonitorCommand::cLoadProgram || command == MonitorCommand::cSaveMemory ||
         command == MonitorCommand::cBreakpoints || command == MonitorCommand::cDebugger ||
         command == MonitorCommand::cRecordTrace;
}
// Items that may start the run loop (and so never return while it runs).
inline constexpr bool StartsTheRun(MonitorCommand command) {
  switch (command) {
    case MonitorCommand::cSTEP:
    case MonitorCommand::cContinue:
    case MonitorCommand::cStepInto:
    case MonitorCommand::cStepOver:
    case MonitorCommand::cStepOut:
    case MonitorCommand::cRunToCursor: return true;
    default: return false;
  }
}

// The panels "Hide Panels" hides, in window order. The speed option frame and
// the panel around it count separately.
enum class Panel : uint8_t {
  MainRegisters,
  AlternRegisters,
  Registers16,
  SpecialRegisters,
  InterruptControll,
  MainF,
  AlternF,
  Hexmon,
  Peek,
  Port,
  TraceLog,
  Speed,
  SpeedOuter,
  List2Panel,
};
inline constexpr size_t kPanelCount = 14;
// Frame captions; the empty ones have none.
inline constexpr std::array<std::string_view, kPanelCount> kPanelCaptions = {
    "Main Registers", "Altern Registers", "16 bit Registers", "Special Registers",
    "Interrupt Controll", "Main F Register", "Altern F Register", "Hexmon",
    "peek", "Port", "", "Speed", "", "",
};

inline constexpr std::string_view kCommand3Caption = "Reset";
inline constexpr std::string_view kCommand6Caption = "NMI";
inline constexpr std::string_view kCommand5Caption = "INT";
inline constexpr std::string_view kCheck1Caption = "Verify Log file";
inline constexpr std::string_view kCheck2Caption = "Hide Panels";
// Option1..Option4 of the "Speed" frame.
inline constexpr std::array<std::string_view, 4> kOptionCaptions = {"Ultimate", "Real", "Slow",
                                                                    "Step by Step"};
inline constexpr int kOptionUltimate = 1;
inline constexpr int kOptionReal = 2;
inline constexpr int kOptionSlow = 3;
inline constexpr int kOptionStepByStep = 4;  // selected: the run is paused
inline constexpr int kKeyEnter = 13;
inline constexpr std::string_view kLabel6Caption = "IN";
inline constexpr std::string_view kLabel7Caption = "OUT";
inline constexpr std::string_view kFile1Pattern = "*.obj";
inline constexpr int kTimer1IntervalMs = 1000;
inline constexpr int kVScroll1Max = 4085;  // 4085 * 16 = 65360, the last full page
inline constexpr std::string_view kHexMonHeader = "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F";
inline constexpr int kHexMonRows = 11;
// The highest start address whose 11 rows still lie inside Mem.
inline constexpr int32_t kHexMonLastStart = kMemSize - kHexMonRows * 16;  // 130896
inline constexpr std::string_view kMemDumpFile = "mem.bin";
// Both memory images fill Mem from address 0; a longer file is cut to it.
inline constexpr InputKind kRomImage{"ROM image", kMemSize, true};
inline constexpr InputKind kProgramImage{"program image", kMemSize, true};
// The raw listing: the tool reads 1400 short lines; anything near this size
// is not such a listing.
inline constexpr InputKind kOpcodeList{"opcode list", 1 << 20};
// The reference trace "Verify Log file" opens, in the current directory.
inline constexpr std::string_view kTraceLogFile = "trace.log";
// "Tools": the raw opcode listing in, the list layout out, always this many lines.
inline constexpr std::string_view kOpcodesInFile = "z80opcodes.txt";
inline constexpr std::string_view kOpcodesOutFile = "z80opcodes2.txt";
inline constexpr int kOpcodesOutLines = 1400;
// Double click on List2 writes its items here.
inline constexpr std::string_view kOutOpcFile = "out.opc";
// Initial text of the four trace-line boxes.
inline constexpr std::string_view kTraceSampleLine =
    "1      0000  LD SP,0000H     FF 11111111  FF FF FF FF FF FF FFFF FFFF 0000 FF 11111111  FF FF FF FF FF FF";

struct RegisterRow;
struct RegisterBox;

class Z80mon {
 public:
  Z80mon(Cpu& cpu, Host& host);

  // ---- "Main Registers": decimal and hex boxes ----
  std::string textA, textB, textC, textD, textE, textH, textL;
  std::string textah, textbh, textch, textdh, texteh, texthh, textlh;
  // ---- "Altern Registers" ----
  std::string Texta2, Textb2, Textc2, Textd2, Texte2, Texth2, TextL2;
  std::string texta2h, textb2h, textc2h, textd2h, texte2h, texth2h, textl2h;
  // ---- "16 bit Registers" (textPchs and textspMM are inert) ----
  std::string TextPC, textPCh, textSP, textsph, TextIX, textixh, TextIY, textiyh;
  std::string textPchs = "C3D8";
  std::string textspMM = "0";
  // ---- "Special Registers" ----
  std::string textI, textih, textR, textrh;
  // ---- "Interrupt Controll" ----
  std::string textIM = "0", textIFF1 = "0", textIFF2 = "0";
  // ---- "Main F Register" / "Altern F Register": item i shows bit i of F
  // (0-7) or F' (16-23); 8-15 and 24-31 are the labels.
  std::array<std::string, 32> TFlag = {
      "0", "0", "0",  "0",  "0",  "0",  "0",  "0",  "C",  "N",  "P",  "X",  "H",  "Y",  "Z",  "S",
      "0", "0", "0",  "0",  "0",  "0",  "0",  "0",  "C'", "N'", "P'", "X'", "H'", "Y'", "Z'", "S'"};
  // ---- instruction panel ----
  std::string Text5 = "Last Instruction";
  std::string Textmnemonik;
  std::string text200 = "Next Instruction";
  std::string Text14, Text7;
  std::string Text23 = "Instructions";
  std::string textInstCount = "0";
  std::string Text22 = "Clock Cycles";
  std::string TextTact = "0";
  // ---- "Hexmon" ----
  std::vector<std::string> Picture11;  // column header, one more line per reset
  std::vector<std::string> Picture2;   // dump rows
  std::string Text30 = "0";
  int VScroll1 = 0;  // 0..kVScroll1Max
  bool Check3 = true;
  // ---- "peek" ----
  std::string Text17 = "0", Text21 = "0";
  // ---- "Port" (inert) ----
  std::string Text31, Text32, Text33, Text34, Text35;
  // ---- trace-log panel ----
  bool Check1 = false;
  std::string Label3{kTraceHeader};
  std::string textLOGok{kTraceSampleLine}, textLOG{kTraceSampleLine};
  std::string textLOG1{kTraceSampleLine}, textLOG2{kTraceSampleLine};
  std::string Label4, Label5;
  // The 1-based columns in which textLOGok and textLOG differ after a
  // mismatch (compared columns only); empty once a line matches again.
  std::vector<int> TraceDiffColumns;
  // "Simulation -> Record Trace...": the check mark, on while recording.
  bool RecordTraceChecked = false;
  // ---- speed panel: which of Option1..Option4 is selected; the gauge ----
  int SelectedOption = 3;  // "Slow"
  int Shape1Width = 120;   // set by the front end to its gauge width
  int Shape2Width = 0;
  // ---- lists and window body ----
  std::vector<std::string> List1, List2;
  bool Check2 = false;  // "Hide Panels"
  std::vector<std::string> File1;
  bool File1Visible = true;
  std::string Text4 = "primo64a.rom";
  std::string Text2 = "Program Location";
  std::string Label1 = "Cpu :                    X";
  std::string Label2 = "0";
  std::array<bool, kPanelCount> PanelVisible{};  // all true after construction
  bool IsVisible(Panel p) const { return PanelVisible[static_cast<size_t>(p)]; }

  // Prefix group of the "Last Instruction" mnemonic, also shown in Text14.
  // Nothing assigns it, so the mnemonic is the unprefixed one.
  std::string DisplayPrefix;
  std::string MnemonicList;

  // The line chosen in the debugger window, which sets it; Run to Cursor and
  // Toggle Breakpoint act on it (Toggle Breakpoint on PC while it is empty).
  std::optional<int32_t> DebuggerCursor;
  // Called after every stop of the run, once the panels show it.
  std::function<void()> onStop;
  // What "Help -> Keyboard" shows: the host keys of the machine, given by
  // the program that knows both windows.
  std::string KeyboardHelp;

  // ---- events ----
  // A menu entry chosen; entries without an action do nothing.
  void MenuClick(MonitorCommand command);
  // The check mark of a menu entry that carries one; none for the others.
  std::optional<bool> MenuChecked(MonitorCommand command) const;
  void Form_Load();    // start-up, and "Reset"
  void Form_Unload();  // ends the program
  void cSTEP_Click();  // runs EmuCore; ignored while it runs
  void Command3_Click();  // "Reset"
  void Command6_Click();  // "NMI"
  void Command5_Click() {}  // "INT": no action
  void Check2_Click();      // after Check2 has changed
  void cMemDump_Click();
  void File1_Click(size_t index);  // the clicked item of File1
  void File1_Click(const std::string& name);
  void Text17_Change();  // after Text17 has changed
  void Text30_KeyDown(int keyCode);
  void VScroll1_Change();  // after VScroll1 has changed
  void VScroll1_Scroll();
  void textah_KeyDown(int keyCode, int shift);
  void textiyh_KeyDown(int keyCode, int shift);
  // Enter in the hex box of an editable row of kRegisterRows.
  void RegisterBox_KeyDown(const RegisterRow& row, int keyCode, int shift);
  // Timer1: the speed figure, and while running every panel.
  void Timer1_Timer();
  // A "Speed" option chosen (1..4): "Step by Step" pauses the run at the
  // next instruction boundary, the others continue it (the first run still
  // waits for "STEP").
  void Option_Click(int option);
  // Enter in any register box (`box` is the row's decimal or hex box). A
  // and IY in hex always write back; every other box only while the run is
  // stopped, and a value that is no number or does not fit is refused.
  void RegisterBox_KeyDown(const RegisterRow& row, const RegisterBox& box, int keyCode, int shift);
  // Enter in a flag value box (TFlag 0-7, 16-23), while stopped: 0 or 1.
  void TFlag_KeyDown(size_t index, int keyCode);
  // After Check1 has changed: ticked opens kTraceLogFile from its start,
  // unticked closes it. While ticked the run loop checks every instruction.
  void Check1_Click();
  // "Record Trace": while recording, stops and commits the file. Otherwise
  // starts writing a trace line per executed instruction (as the runner's
  // --trace does) into `path`, which replaces the file only once recording
  // stops; refused while "Verify Log file" is ticked. An empty path (the
  // file dialog cancelled) does nothing.
  void RecordTrace_Click(const std::string& path = {});
  // Whether choosing "Record Trace" now needs a file first.
  bool RecordTraceAsksFile() const { return !RecordTraceChecked && !Check1; }
  void cTools_Click();    // "Tools": z80opcodes.txt -> z80opcodes2.txt
  void List2_DblClick();  // List2 -> out.opc

  // ---- run control (the "Simulation" menu, the debugger window) ----
  void Continue();
  void Pause();
  // "HW -> Pause": "Step by Step", or back to the speed chosen before; it
  // never starts the first run.
  void SetPaused(bool paused);
  void StepInto();
  void StepOver();
  void StepOut();
  void RunToCursor(int32_t address);
  // A breakpoint at the debugger's cursor, or at PC: removed if there is
  // one, added otherwise.
  void ToggleBreakpoint();
  DebugController& Debugger() { return debugger_; }
  const DebugController& Debugger() const { return debugger_; }
  // The run loop has started and is paused, or has not started at all:
  // registers and memory may be edited.
  bool Stopped() const { return !running_ || debugger_.Paused(); }

  // ---- files the desktop asked for ----
  // "Load Program": the image at address 0 as File1 loads it, with the
  // symbols of a ".sym" file beside it. Nothing changes when it cannot be read.
  void LoadProgram(const std::string& path);
  // "Save Memory": the bytes from `start` to `end` (both included; hex as
  // 0123h or 0x123, or decimal) into `path`. A range outside Mem or
  // backwards is refused with a message and nothing is written.
  void SaveMemory(std::string_view start, std::string_view end, const std::string& path);
  // The range of Save Memory as addresses, or the message that refuses it
  // (naming the value and what is allowed) in `error`.
  std::optional<std::pair<int32_t, int32_t>> MemoryRange(std::string_view start, std::string_view end,
                                                         std::string& error) const;

  // ---- operations ----
  // Runs until the host asks to quit (or the core ends the program).
  void EmuCore();
  bool Running() const { return running_; }
  void ReDraw();  // the register panel
  void HIBAELL();
  void MissingOP();
  // Compares the state after one instruction with the next line of the
  // reference log. A match repaints nothing (the frame yield does); a
  // mismatch or the end of the log repaints and reports. A mismatch stops
  // the run with the reference line number as the stop's id and the
  // differing fields as its detail, and fills TraceDiffColumns.
  void LogELL();
  void HexMonRefresh();
  void LoadMnemonicList();
  // Every panel: registers, hex rows (if their address is valid) and peek.
  void RefreshPanels();

  // After a snapshot load: hex view, register panel and its range check.
  void RefreshAfterLoad();

 private:
  // Reads the hex box of A or IY as Enter always has; refuses values above
  // the row's range with a message.
  bool ReadRegisterEntry(const RegisterRow& row, int32_t& out);
  void Changed() { host_.Repaint(Window::Monitor); }
  // One frame of EmuCore while Check1 is ticked or a trace is recorded:
  // instruction by instruction, each counted, named, recorded and checked.
  // True when the run stopped.
  bool RunFrameStepped();
  void CloseTraceLog();
  // Ends a recording: the file is committed, a failure reported.
  void StopRecordTrace();
  // A report selects "Step by Step"; inside the run loop it also stops there.
  // `id` goes into the stop reason (a trace mismatch: the reference line).
  void StopForReport(StopKind kind, std::string detail, int id = 0);
  // Starts the loop unless it runs already (then the command just steers it).
  void RunIfIdle();
  // The run stopped: "Step by Step", fresh panels, the stop hook.
  void AfterStop();
  void HexMonRows(bool quiet);
  // Copies a program image to address 0 and takes the symbols beside it;
  // false (and a message naming the file) when it cannot be read.
  bool LoadProgramImage(const std::string& path);

  Cpu& cpu_;
  Host& host_;
  DebugController debugger_{cpu_};
  bool running_ = false;
  // A frame of the plain or checking loop runs: a missing-opcode report
  // ends its step there. The trace check and recording let the step finish,
  // so that its line is still compared or written and the log stays in step.
  bool cutStepOnReport_ = false;
  int lastRunOption_ = kOptionSlow;  // what Continue selects again
  InputStream traceLog_;
  int64_t traceLine_ = 0;  // lines read from the reference log
  TraceStep traceStep_;
  // The recording of "Record Trace"; the writer exists while it records.
  OutputFile traceOut_;
  std::string tracePath_;
  std::unique_ptr<TraceWriter> traceWriter_;
};

// Reads one line of a text file: a line ends at CR, LF or CR LF, which is not
// part of it; a last line without an end counts. Characters past
// kMaxTextLine are skipped. False at the end of the file or on a read error.
inline constexpr size_t kMaxTextLine = 4096;
bool ReadTextLine(std::istream& in, std::string& line);

}  // namespace primo
