// Whatever is typed into the monitor's entry boxes (the input split at NUL
// bytes into the register, start-address and peek boxes): registers stay in
// their ranges and the hex rows keep their layout.
#include <memory>
#include <string>

#include "fuzz_support.h"
#include "monitor/z80mon.h"
#include "platform/recording_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace primo;
  static const std::unique_ptr<Cpu> cpu = std::make_unique<Cpu>();
  static RecordingHost host;
  static Z80mon mon = [] {
    host.files = std::vector<std::string>{};
    return Z80mon(*cpu, host);
  }();
  host.boxes.clear();
  host.repaints.clear();
  std::string texts[4];
  size_t field = 0;
  for (size_t i = 0; i < size && field < 4; ++i) {
    if (data[i] == 0) {
      ++field;
    } else {
      texts[field] += static_cast<char>(data[i]);
    }
  }
  mon.textah = texts[0];
  mon.textah_KeyDown(kKeyEnter, 0);
  mon.textiyh = texts[1];
  mon.textiyh_KeyDown(kKeyEnter, 0);
  mon.Text30 = texts[2];
  mon.Text30_KeyDown(kKeyEnter);
  mon.Text17 = texts[3];
  mon.Text17_Change();
  FUZZ_CHECK(cpu->A >= 0 && cpu->A <= 255);
  FUZZ_CHECK(cpu->IY >= 0 && cpu->IY <= 65535);
  for (const std::string& row : mon.Picture2) FUZZ_CHECK(row.size() == 55);
  FUZZ_CHECK(mon.Picture2.empty() || mon.Picture2.size() == static_cast<size_t>(kHexMonRows));
  return 0;
}
