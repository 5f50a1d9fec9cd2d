// primo64a-headless: runs the machine without a display and prints the
// final state. The same loop as the windowed program, frame ends included.
#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cpu/cpu.h"
#include "debug/controller.h"
#include "program/emulator.h"
#include "program/png_writer.h"
#include "monitor/hex.h"
#include "monitor/mnemonics.h"
#include "monitor/z80mon.h"
#include "monitor/trace_line.h"
#include "monitor/trace_step.h"
#include "monitor/trace_verify.h"
#include "platform/console_host.h"
#include "platform/data_dir.h"
#include "platform/files.h"

namespace {

constexpr const char* kUsage =
    "Usage: primo64a-headless [--rom FILE] [--obj FILE] [--frames N | --instructions N]\n"
    "                         [--dump FILE] [--png FILE] [--save-pss FILE]\n"
    "                         [--verify-trace FILE [--context N] [--ignore FIELDS]]\n"
    "\n"
    "Runs the Primo A64 emulation at full speed without a window and prints the\n"
    "final registers and flags.\n"
    "\n"
    "  --rom FILE          ROM image copied into memory from address 0\n"
    "                      (default: primo64a.rom in the current directory, else\n"
    "                      in the installed data directory)\n"
    "  --obj FILE          program image loaded at address 0 after the ROM\n"
    "  --frames N          run N frames of 75000 T-states (default 1)\n"
    "  --instructions N    run N complete instructions instead\n"
    "  --dump FILE         write the 131072 bytes of memory to FILE afterwards\n"
    "  --png FILE          write the screen afterwards as a 512 x 384 PNG picture\n"
    "                      (the machine window's default \"Picbits\" rendering)\n"
    "  --save-pss FILE     save a snapshot of the machine afterwards\n"
    "  --trace FILE        write a trace line per instruction (the layout the\n"
    "                      monitor's \"Verify Log file\" check reads as trace.log)\n"
    "  --verify-trace FILE compare every instruction with the next line of a\n"
    "                      reference trace in that layout, under the check's rule;\n"
    "                      stop at the first difference and show it\n"
    "  --context N         matching lines shown before a difference (default 5)\n"
    "  --ignore FIELDS     leave fields out of the comparison: comma-separated\n"
    "                      register names (A, SP, A', PC), F or F' for a flag set,\n"
    "                      flag lists such as flags5,3 or flagsNC (both sets; put\n"
    "                      registers before such a list), alt for the alternate\n"
    "                      set, R\n"
    "  --render MODE       render mode used at every frame end: Picbits (default),\n"
    "                      VbPset, DiBits or Disable (fastest; --png still works)\n"
    "  --help              show this text\n"
    "\n"
    "Debugging (ADDR: 0123h, 0x123, decimal, or a label from the symbols):\n"
    "  --break ADDR        stop before the instruction at ADDR (repeatable)\n"
    "  --until ADDR        run to ADDR and stop there\n"
    "  --port-break N[:in|out]\n"
    "                      stop before an IN or OUT on port N, 0-255 (both\n"
    "                      directions unless one is given; repeatable)\n"
    "  --watch ADDR[-ADDR][:r|w|rw]\n"
    "                      stop after an instruction that reads (r) or writes\n"
    "                      (w) a byte in the range (default rw; repeatable)\n"
    "  --symbols FILE      labels from a pasmo symbol file (pasmo --bin SRC OUT\n"
    "                      FILE); FOO.sym beside an --obj FOO.obj is read as well\n"
    "  --load-pss FILE     load a snapshot before running, as the machine\n"
    "                      window's \"Load PSS\" does\n"
    "\n"
    "On a stop the first line printed is the reason, e.g.\n"
    "  stop: breakpoint 1 at 0123h (main_loop)\n"
    "and the breakpoints are listed with their hit counts after the state.\n"
    "\n"
    "Reports the windowed program shows in a message box are printed to stderr\n"
    "and the run goes on (the first 1000 of them are printed). Files are\n"
    "replaced only once complete: a failed write leaves the old file as it was.\n"
    "\n"
    "Exit status: 0 done (the frames or instructions ran out); 2 bad option, or\n"
    "a file that cannot be read or written; 3 stopped at a break or --until;\n"
    "5 stopped because a million instructions in a row took no clock cycles\n"
    "(memory holding nothing but unimplemented opcodes).\n"
    "With --verify-trace: 0 every line matched (the reference ended, or both\n"
    "ended together), 1 a difference, 2 a malformed or unreadable reference,\n"
    "4 the run ended with reference lines left.\n";

// Everything the command line sets, filled in by main before anything runs; an instructions value
// of -1 means the run is counted in frames, and any value of 0 or more counts instructions
// instead.
struct Options {
  std::string rom = "primo64a.rom";
  std::string obj;
  std::string dump;
  std::string png;
  std::string pss;
  std::string trace;
  std::string verify;
  // Fields that the trace check leaves out, built up by each --ignore in turn.
  primo::TraceColumns ignore;
  // Lines of matching context shown before a difference; main keeps it in 0 to 100000, so the
  // later cast to size_t cannot wrap.
  long long context = 5;
  primo::RenderMode render = primo::RenderMode::Picbits;
  long long frames = 1;
  long long instructions = -1;
  std::vector<std::string> breaks;
  std::vector<std::string> watches;
  std::vector<std::string> portBreaks;
  std::string symbols;
  std::string loadPss;
  std::string until;
};

// Prints the first reports only: a program stuck on unimplemented opcodes
// raises one per instruction, up to a million before the run stops.
class RunnerHost final : public primo::ConsoleHost {
 public:
  // Every report is still counted, so Summary can say how many were held back.
  static constexpr long long kShown = 1000;
  void MessageBox(std::string_view text, std::string_view title) override {
    // The counter goes up on every call, so the 1001st and later reports are dropped but still
    // counted.
    if (++reports_ <= kShown) ConsoleHost::MessageBox(text, title);
  }
  // How many were left out, once the run is over.
  void Summary() const {
    if (reports_ > kShown) std::fprintf(stderr, "primo64a-headless: %lld more reports not shown\n", reports_ - kShown);
  }

 private:
  long long reports_ = 0;
};

// Exit statuses; 3 for a debugger stop is written as a literal in main.
constexpr int kStatusFailed = 2;
constexpr int kStatusLivelock = 5;

// Returns the failure status, so callers can return it directly or assign it to the final status
// and carry on.
int Fail(const std::string& message) {
  std::fprintf(stderr, "primo64a-headless: %s\n", message.c_str());
  return kStatusFailed;
}

// Every file message names the option and the value it was given.
int FailFile(std::string_view option, const std::string& value, const std::string& reason) {
  return Fail(std::string(option) + " \"" + value + "\": " + reason);
}

bool ParseCount(std::string_view text, long long& out) {
  const char* end = text.data() + text.size();
  // from_chars takes no leading '+' and fails on empty text or on a value beyond long long, so
  // "+5", "" and "99999999999999999999" are all refused.
  auto [ptr, ec] = std::from_chars(text.data(), end, out);
  // The whole text must be used ("12x" fails), and a leading '-' parses but fails the sign test.
  return ec == std::errc() && ptr == end && out >= 0;
}

// Turns the debugging options into the controller's lists; false after
// printing why one was refused.
bool SetUpDebugger(const Options& options, primo::DebugController& debugger) {
  // The table is passed on so an address may be given as a label as well as a number.
  const primo::SymbolTable* symbols = &debugger.Symbols();
  primo::DebugModel& model = debugger.Model();
  std::string error;
  // Prints through Fail, so the text goes to stderr; its status is dropped because this function
  // reports only true or false.
  const auto refuse = [](const std::string& what, const std::string& why) {
    Fail(what + ": " + why);
    return false;
  };
  // Options are applied in this order: breaks, watches, port breaks, then --until. The first
  // refusal ends setup, and main then exits with status 2.
  for (const std::string& text : options.breaks) {
    // Numbers above kMaxAddress are refused here with the parser's error text.
    const auto address = primo::ParseAddress(text, symbols, primo::DebugModel::kMaxAddress, error);
    if (!address) return refuse("--break " + text, error);
    const auto added = model.AddBreakpoint(*address);
    if (!added.ok) return refuse("--break " + text, added.error);
  }
  for (const std::string& text : options.watches) {
    const auto added = model.AddWatchpoint(text, symbols);
    if (!added.ok) return refuse("--watch " + text, added.error);
  }
  for (const std::string& text : options.portBreaks) {
    const auto added = model.AddPortBreak(text, symbols);
    if (!added.ok) return refuse("--port-break " + text, added.error);
  }
  if (!options.until.empty()) {
    const auto address = primo::ParseAddress(options.until, symbols, primo::DebugModel::kMaxAddress, error);
    if (!address) return refuse("--until " + options.until, error);
    // Only one --until is kept, because a later one replaces the earlier text while the options
    // are read.
    debugger.RunTo(*address);
  }
  return true;
}

// Symbols from a file, malformed lines reported and skipped; false when the
// file cannot be taken at all.
bool LoadSymbols(primo::SymbolTable& symbols, const std::string& path) {
  // A file that cannot be read at all comes back with ok false; lines that are merely malformed
  // come back in problems.
  const auto loaded = symbols.Load(path);
  if (!loaded.ok) {
    Fail(loaded.error);
    return false;
  }
  // Bad lines are only printed, and the labels that could be read stay loaded.
  for (const std::string& problem : loaded.problems) std::fprintf(stderr, "primo64a-headless: %s\n", problem.c_str());
  return true;
}

}  // namespace

// The options are read first, then the ROM is checked and the machine started. A program image, a
// snapshot and symbols are loaded next, and the run goes in one of four modes: trace check, trace
// writing, instruction count or frame count. After the run it prints the state and writes the
// requested files.
int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Takes the next argument whatever it looks like, so "--rom --obj" makes "--obj" the ROM name.
    // The index moves past the value.
    const auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    // A file option needs a name; an empty one would silently write nothing.
    bool given = false;
    // given records whether any value followed, so noFileName can tell a missing argument from an
    // empty one such as --rom "".
    const auto fileName = [&](std::string& out) { return (given = value(out)) && !out.empty(); };
    const auto noFileName = [&](std::string_view option, const std::string& name) {
      // The name is printed only when one was given; options.rom has then been set to the empty
      // text, so the message shows "".
      return Fail(std::string(option) + (given ? " \"" + name + "\": no file name" : " needs a file name"));
    };
    std::string text;
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (arg == "--rom") {
      if (!fileName(options.rom)) return noFileName("--rom", options.rom);
    } else if (arg == "--obj") {
      if (!fileName(options.obj)) return noFileName("--obj", options.obj);
    } else if (arg == "--dump") {
      if (!fileName(options.dump)) return noFileName("--dump", options.dump);
    } else if (arg == "--png") {
      if (!fileName(options.png)) return noFileName("--png", options.png);
    } else if (arg == "--save-pss") {
      if (!fileName(options.pss)) return noFileName("--save-pss", options.pss);
    } else if (arg == "--trace") {
      if (!fileName(options.trace)) return noFileName("--trace", options.trace);
    } else if (arg == "--break" || arg == "--watch" || arg == "--port-break") {
      if (!value(text)) return Fail(std::string(arg) + " needs a value");
      (arg == "--break" ? options.breaks : arg == "--watch" ? options.watches : options.portBreaks).push_back(text);
    } else if (arg == "--symbols") {
      if (!fileName(options.symbols)) return noFileName("--symbols", options.symbols);
    } else if (arg == "--load-pss") {
      if (!fileName(options.loadPss)) return noFileName("--load-pss", options.loadPss);
    } else if (arg == "--until") {
      if (!value(options.until)) return Fail("--until needs an address");
    } else if (arg == "--verify-trace") {
      if (!fileName(options.verify)) return noFileName("--verify-trace", options.verify);
    } else if (arg == "--context") {
      // text stays empty when no value followed, and the message then shows "".
      if (!value(text) || !ParseCount(text, options.context) || options.context > 100000)
        return Fail("--context needs a whole number up to 100000, not \"" + text + "\"");
    } else if (arg == "--ignore") {
      if (!value(text)) return Fail("--ignore needs a list of fields");
      // An empty error string means the list was accepted; otherwise it is the reason printed.
      if (const std::string error = primo::ParseIgnoreList(text, options.ignore); !error.empty()) return Fail(error);
    } else if (arg == "--render") {
      if (!value(text)) return Fail("--render needs a mode");
      bool known = false;
      // Captions are compared exactly, so "picbits" is refused.
      for (const auto& option : primo::kOptionButtons) {
        if (option.caption == text) {
          options.render = option.mode;
          known = true;
        }
      }
      if (!known) return Fail("--render \"" + text + "\": unknown mode (Picbits, VbPset, DiBits or Disable)");
    } else if (arg == "--frames") {
      if (!value(text) || !ParseCount(text, options.frames))
        return Fail("--frames \"" + text + "\": not a whole number of frames");
      // A later --frames cancels an earlier --instructions: "--instructions 10 --frames 3" runs
      // three frames. A later --instructions still wins over --frames, because the run checks
      // instructions first.
      options.instructions = -1;
    } else if (arg == "--instructions") {
      if (!value(text) || !ParseCount(text, options.instructions))
        return Fail("--instructions \"" + text + "\": not a whole number of instructions");
    } else {
      return Fail("unknown option \"" + std::string(arg) + "\" (see --help)");
    }
  }

  // Both options would use the same per-instruction run, one reading a trace and the other writing
  // it.
  if (!options.verify.empty() && !options.trace.empty()) return Fail("--trace and --verify-trace exclude each other");

  // The start-up sequence reports a bad ROM and goes on with empty memory;
  // the runner has nothing to show then, so it checks the file first.
  if (const primo::FileRead rom = primo::ReadInputFile(primo::FindDataFile(options.rom), primo::kRomImage); !rom.ok())
    return Fail("--rom: " + rom.error + primo::LookedIn(options.rom));

  RunnerHost host;
  primo::Emulator emulator(host);
  primo::Cpu& cpu = emulator.cpu();
  // The ROM name is placed in the monitor before Start; the file was already found readable above.
  emulator.monitor().Text4 = options.rom;
  emulator.Start();
  // Set after Start; it is the mode each frame end renders with during the run.
  emulator.machine().renderMode = options.render;
  if (!options.obj.empty()) {
    // Loaded after Start, so the image overwrites the ROM bytes from address 0 up to its length; a
    // note is only printed and does not stop the run.
    const primo::FileRead obj = primo::LoadImage(primo::FindDataFile(options.obj), primo::kProgramImage, cpu.Mem);
    if (!obj.ok()) return Fail("--obj: " + obj.error);
    if (!obj.note.empty()) std::fprintf(stderr, "primo64a-headless: --obj: %s\n", obj.note.c_str());
  }
  if (!options.loadPss.empty()) {
    // The machine window's reader; the reset it does first has just run.
    const auto loaded = primo::LoadSnapshot(cpu, options.loadPss);
    if (!loaded.ok) return Fail(loaded.error);
    // Runs only after a snapshot was read successfully.
    emulator.monitor().RefreshAfterLoad();
  }
  primo::DebugController& debugger = emulator.debugger();
  if (!options.obj.empty()) {
    // replace_extension turns FOO.obj into FOO.sym, and appends .sym to a name with no extension.
    // A missing file is skipped without a message, and the error_code overload keeps a filesystem
    // error from throwing.
    const std::filesystem::path beside = std::filesystem::path(options.obj).replace_extension(".sym");
    std::error_code ec;
    if (std::filesystem::is_regular_file(beside, ec) && !LoadSymbols(debugger.Symbols(), beside.string())) return 2;
  }
  // Read after the neighbouring .sym file, so both sets of labels go into the same table.
  if (!options.symbols.empty() && !LoadSymbols(debugger.Symbols(), options.symbols)) return 2;
  if (!SetUpDebugger(options, debugger)) return 2;
  // Set by the debugger's run calls when a breakpoint, watch, port break or --until stops the run.
  bool stopped = false;

  // Opened before the run, so a trace that cannot be written stops it early.
  primo::OutputFile trace;
  if (!options.trace.empty()) {
    if (const std::string reason = trace.Open(options.trace); !reason.empty())
      return FailFile("--trace", options.trace, reason);
  }

  // The runner's own exact frame count: the CPU's single-precision FrameCount
  // stops counting at 2^24, so it is taken over and cleared as the run goes.
  long long frames = 0;
  // Called after every run step and once more after the loop, so frames already counted by the CPU
  // are not lost when an exception ends the run.
  const auto takeFrames = [&] {
    frames += static_cast<long long>(cpu.FrameCount);
    cpu.FrameCount = 0;
  };
  int status = 0;
  int verifyStatus = 0;
  // Holds the PC reported by a livelock; it stays empty on a normal end.
  std::optional<int32_t> stoppedAt;
  try {
    if (!options.verify.empty()) {
      // The check drives the CPU itself with the same frame and instruction limits, so none of the
      // loops below run.
      const auto verified = primo::VerifyTrace(cpu, options.verify, options.ignore,
                                               static_cast<size_t>(options.context), options.frames,
                                               options.instructions);
      // A bad reference exits at once with status 2, before any state is printed or any file is
      // written.
      if (verified.ExitStatus() == 2) return Fail(verified.report);
      std::puts(verified.report.c_str());
      // Kept aside and returned only if nothing after the run sets a nonzero status.
      verifyStatus = verified.ExitStatus();
    } else if (trace.IsOpen()) {
      // Instruction by instruction, numbered from 1, as the check expects.
      primo::TraceStep step(primo::EmbeddedMnemonicList());
      primo::TraceWriter writer(trace);
      // Counts instructions when --instructions was given, otherwise runs until the frame total
      // reaches --frames; with --frames 0 nothing runs.
      for (long long n = 0; options.instructions >= 0 ? n < options.instructions : frames < options.frames; ++n) {
        // A stop before an instruction leaves the loop before a line is written for it.
        if ((stopped = debugger.RunInstructions(1))) break;
        // Frames are gathered before each line, so the frame test sees the total up to this
        // instruction.
        takeFrames();
        writer.Add(cpu, step.Count(cpu));
      }
    } else if (options.instructions >= 0) {
      // Example: 2500000 instructions run as 1048576, 1048576 and 402848. The last subtraction
      // leaves a negative count, which ends the loop.
      constexpr long long kChunk = 1 << 20;  // far fewer frames than 2^24
      for (long long left = options.instructions; left > 0 && !stopped; left -= kChunk) {
        stopped = debugger.RunInstructions(std::min(left, kChunk));
        takeFrames();
      }
    } else {
      // One RunFrame per frame, with the frame total taken after each one.
      for (long long n = 0; n < options.frames && !stopped; ++n) {
        stopped = debugger.RunFrame();
        takeFrames();
      }
    }
  } catch (const primo::ProgramEnd&) {
    // The run ends early here, but the state is still printed and the status stays 0.
    std::fprintf(stderr, "primo64a-headless: the program ended\n");
  } catch (const primo::Livelock& stop) {
    // The status is set after the loop, so the summary and final state are still printed.
    stoppedAt = stop.pc;
  }
  // Runs after every mode, including a livelock or program end.
  host.Summary();
  if (stoppedAt) {
    std::fprintf(stderr,
                 "primo64a-headless: stopped at PC %s: %d instructions in a row took no clock cycles "
                 "(unimplemented opcodes)\n",
                 primo::Hex4(*stoppedAt).c_str(), primo::kLivelockReports);
    status = kStatusLivelock;
  }
  takeFrames();
  if (trace.IsOpen()) {
    // Commit puts the file in place only now. A failure sets status 2, but the state and the other
    // files are still produced.
    if (const std::string reason = trace.Commit(); !reason.empty()) status = FailFile("--trace", options.trace, reason);
  }

  // Runs before the state line, which reads the monitor's Textmnemonik.
  emulator.monitor().ReDraw();
  if (stopped) std::printf("stop: %s\n", primo::FormatStop(debugger.LastStop(), &debugger.Symbols()).c_str());
  std::printf("%s\n%s\n", std::string(primo::kTraceHeader).c_str(),
              primo::StateLine(cpu, emulator.monitor().Textmnemonik).c_str());
  std::printf("PC=%s T=%d R=%s I=%s IM=%d IFF1=%d IFF2=%d Prefix=%s Frames=%lld\n", primo::Hex4(cpu.PC).c_str(),
              cpu.TStates, primo::HexDigits(cpu.R).c_str(), primo::HexDigits(cpu.I).c_str(), cpu.IM, cpu.IFF1,
              cpu.IFF2, primo::PrefixText(cpu.PrefixClass).c_str(), frames);

  // The breakpoints with their hit counts, printed after the state.
  for (const std::string& line : debugger.Model().List(&debugger.Symbols())) std::printf("%s\n", line.c_str());

  // A stop gives 3 only if nothing earlier set a status, so a livelock's 5 or a failed trace
  // commit's 2 take priority.
  if (stopped && status == 0) status = 3;
  if (!options.png.empty()) {
    primo::Primo64a& machine = emulator.machine();
    // Redrawn in Picbits now, so the picture is written even when the run used Disable or another
    // mode.
    machine.DrawPicbits();
    const auto written = primo::WritePng(options.png, machine.Picture1(), primo::kPictureWidth, primo::kPictureHeight);
    // Each failed output replaces the status with 2, even one of 3 or 5, and the remaining files
    // are still tried.
    if (!written.ok) status = Fail("--png: " + written.error);
  }
  if (!options.pss.empty()) {
    const auto saved = primo::SaveSnapshot(cpu, options.pss);
    if (!saved.ok) status = Fail("--save-pss: " + saved.error);
  }
  if (!options.dump.empty()) {
    // The CPU's whole memory array is written as raw bytes through ReplaceFile, so a failed write
    // leaves the old file in place.
    const std::string reason = primo::ReplaceFile(
        options.dump, std::string_view(reinterpret_cast<const char*>(cpu.Mem.data()), cpu.Mem.size()));
    if (!reason.empty()) status = FailFile("--dump", options.dump, reason);
  }
  // A trace check result is returned only when nothing else failed: a difference (1) together with
  // a failed PNG write exits with 2.
  return status != 0 ? status : verifyStatus;
}
