// primo64a-headless: runs the machine without a display and prints the
// final state. The same loop as the windowed program, frame ends included.
#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "cpu/cpu.h"
#include "program/emulator.h"
#include "program/png_writer.h"
#include "monitor/hex.h"
#include "monitor/mnemonics.h"
#include "monitor/z80mon.h"
#include "monitor/trace_line.h"
#include "platform/console_host.h"
#include "platform/files.h"

namespace {

constexpr const char* kUsage =
    "Usage: primo64a-headless [--rom FILE] [--obj FILE] [--frames N | --instructions N]\n"
    "                         [--dump FILE] [--png FILE] [--save-pss FILE]\n"
    "\n"
    "Runs the Primo A64 emulation at full speed without a window and prints the\n"
    "final registers and flags.\n"
    "\n"
    "  --rom FILE          ROM image copied into memory from address 0\n"
    "                      (default: primo64a.rom in the current directory)\n"
    "  --obj FILE          program image loaded at address 0 after the ROM\n"
    "  --frames N          run N frames of 75000 T-states (default 1)\n"
    "  --instructions N    run N complete instructions instead\n"
    "  --dump FILE         write the 131072 bytes of memory to FILE afterwards\n"
    "  --png FILE          write the screen afterwards as a 512 x 384 PNG picture\n"
    "                      (the machine window's default \"Picbits\" rendering)\n"
    "  --save-pss FILE     save a snapshot of the machine afterwards\n"
    "  --trace FILE        write a trace line per instruction (the layout the\n"
    "                      monitor's \"Verify Log file\" check reads as trace.log)\n"
    "  --render MODE       render mode used at every frame end: Picbits (default),\n"
    "                      VbPset, DiBits or Disable (fastest; --png still works)\n"
    "  --help              show this text\n"
    "\n"
    "Reports the windowed program shows in a message box are printed to stderr\n"
    "(the first 1000 of them) and the run goes on. Files are replaced only once\n"
    "complete: a failed write leaves the old file as it was.\n"
    "\n"
    "Exit status: 0 done; 2 bad option, or a file that cannot be read or written;\n"
    "5 stopped because a million instructions in a row took no clock cycles\n"
    "(memory holding nothing but unimplemented opcodes).\n";

struct Options {
  std::string rom = "primo64a.rom";
  std::string obj;
  std::string dump;
  std::string png;
  std::string pss;
  std::string trace;
  primo::RenderMode render = primo::RenderMode::Picbits;
  long long frames = 1;
  long long instructions = -1;
};

// Prints the first reports only: a program stuck on unimplemented opcodes
// raises one per instruction, up to a million before the run stops.
class RunnerHost final : public primo::ConsoleHost {
 public:
  static constexpr long long kShown = 1000;
  void MessageBox(std::string_view text, std::string_view title) override {
    if (++reports_ <= kShown) ConsoleHost::MessageBox(text, title);
  }
  // How many were left out, once the run is over.
  void Summary() const {
    if (reports_ > kShown) std::fprintf(stderr, "primo64a-headless: %lld more reports not shown\n", reports_ - kShown);
  }

 private:
  long long reports_ = 0;
};

constexpr int kStatusFailed = 2;
constexpr int kStatusLivelock = 5;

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
  auto [ptr, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && ptr == end && out >= 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    // A file option needs a name; an empty one would silently write nothing.
    bool given = false;
    const auto fileName = [&](std::string& out) { return (given = value(out)) && !out.empty(); };
    const auto noFileName = [&](std::string_view option, const std::string& name) {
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
    } else if (arg == "--render") {
      if (!value(text)) return Fail("--render needs a mode");
      bool known = false;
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
      options.instructions = -1;
    } else if (arg == "--instructions") {
      if (!value(text) || !ParseCount(text, options.instructions))
        return Fail("--instructions \"" + text + "\": not a whole number of instructions");
    } else {
      return Fail("unknown option \"" + std::string(arg) + "\" (see --help)");
    }
  }

  // The start-up sequence reports a bad ROM and goes on with empty memory;
  // the runner has nothing to show then, so it checks the file first.
  if (const primo::FileRead rom = primo::ReadInputFile(options.rom, primo::kRomImage); !rom.ok())
    return Fail("--rom: " + rom.error);

  RunnerHost host;
  primo::Emulator emulator(host);
  primo::Cpu& cpu = emulator.cpu();
  emulator.monitor().Text4 = options.rom;
  emulator.Start();
  emulator.machine().renderMode = options.render;
  if (!options.obj.empty()) {
    const primo::FileRead obj = primo::LoadImage(options.obj, primo::kProgramImage, cpu.Mem);
    if (!obj.ok()) return Fail("--obj: " + obj.error);
    if (!obj.note.empty()) std::fprintf(stderr, "primo64a-headless: --obj: %s\n", obj.note.c_str());
  }

  // Opened before the run, so a trace that cannot be written stops it early.
  primo::OutputFile trace;
  if (!options.trace.empty()) {
    if (const std::string reason = trace.Open(options.trace); !reason.empty())
      return FailFile("--trace", options.trace, reason);
  }

  // The runner's own exact frame count: the CPU's single-precision FrameCount
  // stops counting at 2^24, so it is taken over and cleared as the run goes.
  long long frames = 0;
  const auto takeFrames = [&] {
    frames += static_cast<long long>(cpu.FrameCount);
    cpu.FrameCount = 0;
  };
  int status = 0;
  std::optional<int32_t> stoppedAt;
  try {
    if (trace.IsOpen()) {
      // Instruction by instruction, numbered from 1, as the check expects.
      const std::string& list = primo::EmbeddedMnemonicList();
      for (long long n = 0; options.instructions >= 0 ? n < options.instructions : frames < options.frames; ++n) {
        cpu.Step();
        takeFrames();
        if (cpu.InstrCount < INT32_MAX) cpu.InstrCount += 1;
        std::string line = primo::StateLine(cpu, "");
        primo::PlaceField(line, 14, 15, primo::MnemonicText(list, primo::InstructionGroup(cpu), cpu.Opcode));
        line += "\r\n";
        trace.Write(line);
      }
    } else if (options.instructions >= 0) {
      constexpr long long kChunk = 1 << 20;  // far fewer frames than 2^24
      for (long long left = options.instructions; left > 0; left -= kChunk) {
        cpu.RunInstructions(std::min(left, kChunk));
        takeFrames();
      }
    } else {
      for (long long n = 0; n < options.frames; ++n) {
        cpu.RunFrame();
        takeFrames();
      }
    }
  } catch (const primo::ProgramEnd&) {
    std::fprintf(stderr, "primo64a-headless: the program ended\n");
  } catch (const primo::Livelock& stop) {
    stoppedAt = stop.pc;
  }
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
    if (const std::string reason = trace.Commit(); !reason.empty()) status = FailFile("--trace", options.trace, reason);
  }

  emulator.monitor().ReDraw();
  std::printf("%s\n%s\n", std::string(primo::kTraceHeader).c_str(),
              primo::StateLine(cpu, emulator.monitor().Textmnemonik).c_str());
  std::printf("PC=%s T=%d R=%s I=%s IM=%d IFF1=%d IFF2=%d Prefix=%s Frames=%lld\n", primo::Hex4(cpu.PC).c_str(),
              cpu.TStates, primo::HexDigits(cpu.R).c_str(), primo::HexDigits(cpu.I).c_str(), cpu.IM, cpu.IFF1,
              cpu.IFF2, primo::PrefixText(cpu.PrefixClass).c_str(), frames);

  if (!options.png.empty()) {
    primo::Primo64a& machine = emulator.machine();
    machine.DrawPicbits();
    const auto written = primo::WritePng(options.png, machine.Picture1, primo::kPictureWidth, primo::kPictureHeight);
    if (!written.ok) status = Fail("--png: " + written.error);
  }
  if (!options.pss.empty()) {
    const auto saved = primo::SaveSnapshot(cpu, options.pss);
    if (!saved.ok) status = Fail("--save-pss: " + saved.error);
  }
  if (!options.dump.empty()) {
    const std::string reason = primo::ReplaceFile(
        options.dump, std::string_view(reinterpret_cast<const char*>(cpu.Mem.data()), cpu.Mem.size()));
    if (!reason.empty()) status = FailFile("--dump", options.dump, reason);
  }
  return status;
}
