/*
 * Pins down the snapshot file written by SaveSnapshot and read by LoadSnapshot, and the window
 * handlers built on them. Each saved file here is 49702 bytes: a 4-byte header, register bytes
 * from offset 4, 16-bit registers stored low byte first, memory 0x4045 to 0xFFFF at offsets 107 to
 * 49189, and zeros after that. Loading needs the first 49190 bytes and ignores the header and
 * anything beyond. It sets the state the format does not hold to fixed values, and on failure it
 * leaves the CPU untouched and returns an error naming the file. The handlers save by writing
 * aside and renaming, report failures in a message box, and order the reload, refresh and redraw.
 * File names are relative, and the directory counts expect the current directory to hold only what
 * each test writes.
 */
#include <fstream>
#include <iterator>

#include "machine_fixture.h"

namespace primo {
namespace {

// A missing or unreadable file gives an empty vector, which the size checks then catch.
std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces any existing file with exactly these bytes.
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class SnapshotTest : public MachineTest {
 protected:
  ScratchDir scratch;

  // Distinct values everywhere the format holds something.
  void FillDistinct(Cpu& c) {
    c.A = 0x11;  c.B = 0x12;  c.C = 0x13;  c.D = 0x14;  c.E = 0x15;  c.H = 0x16;  c.L = 0x17;
    c.AltA = 0x21; c.AltB = 0x22; c.AltC = 0x23; c.AltD = 0x24; c.AltE = 0x25; c.AltH = 0x26; c.AltL = 0x27;
    c.PC = 0x1234; c.SP = 0x5678; c.IX = 0x9ABC; c.IY = 0xDEF0;
    c.FlagS = 1; c.FlagZ = 0; c.Flag5 = 1; c.FlagH = 0; c.Flag3 = 1; c.FlagPV = 1; c.FlagN = 0; c.FlagC = 1;
    c.AltFlagS = 0; c.AltFlagZ = 1; c.AltFlag5 = 0; c.AltFlagH = 1; c.AltFlag3 = 0; c.AltFlagPV = 0;
    c.AltFlagN = 1; c.AltFlagC = 0;
    for (int a = 0; a < kMemSize; ++a) c.Mem[a] = static_cast<uint8_t>(a * 7 + (a >> 8));
  }
};

TEST_F(SnapshotTest, LayoutAfterReset) {
  ASSERT_TRUE(SaveSnapshot(cpu, "out.pss").ok);
  const auto f = ReadFile("out.pss");
  // 49702 is 107 header and register bytes, plus 49083 memory bytes (0x4045 to 0xFFFF), plus 512
  // zero bytes.
  ASSERT_EQ(f.size(), 49702u);
  EXPECT_EQ(f[0], 0x50);
  EXPECT_EQ(f[1], 0x53);
  EXPECT_EQ(f[2], 0x30);
  EXPECT_EQ(f[3], 0x31);
  // After a reset, every 8-bit register and both flag bytes read 0xFF; PC is 0, while SP, IX and
  // IY are 0xFFFF.
  for (int o = 4; o <= 17; ++o) EXPECT_EQ(f[o], 0xFF) << o;  // registers, and the flags at 10
  EXPECT_EQ(f[35], 0xFF);
  EXPECT_EQ(f[36], 0xFF);
  EXPECT_EQ(f[20], 0x00);
  EXPECT_EQ(f[21], 0x00);
  for (int o : {22, 23, 26, 27, 28, 29}) EXPECT_EQ(f[o], 0xFF) << o;
  // The gaps between the register fields hold zeros.
  for (int o : {18, 19, 24, 25, 30, 31, 32, 33, 34}) EXPECT_EQ(f[o], 0) << o;
  for (int o = 37; o < 107; ++o) EXPECT_EQ(f[o], 0) << o;
  for (int o = 49190; o < 49702; ++o) EXPECT_EQ(f[o], 0) << o;
}

TEST_F(SnapshotTest, RegisterOffsets) {
  FillDistinct(cpu);
  ASSERT_TRUE(SaveSnapshot(cpu, "out.pss").ok);
  const auto f = ReadFile("out.pss");
  ASSERT_EQ(f.size(), 49702u);
  const std::vector<uint8_t> regs(f.begin() + 4, f.begin() + 18);
  // Each set is stored in the order C, B, E, D, L, H, with the main flags at 10 and A at 11, and
  // the alternate flags and A at 35 and 36. S is stored in bit 0 and C in bit 7, so S=1 Z=0 5=1
  // H=0 3=1 PV=1 N=0 C=1 gives 0xB5.
  EXPECT_EQ(regs, (std::vector<uint8_t>{0x13, 0x12, 0x15, 0x14, 0x17, 0x16, 0xB5, 0x11, 0x23, 0x22, 0x25, 0x24,
                                        0x27, 0x26}));
  EXPECT_EQ(f[35], 0x4A);
  EXPECT_EQ(f[36], 0x21);
  // PC then SP, and after a two-byte gap IX then IY, each low byte first.
  EXPECT_EQ(std::vector<uint8_t>(f.begin() + 20, f.begin() + 24), (std::vector<uint8_t>{0x34, 0x12, 0x78, 0x56}));
  EXPECT_EQ(std::vector<uint8_t>(f.begin() + 26, f.begin() + 30), (std::vector<uint8_t>{0xBC, 0x9A, 0xF0, 0xDE}));
  // Memory starts with 0x4045 at offset 107 and ends with 0xFFFF at 49189; addresses below 0x4045
  // are not saved.
  EXPECT_EQ(f[107], cpu.Mem[0x4045]);
  EXPECT_EQ(f[49189], cpu.Mem[0xFFFF]);
  EXPECT_EQ(f[49190], 0);
}

TEST_F(SnapshotTest, FlagsAreStoredSFirst) {
  uint8_t CpuState::*const flags[] = {&CpuState::FlagS, &CpuState::FlagZ, &CpuState::Flag5, &CpuState::FlagH,
                                      &CpuState::Flag3, &CpuState::FlagPV, &CpuState::FlagN, &CpuState::FlagC};
  uint8_t CpuState::*const alt[] = {&CpuState::AltFlagS, &CpuState::AltFlagZ, &CpuState::AltFlag5,
                                    &CpuState::AltFlagH, &CpuState::AltFlag3, &CpuState::AltFlagPV,
                                    &CpuState::AltFlagN, &CpuState::AltFlagC};
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    for (int j = 0; j < 8; ++j) {
      // Exactly one main flag is set, stored as bit i, and one alternate flag, the mirror bit 7 -
      // i, so each flag's position and its round trip are checked on their own.
      cpu.*flags[j] = j == i;
      cpu.*alt[j] = j == 7 - i;
    }
    ASSERT_TRUE(SaveSnapshot(cpu, "out.pss").ok);
    const auto f = ReadFile("out.pss");
    ASSERT_EQ(f.size(), 49702u);
    EXPECT_EQ(f[10], 1 << i);
    EXPECT_EQ(f[35], 0x80 >> i);
    auto loaded = std::make_unique<Cpu>();
    ASSERT_TRUE(LoadSnapshot(*loaded, "out.pss").ok);
    for (int j = 0; j < 8; ++j) {
      EXPECT_EQ((*loaded).*flags[j], j == i) << j;
      EXPECT_EQ((*loaded).*alt[j], j == 7 - i) << j;
    }
  }
}

TEST_F(SnapshotTest, WideRegisterValuesAreStoredAsTheirLowBits) {
  // Only the low 16 bits of PC, SP and IX and the low 8 bits of A are written: 0x12345 gives 45
  // 23, -1 gives FF FF, 65536 gives 00 00, and 300 gives 44.
  cpu.PC = 0x12345;
  cpu.SP = -1;
  cpu.IX = 65536;
  cpu.A = 300;
  ASSERT_TRUE(SaveSnapshot(cpu, "out.pss").ok);
  const auto f = ReadFile("out.pss");
  ASSERT_EQ(f.size(), 49702u);
  EXPECT_EQ(f[20], 0x45);
  EXPECT_EQ(f[21], 0x23);
  EXPECT_EQ(f[22], 0xFF);
  EXPECT_EQ(f[23], 0xFF);
  EXPECT_EQ(f[26], 0x00);
  EXPECT_EQ(f[27], 0x00);
  EXPECT_EQ(f[11], 300 - 256);
}

TEST_F(SnapshotTest, SaveThenLoadRestoresWhatTheFormatHolds) {
  FillDistinct(cpu);
  cpu.I = 0x44;
  cpu.R = 0x55;
  ASSERT_TRUE(SaveSnapshot(cpu, "x.pss").ok);

  auto loaded = std::make_unique<Cpu>();
  // The target starts with state the file does not hold, to show that loading replaces it with
  // fixed values rather than keeping it.
  loaded->IM = 2;
  loaded->TStates = 900;
  loaded->InstrCount = 77;
  loaded->Mem[65536] = 9;
  loaded->Mem[0x4044] = 3;
  ASSERT_TRUE(LoadSnapshot(*loaded, "x.pss").ok);
  const Cpu& l = *loaded;

  const auto regs = [](const Cpu& c) {
    return std::vector<int32_t>{c.A, c.B, c.C, c.D, c.E, c.H, c.L, c.AltA, c.AltB, c.AltC, c.AltD, c.AltE,
                                c.AltH, c.AltL, c.PC, c.SP, c.IX, c.IY};
  };
  const auto flagBits = [](const Cpu& c) {
    return std::vector<int>{c.FlagS,    c.FlagZ,    c.Flag5,    c.FlagH,    c.Flag3,     c.FlagPV,
                            c.FlagN,    c.FlagC,    c.AltFlagS, c.AltFlagZ, c.AltFlag5,  c.AltFlagH,
                            c.AltFlag3, c.AltFlagPV, c.AltFlagN, c.AltFlagC};
  };
  EXPECT_EQ(regs(l), regs(cpu));
  EXPECT_EQ(flagBits(l), flagBits(cpu));
  EXPECT_EQ(l.InstrAddr, 0x1234);
  EXPECT_EQ(l.I, 0);
  EXPECT_EQ(l.R, 0);
  EXPECT_EQ(l.IM, 1);
  EXPECT_EQ(l.IFF1, 1);
  EXPECT_EQ(l.IFF2, 1);
  EXPECT_EQ(l.TStates, 0);
  EXPECT_EQ(l.InstrCount, 0);
  EXPECT_TRUE(std::equal(l.Mem.begin() + 0x4045, l.Mem.begin() + 0x10000, cpu.Mem.begin() + 0x4045));
  EXPECT_EQ(l.Mem[0x4044], 3);  // below the image: not touched
  EXPECT_EQ(l.Mem[65536], 9);   // above the address space: not touched
}

TEST_F(SnapshotTest, MagicIsNotCheckedAndExtraBytesAreIgnored) {
  // A 60000-byte file with a wrong first byte still loads; only the offsets and the length matter.
  std::vector<uint8_t> bytes(60000, 0);
  bytes[0] = 'X';
  bytes[11] = 0x42;
  bytes[107] = 0x99;
  WriteFile("odd.pss", bytes);
  ASSERT_TRUE(LoadSnapshot(cpu, "odd.pss").ok);
  EXPECT_EQ(cpu.A, 0x42);
  EXPECT_EQ(cpu.Mem[0x4045], 0x99);
}

TEST_F(SnapshotTest, AFileOfExactlyTheDataLengthLoads) {
  // 49190 bytes, the last memory byte's offset plus one, is the smallest size accepted; one byte
  // less is rejected below.
  std::vector<uint8_t> bytes(49190, 0);
  bytes[49189] = 0x5A;
  WriteFile("short.pss", bytes);
  ASSERT_TRUE(LoadSnapshot(cpu, "short.pss").ok);
  EXPECT_EQ(cpu.Mem[0xFFFF], 0x5A);
}

TEST_F(SnapshotTest, BadFilesLeaveTheCpuAsItWas) {
  WriteFile("short.pss", std::vector<uint8_t>(49189, 0x77));
  WriteFile("empty.pss", {});
  std::filesystem::create_directory("dir.pss");
  struct Case {
    const char* name;
    const char* mention;
  };
  const Case cases[] = {
      {"short.pss", "49189"}, {"empty.pss", " 0 bytes"}, {"missing.pss", "missing.pss"}, {"dir.pss", "dir.pss"}};
  cpu.Mem[0x4045] = 1;
  cpu.A = 5;
  cpu.PC = 0x100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SnapshotResult r = LoadSnapshot(cpu, c.name);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find(c.name), std::string::npos) << r.error;
    EXPECT_NE(r.error.find(c.mention), std::string::npos) << r.error;
    EXPECT_EQ(cpu.Mem[0x4045], 1);
    EXPECT_EQ(cpu.A, 5);
    EXPECT_EQ(cpu.PC, 0x100);
    // IM keeps its value from before the load, so the failed load reset no state.
    EXPECT_EQ(cpu.IM, 0);
  }
}

TEST_F(SnapshotTest, SaveReplacesALongerFileWhole) {
  // xpsssave_Click writes out.pss, and the longer old file must be replaced whole, so none of its
  // 0xEE bytes survive, even past the new end.
  WriteFile("out.pss", std::vector<uint8_t>(60000, 0xEE));
  machine.xpsssave_Click();
  EXPECT_TRUE(host.boxes.empty());
  const auto f = ReadFile("out.pss");
  ASSERT_EQ(f.size(), 49702u);
  EXPECT_EQ(f[18], 0);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), {}), 1) << "no temporary file is left";
}

TEST_F(SnapshotTest, ReadOnlyTargetIsReportedAndKept) {
  WriteFile("out.pss", {1, 2, 3});
  // With the target read-only, the save is refused and the old bytes stay.
  std::filesystem::permissions("out.pss", std::filesystem::perms::owner_read);
  machine.xpsssave_Click();
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].text, "Cannot save the snapshot \"out.pss\": it is read-only");
  EXPECT_EQ(ReadFile("out.pss"), (std::vector<uint8_t>{1, 2, 3}));
}

TEST_F(SnapshotTest, FailedRenameReportsAndCleansUp) {
  // A non-empty directory at the target makes the final rename fail; the directory survives and
  // the file written aside is removed.
  std::filesystem::create_directories("out.pss/inside");  // cannot be replaced by a file
  machine.xpsssave_Click();
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_NE(host.boxes[0].text.find("out.pss"), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_directory("out.pss/inside"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), {}), 1) << "no temporary file is left";
}

TEST_F(SnapshotTest, ChoosingAFileLoadsRefreshesAndRedraws) {
  FillDistinct(cpu);
  ASSERT_TRUE(SaveSnapshot(cpu, "game.pss").ok);
  cpu.CpuReset();

  std::vector<std::string> order;
  // The callbacks record whether a frame has been counted when each one runs: the monitor refresh
  // comes before any ReDraw, and DoEvents after exactly one.
  monitor.onRefresh = [&] { order.push_back("refresh, frames " + std::to_string(machine.fpsCount.value_or(-1))); };
  host.onDoEvents = [&] { order.push_back("events, frames " + std::to_string(machine.fpsCount.value_or(-1))); };
  machine.Frame1Visible = true;
  machine.File1_Click("game.pss");

  EXPECT_FALSE(machine.Frame1Visible);
  EXPECT_EQ(cpu.PC, 0x1234);
  EXPECT_EQ(order, (std::vector<std::string>{"refresh, frames -1", "events, frames 1"}));
  // That single ReDraw drew the picture once.
  EXPECT_EQ(machine.PictureVersion, 1u);
  EXPECT_TRUE(host.boxes.empty());
}

TEST_F(SnapshotTest, ChoosingABadFileReportsIt) {
  // A 100-byte file fails the size check; the chooser still closes, the error gives the name and
  // the size, and nothing is refreshed or drawn.
  WriteFile("bad.pss", std::vector<uint8_t>(100, 0));
  machine.Frame1Visible = true;
  machine.File1_Click("bad.pss");
  EXPECT_FALSE(machine.Frame1Visible);
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_NE(host.boxes[0].text.find("bad.pss"), std::string::npos);
  EXPECT_NE(host.boxes[0].text.find("100"), std::string::npos);
  EXPECT_EQ(monitor.refreshes, 0);
  EXPECT_FALSE(machine.fpsCount.has_value());
  EXPECT_EQ(cpu.IM, 0);
}

// "Open Snapshot..." and a file given to the program: a bad file is reported
// before the reset, so the machine stays as it was; a good one resets, loads
// and saves back under another name unchanged.
TEST_F(SnapshotTest, OpenSnapshotChecksTheFileBeforeTheReset) {
  WriteFile("short.pss", std::vector<uint8_t>(100, 0));
  // A bad file, whether short or missing, gets its message before any reset.
  for (const std::string bad : {"short.pss", "missing.pss"}) {
    SCOPED_TRACE(bad);
    host.boxes.clear();
    machine.OpenSnapshot(bad);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_NE(host.boxes[0].text.find(bad), std::string::npos);
    EXPECT_EQ(monitor.resets, 0);
    EXPECT_EQ(monitor.refreshes, 0);
  }

  FillDistinct(cpu);
  ASSERT_TRUE(SaveSnapshot(cpu, "game.pss").ok);
  cpu.CpuReset();
  host.boxes.clear();
  machine.OpenSnapshot("game.pss");
  EXPECT_TRUE(host.boxes.empty());
  EXPECT_EQ(monitor.resets, 1);
  EXPECT_EQ(monitor.refreshes, 1);
  EXPECT_EQ(cpu.PC, 0x1234);
  // Saving straight after the load gives a byte-identical file, so everything the format holds
  // survives a round trip through the machine.
  machine.SaveSnapshotAs("copy.pss");
  EXPECT_EQ(ReadFile("copy.pss"), ReadFile("game.pss"));
  // A path into a missing directory is reported with that path.
  machine.SaveSnapshotAs("no/such/dir/x.pss");
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_NE(host.boxes[0].text.find("no/such/dir/x.pss"), std::string::npos);
}

TEST_F(SnapshotTest, LoadPssListsTheSnapshotsOfTheCurrentDirectory) {
  // Only .pss names are listed, an upper-case extension included, and A.PSS comes before b.pss.
  WriteFile("b.pss", {});
  WriteFile("A.PSS", {});
  WriteFile("c.obj", {});
  machine.xpssload_Click();
  EXPECT_EQ(machine.File1, (std::vector<std::string>{"A.PSS", "b.pss"}));
}

}  // namespace
}  // namespace primo
