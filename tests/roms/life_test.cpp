// The Life sample loaded over the firmware as the runner loads it, and the
// snapshot the build saved from it. Generations are checked against a
// plain Life step on the 128 x 96 torus read back from the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "machine/primo64a.h"
#include "rom_fixture.h"

namespace primo::romtest {
namespace {

constexpr int kWidth = 128;
constexpr int kHeight = 96;
constexpr int kSpaceKey = 25;

using Field = std::vector<uint8_t>;  // kWidth * kHeight cells, 0 or 1

bool Pixel(const Cpu& cpu, int x, int y) { return (cpu.ReadMem(kScreen + y * 32 + x / 8) >> (7 - x % 8)) & 1; }

// Each cell is a 2 x 2 block; blocks that are not all on or all off count
// as faults.
Field ReadField(const Cpu& cpu) {
  Field field(kWidth * kHeight);
  int split = 0;
  for (int r = 0; r < kHeight; ++r) {
    for (int c = 0; c < kWidth; ++c) {
      const bool lit = Pixel(cpu, 2 * c, 2 * r);
      split += Pixel(cpu, 2 * c + 1, 2 * r) != lit || Pixel(cpu, 2 * c, 2 * r + 1) != lit ||
               Pixel(cpu, 2 * c + 1, 2 * r + 1) != lit;
      field[r * kWidth + c] = lit;
    }
  }
  EXPECT_EQ(split, 0) << "cells not drawn as 2 x 2 blocks";
  return field;
}

Field NextGeneration(const Field& field) {
  Field next(field.size());
  for (int r = 0; r < kHeight; ++r) {
    for (int c = 0; c < kWidth; ++c) {
      int neighbours = 0;
      for (int dr = -1; dr <= 1; ++dr)
        for (int dc = -1; dc <= 1; ++dc)
          if (dr != 0 || dc != 0)
            neighbours += field[((r + dr + kHeight) % kHeight) * kWidth + (c + dc + kWidth) % kWidth];
      const bool alive = field[r * kWidth + c] != 0;
      next[r * kWidth + c] = neighbours == 3 || (alive && neighbours == 2);
    }
  }
  return next;
}

int Population(const Field& field) { return std::accumulate(field.begin(), field.end(), 0); }

class LifeTest : public testing::Test {
 protected:
  void SetUp() override {
    symbols_ = ReadSymbols(kLifeSymbols);
    ASSERT_TRUE(symbols_.count("generation")) << "generation missing from " << kLifeSymbols;
    ASSERT_TRUE(LoadImage(kFirmwarePath, kRomImage, cpu.Mem).ok());
    const auto image = ReadFile(kLifePath);
    ASSERT_FALSE(image.empty()) << "no program image at " << kLifePath;
    std::copy(image.begin(), image.end(), cpu.Mem.begin());
  }

  int Generation() const { return Word(cpu, symbols_.at("generation")); }

  // Runs on until the generation counter reads `n`.
  void RunToGeneration(int n) {
    ASSERT_TRUE(StepUntil(cpu, [&] { return Generation() == n; })) << "generation " << n << " never came";
  }

  std::unique_ptr<Cpu> owner_ = std::make_unique<Cpu>();
  Cpu& cpu = *owner_;
  std::map<std::string, int> symbols_;
};

// The first frame goes on building the tables; from then on every frame
// draws rows of a new field or generation.
TEST_F(LifeTest, ScreenChangesEveryFrameWithoutReports) {
  cpu.RunFrame();
  auto before = Screen(cpu);
  for (int frame = 1; frame < 120; ++frame) {
    cpu.RunFrame();
    const auto now = Screen(cpu);
    EXPECT_NE(now, before) << "frame " << frame;
    before = now;
  }
  EXPECT_GT(Generation(), 3);
  EXPECT_EQ(cpu.Detached().missingReports, 0);
}

TEST_F(LifeTest, GenerationsFollowTheRulesOnATorus) {
  RunToGeneration(1);
  Field field = ReadField(cpu);
  EXPECT_GT(Population(field), 1000);
  for (int g = 2; g <= 4; ++g) {
    RunToGeneration(g);
    const Field expected = NextGeneration(field);
    field = ReadField(cpu);
    EXPECT_EQ(field, expected) << "generation " << g;
  }
  EXPECT_EQ(cpu.Detached().missingReports, 0);
}

// A fresh field restarts the count; the old field is not continued.
TEST_F(LifeTest, NmiAndSpaceStartANewField) {
  RunToGeneration(3);
  cpu.Nmi();
  RunToGeneration(0);
  RunToGeneration(1);
  const Field afterNmi = ReadField(cpu);
  RunToGeneration(3);
  cpu.PortIn[kSpaceKey] |= 1;
  RunToGeneration(0);
  cpu.PortIn[kSpaceKey] &= 0xFE;
  RunToGeneration(1);
  EXPECT_NE(ReadField(cpu), afterNmi);
  EXPECT_EQ(cpu.Detached().missingReports, 0);
}

// Loaded over the running firmware (as "Load Program" does) the image does
// not start by itself; the NMI button starts it.
TEST(LifeLoad, NmiStartsTheImageLoadedOverTheRunningFirmware) {
  auto owner = std::make_unique<Cpu>();
  Cpu& cpu = *owner;
  ASSERT_TRUE(LoadImage(kFirmwarePath, kRomImage, cpu.Mem).ok());
  for (int frame = 0; frame < 20; ++frame) cpu.RunFrame();
  const auto image = ReadFile(kLifePath);
  ASSERT_FALSE(image.empty()) << "no program image at " << kLifePath;
  std::copy(image.begin(), image.end(), cpu.Mem.begin());
  cpu.Nmi();
  EXPECT_TRUE(StepUntil(cpu, [&] { return cpu.PC == 0; }, 50)) << "the NMI did not go to the loader";
  const auto symbols = ReadSymbols(kLifeSymbols);
  ASSERT_TRUE(symbols.count("generation"));
  ASSERT_TRUE(StepUntil(cpu, [&] { return Word(cpu, symbols.at("generation")) == 2; })) << "Life never ran";
  EXPECT_EQ(cpu.Detached().missingReports, 0);
}

// The snapshot keeps memory from 4045h up only, so it resumes on top of the
// firmware: the program and both grids must all live up there.
TEST(LifeSnapshot, SampleResumesLife) {
  if (ReadFile(kSamplePssPath).empty()) GTEST_SKIP() << kSamplePssPath << " was not made (no --save-pss in the runner)";
  EXPECT_EQ(ReadFile(kSamplePssPath).size(), static_cast<size_t>(kPssFileSize));
  const auto symbols = ReadSymbols(kLifeSymbols);
  ASSERT_TRUE(symbols.count("generation"));
  auto owner = std::make_unique<Cpu>();
  Cpu& cpu = *owner;
  ASSERT_TRUE(LoadImage(kFirmwarePath, kRomImage, cpu.Mem).ok());
  const auto loaded = LoadSnapshot(cpu, kSamplePssPath);
  ASSERT_TRUE(loaded.ok) << loaded.error;
  const int generation = Word(cpu, symbols.at("generation"));
  EXPECT_GT(generation, 0);

  auto before = Screen(cpu);
  for (int frame = 0; frame < 40; ++frame) {
    cpu.RunFrame();
    const auto now = Screen(cpu);
    EXPECT_NE(now, before) << "frame " << frame;
    before = now;
  }
  EXPECT_GT(Word(cpu, symbols.at("generation")), generation);
  EXPECT_EQ(cpu.Detached().missingReports, 0);
}

}  // namespace
}  // namespace primo::romtest
