// The program started where none of its files are: the firmware, a program
// and a snapshot come from the data directory, and the working directory's
// own file still wins.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/data_dir.h"
#include "platform/recording_host.h"
#include "program/emulator.h"
#include "support/scratch_dir.h"

namespace primo {
namespace {

namespace fs = std::filesystem;

void Write(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

TEST(DataFilesTest, FirmwareProgramsAndSnapshotsComeFromTheDataDirectory) {
  ScratchDir work;
  const fs::path data = work.path() / "installed";
  fs::create_directory(data);
  setenv(kDataDirVariable, data.c_str(), 1);
  Write(data / "primo64a.rom", {0xC3, 0x00, 0x00});
  Write(data / "prog.obj", {0x3E, 0x42});
  {
    Cpu saved;
    saved.PC = 0x1234;
    ASSERT_TRUE(SaveSnapshot(saved, (data / "game.pss").string()).ok);
  }

  RecordingHost host;
  Emulator emu(host);
  emu.Start();
  EXPECT_TRUE(host.boxes.empty());
  EXPECT_EQ(emu.cpu().Mem[0], 0xC3);

  emu.monitor().File1_Click("prog.obj");
  EXPECT_EQ(emu.cpu().Mem[1], 0x42);
  emu.machine().File1_Click("game.pss");
  EXPECT_EQ(emu.cpu().PC, 0x1234);
  EXPECT_TRUE(host.boxes.empty());

  // A file of the same name in the working directory is the one opened.
  Write("prog.obj", {0x3E, 0x17});
  emu.monitor().File1_Click("prog.obj");
  EXPECT_EQ(emu.cpu().Mem[1], 0x17);
  unsetenv(kDataDirVariable);
}

}  // namespace
}  // namespace primo
