// Whatever is typed into the monitor's entry boxes, nothing reads outside
// memory and no register leaves its range (the sanitizer build checks the
// first). Random texts built from the characters the parsers care about.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

#include "monitor/z80mon.h"
#include "platform/recording_host.h"
#include "support/scratch_dir.h"

namespace primo {
namespace {

TEST(MonitorEntries, RandomTextsAreRefusedOrReadInRange) {
  ScratchDir dir;
  auto cpu = std::make_unique<Cpu>();
  RecordingHost host;
  host.files = std::vector<std::string>{};
  Z80mon mon(*cpu, host);
  mon.Form_Load();  // no ROM here: reported, memory stays zeroed

  constexpr std::string_view kAlphabet = "0123456789abcdefABCDEFgG&hH -+.\t\n\r*xX";
  std::mt19937 random(7);
  const auto text = [&] {
    std::string s(random() % 24, ' ');
    for (char& c : s) c = kAlphabet[random() % kAlphabet.size()];
    return s;
  };
  for (int n = 0; n < 5000; ++n) {
    mon.textah = text();
    mon.textah_KeyDown(kKeyEnter, 0);
    mon.textiyh = text();
    mon.textiyh_KeyDown(kKeyEnter, 0);
    mon.Text30 = text();
    mon.Text30_KeyDown(kKeyEnter);
    mon.Text17 = text();
    mon.Text17_Change();
    ASSERT_TRUE(cpu->A >= 0 && cpu->A <= 255) << "A = " << cpu->A << " after \"" << mon.textah << "\"";
    ASSERT_TRUE(cpu->IY >= 0 && cpu->IY <= 65535) << "IY = " << cpu->IY << " after \"" << mon.textiyh << "\"";
    for (const std::string& row : mon.Picture2) ASSERT_EQ(row.size(), 55u) << "start \"" << mon.Text30 << "\"";
  }
}

}  // namespace
}  // namespace primo
