// The core on any memory and registers: the input gives the registers and
// the code (repeated over all of memory); after every instruction each
// register, PC, SP and the counters are in range. The sanitizer build
// catches any access outside Mem.
#include <algorithm>
#include <memory>

#include "cpu/cpu.h"
#include "fuzz_support.h"

namespace {

bool InRange(const primo::Cpu& cpu) {
  for (int32_t v : {cpu.A, cpu.B, cpu.C, cpu.D, cpu.E, cpu.H, cpu.L, cpu.AltA, cpu.AltB, cpu.AltC, cpu.AltD,
                    cpu.AltE, cpu.AltH, cpu.AltL, cpu.I, cpu.R})
    if (v < 0 || v > 255) return false;
  for (int32_t v : {cpu.IX, cpu.IY, cpu.SP})
    if (v < 0 || v > 65535) return false;
  return cpu.PC >= 0 && cpu.PC < primo::kMemSize && cpu.PrefixClass == primo::Prefix::None && cpu.TStates >= 0 &&
         cpu.TStates <= primo::kFrameTStates + 23 && cpu.IM >= 0 && cpu.IM <= 2;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace primo;
  constexpr size_t kHeader = 24;
  if (size <= kHeader) return 0;
  static const std::unique_ptr<Cpu> cpu = std::make_unique<Cpu>();
  Cpu& c = *cpu;
  c.CpuReset();
  const auto word = [&](size_t i) { return data[i] | data[i + 1] << 8; };
  c.A = data[0], c.B = data[1], c.C = data[2], c.D = data[3], c.E = data[4], c.H = data[5], c.L = data[6];
  c.AltA = data[7], c.AltB = data[8], c.I = data[9], c.R = data[10] & 0x7F, c.IM = data[11] % 3;
  c.DecomposeF(data[12]);
  c.PC = word(13) | (data[15] & 1) << 16;  // the upper half of Mem too
  c.SP = word(16);
  c.IX = word(18);
  c.IY = word(20);
  c.TStates = word(22) % (kFrameTStates + 1);
  for (size_t i = 0; i < c.PortIn.size(); ++i) c.PortIn[i] = data[i % size];
  // The code repeated over all of memory, by doubling what is there.
  size_t filled = std::min(size - kHeader, c.Mem.size());
  std::copy_n(data + kHeader, filled, c.Mem.begin());
  for (; filled < c.Mem.size(); filled *= 2)
    std::copy_n(c.Mem.begin(), std::min(filled, c.Mem.size() - filled), c.Mem.begin() + filled);

  try {
    for (int step = 0; step < 300; ++step) {
      c.Step();
      FUZZ_CHECK(InRange(c));
    }
  } catch (const Livelock&) {
  } catch (const ProgramEnd&) {
  }
  return 0;
}
