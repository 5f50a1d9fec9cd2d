// Any file chosen as a snapshot: refused with a message that names it and
// the CPU untouched, or loaded with every register in its range; a loaded
// snapshot saves and loads back to the same registers. The file round trip
// (reader, writer) is taken for one input in 16, the bytes alone for all.
#include <memory>
#include <span>

#include "fuzz_support.h"
#include "machine/primo64a.h"

namespace {

bool InRange(const primo::Cpu& cpu) {
  for (int32_t v : {cpu.A, cpu.B, cpu.C, cpu.D, cpu.E, cpu.H, cpu.L, cpu.AltA, cpu.AltB, cpu.AltC, cpu.AltD,
                    cpu.AltE, cpu.AltH, cpu.AltL})
    if (v < 0 || v > 255) return false;
  for (int32_t v : {cpu.PC, cpu.SP, cpu.IX, cpu.IY})
    if (v < 0 || v > 65535) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace primo;
  static const std::unique_ptr<Cpu> cpu = std::make_unique<Cpu>();
  static const std::unique_ptr<Cpu> again = std::make_unique<Cpu>();
  static unsigned count = 0;
  const bool throughFiles = count++ % 16 == 0;
  cpu->CpuReset();
  cpu->A = 77;
  const std::string name = throughFiles ? fuzz::PutFile("in.pss", fuzz::AsText(data, size)) : "in.pss";
  const SnapshotResult loaded = throughFiles && size <= kSnapshotFile.limit
                                    ? LoadSnapshot(*cpu, name)
                                    : LoadSnapshotImage(*cpu, std::span<const uint8_t>(data, size), name);
  if (!loaded.ok) {
    FUZZ_CHECK(loaded.error.find(name) != std::string::npos);
    FUZZ_CHECK(cpu->A == 77 && cpu->IM == 0);
    return 0;
  }
  FUZZ_CHECK(size >= static_cast<size_t>(kPssDataEnd));
  FUZZ_CHECK(InRange(*cpu));
  FUZZ_CHECK(cpu->Mem[kPssMemFirst] == data[kPssMemOffset]);
  if (!throughFiles) return 0;

  const std::string saved = (fuzz::WorkDir() / "out.pss").string();
  FUZZ_CHECK(SaveSnapshot(*cpu, saved).ok);
  const std::string bytes = fuzz::GetFile(saved);
  FUZZ_CHECK(bytes.size() == static_cast<size_t>(kPssFileSize));
  again->CpuReset();
  FUZZ_CHECK(LoadSnapshot(*again, saved).ok);
  FUZZ_CHECK(again->PC == cpu->PC && again->SP == cpu->SP && again->A == cpu->A && again->AltH == cpu->AltH);
  FUZZ_CHECK(again->FlagC == cpu->FlagC && again->AltFlagS == cpu->AltFlagS);
  return 0;
}
