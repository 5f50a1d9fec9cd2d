// The wiring between the two windows: what the machine window asks of the
// monitor reaches the monitor's own handlers.
#include "program/emulator.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/recording_host.h"
#include "support/scratch_dir.h"

namespace primo {
namespace {

TEST(EmulatorTest, MachineWindowResetAndSnapshotLoadReachTheMonitor) {
  ScratchDir dir;
  std::ofstream("primo64a.rom", std::ios::binary).put(static_cast<char>(0x99));
  RecordingHost host;
  Emulator emu(host);
  emu.Start();
  Cpu& cpu = emu.cpu();

  // Load PSS first resets the machine as the monitor's Reset does.
  cpu.PC = 0x500;
  cpu.Mem[0] = 1;
  emu.machine().xpssload_Click();
  EXPECT_EQ(cpu.PC, 0);
  EXPECT_EQ(cpu.Mem[0], 0x99);

  // After a load the monitor's panel and hex view show the loaded state.
  cpu.PC = 0x2A;
  cpu.Mem[0] = 0x0A;
  emu.machine().xpsssave_Click();
  cpu.PC = 0;
  emu.machine().File1_Click("out.pss");
  EXPECT_EQ(emu.monitor().TextPC, "42");
  ASSERT_EQ(emu.monitor().Picture2.size(), 11u);
  EXPECT_EQ(emu.monitor().Picture2[0].substr(0, 10), "00000: 0A ");
}

}  // namespace
}  // namespace primo
