// primo64a-headless: runs the machine without a display and prints the
// final state. The same loop as the windowed program, frame ends included.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "cpu/cpu.h"
#include "monitor/hex.h"
#include "monitor/trace_line.h"
#include "platform/console_host.h"

namespace {

constexpr const char* kUsage =
    "Usage: primo64a-headless [--rom FILE] [--obj FILE] [--frames N | --instructions N]\n"
    "                         [--dump FILE]\n"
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
    "  --help              show this text\n"
    "\n"
    "Reports the windowed program shows in a message box are printed to stderr\n"
    "and the run goes on. Exit status: 0 done, 2 bad option or unreadable file.\n";

struct Options {
  std::string rom = "primo64a.rom";
  std::string obj;
  std::string dump;
  long long frames = 1;
  long long instructions = -1;
};

int Fail(const std::string& message) {
  std::fprintf(stderr, "primo64a-headless: %s\n", message.c_str());
  return 2;
}

bool ParseCount(std::string_view text, long long& out) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && ptr == end && out >= 0;
}

// Loads a raw image into memory from address 0; returns false if unreadable.
bool LoadImage(primo::Cpu& cpu, const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  std::vector<char> bytes(primo::kMemSize);
  file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (file.bad()) return false;
  for (std::streamsize i = 0; i < file.gcount(); ++i) cpu.Mem[i] = static_cast<uint8_t>(bytes[i]);
  return true;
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
    std::string text;
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (arg == "--rom") {
      if (!value(options.rom)) return Fail("--rom needs a file name");
    } else if (arg == "--obj") {
      if (!value(options.obj)) return Fail("--obj needs a file name");
    } else if (arg == "--dump") {
      if (!value(options.dump)) return Fail("--dump needs a file name");
    } else if (arg == "--frames") {
      if (!value(text) || !ParseCount(text, options.frames))
        return Fail("--frames needs a whole number, not \"" + text + "\"");
      options.instructions = -1;
    } else if (arg == "--instructions") {
      if (!value(text) || !ParseCount(text, options.instructions))
        return Fail("--instructions needs a whole number, not \"" + text + "\"");
    } else {
      return Fail("unknown option \"" + std::string(arg) + "\" (see --help)");
    }
  }

  auto cpu = std::make_unique<primo::Cpu>();
  switch (cpu->LoadRom(options.rom)) {
    case primo::Cpu::RomLoad::Ok: break;
    case primo::Cpu::RomLoad::Missing: return Fail("cannot open ROM image \"" + options.rom + "\"");
    case primo::Cpu::RomLoad::Unreadable: return Fail("cannot read ROM image \"" + options.rom + "\"");
  }
  if (!options.obj.empty() && !LoadImage(*cpu, options.obj))
    return Fail("cannot read program image \"" + options.obj + "\"");

  try {
    if (options.instructions >= 0) {
      cpu->RunInstructions(options.instructions);
    } else {
      for (long long n = 0; n < options.frames; ++n) cpu->RunFrame();
    }
  } catch (const primo::ProgramEnd&) {
    std::fprintf(stderr, "primo64a-headless: the program ended\n");
  }

  std::printf("%s\n%s\n", std::string(primo::kTraceHeader).c_str(), primo::StateLine(*cpu, "").c_str());
  std::printf("PC=%s T=%d R=%s I=%s IM=%d IFF1=%d IFF2=%d Prefix=%s Frames=%g\n", primo::Hex4(cpu->PC).c_str(),
              cpu->TStates, primo::HexDigits(cpu->R).c_str(), primo::HexDigits(cpu->I).c_str(), cpu->IM, cpu->IFF1,
              cpu->IFF2, primo::PrefixText(cpu->PrefixClass).c_str(), static_cast<double>(cpu->FrameCount));

  if (!options.dump.empty()) {
    std::ofstream out(options.dump, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(cpu->Mem.data()), static_cast<std::streamsize>(cpu->Mem.size()));
    if (!out) return Fail("cannot write memory dump \"" + options.dump + "\"");
  }
  return 0;
}
