// Host instructions per emulated instruction, for callgrind: runs a program
// image through one of the core's loops inside Measure(), which callgrind
// counts alone:
//   valgrind --tool=callgrind --toggle-collect='*Measure*'
//            primo64a-core-ir frame|run|step IMAGE COUNT
// "frame" runs COUNT frames (the instruction count is found beforehand by
// stepping a second core through the same frames); "run" and "step" run
// COUNT instructions. Prints the emulated instruction count to divide by.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "cpu/cpu.h"
#include "platform/files.h"

namespace {

bool LoadImage(primo::Cpu& cpu, const char* path) {
  return primo::LoadImage(path, {"program", primo::kMemSize}, cpu.Mem).ok();
}

[[gnu::noinline]] void Measure(primo::Cpu& cpu, char mode, long count) {
  switch (mode) {
    case 'f':
      for (long n = 0; n < count; ++n) cpu.RunFrame();
      break;
    case 'r':
      cpu.RunInstructions(count);
      break;
    default:
      for (long n = 0; n < count; ++n) cpu.Step();
      break;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 || std::strchr("frs", argv[1][0]) == nullptr) {
    std::fprintf(stderr, "usage: primo64a-core-ir frame|run|step IMAGE COUNT\n");
    return 2;
  }
  const char mode = argv[1][0];
  const long count = std::atol(argv[3]);
  auto cpu = std::make_unique<primo::Cpu>();
  if (!LoadImage(*cpu, argv[2])) {
    std::fprintf(stderr, "primo64a-core-ir: cannot read \"%s\"\n", argv[2]);
    return 1;
  }
  long instructions = count;
  if (mode == 'f') {
    auto stepper = std::make_unique<primo::Cpu>();
    LoadImage(*stepper, argv[2]);
    instructions = 0;
    for (long frames = 0; frames < count; ++instructions) frames += stepper->Step();
  }
  Measure(*cpu, mode, count);
  std::printf("%ld instructions, PC %04X, R %d\n", instructions, static_cast<unsigned>(cpu->PC), cpu->R);
  return cpu->Detached().missingReports == 0 ? 0 : 1;
}
