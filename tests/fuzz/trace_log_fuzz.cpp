// Any file as the reference trace: the check reads it line by line until it
// reports "log file end" or a mismatch, never reads past a line, and keeps
// its boxes to the 105-column layout or the reference as read.
#include <memory>

#include "fuzz_support.h"
#include "monitor/z80mon.h"
#include "platform/recording_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace primo;
  fuzz::WorkDir();
  fuzz::PutFile(kTraceLogFile, fuzz::AsText(data, size));
  static const std::unique_ptr<Cpu> cpu = std::make_unique<Cpu>();
  cpu->CpuReset();
  // Some of the state comes from the input, so matching lines are possible.
  if (size > 4) {
    cpu->A = data[0];
    cpu->InstrAddr = data[1] | data[2] << 8;
    cpu->InstrCount = data[3];
  }
  RecordingHost host;
  Z80mon mon(*cpu, host);
  mon.Check1 = true;
  mon.Check1_Click();
  FUZZ_CHECK(mon.Check1 && host.boxes.empty());
  for (int step = 0; step < 64 && mon.Check1; ++step) {
    mon.Textmnemonik = step % 2 ? "LD A,n" : "";
    mon.LogELL();
    FUZZ_CHECK(mon.textLOG.size() == kTraceLineLength);
    FUZZ_CHECK(mon.textLOGok.size() <= kMaxTextLine);
  }
  for (const auto& box : host.boxes) FUZZ_CHECK(box.text == "log file end" || box.text == "LOG NOT EQUAL");
  return 0;
}
