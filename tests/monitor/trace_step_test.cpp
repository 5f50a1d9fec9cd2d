// The traced instruction: the fast state line against the first writer's
// field-by-field formatting, counting and naming by group, and the writer's
// blocks.
#include "monitor/trace_step.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "monitor/mnemonics.h"
#include "trace_oracle.h"

namespace primo {
namespace {

// Registers, flags and counts in and out of range, and mnemonics shorter and
// longer than their column (one with a character of three bytes).
TEST(TraceLineTest, SameBytesAsTheFieldByFieldLine) {
  std::mt19937 random(12345);
  const auto pick = [&](std::initializer_list<int32_t> choices) {
    return *(choices.begin() + random() % choices.size());
  };
  const auto reg = [&](int32_t max) {
    switch (random() % 4) {
      case 0: return static_cast<int32_t>(random() % (max + 1));
      case 1: return pick({0, max, max + 1, -1, INT32_MIN, INT32_MAX, 0x1FFFF});
      case 2: return static_cast<int32_t>(random());
      default: return static_cast<int32_t>(random() % (max + 1));
    }
  };
  const std::vector<std::string> mnemonics = {"",         "NOP",      "LD SP,nn",         "EX AF,AF\u2019",
                                              "BIT 0,(IX+d)", "LD B,RLC (IY+d)*", "IN F,(C)* / IN (C)*", "Unknown!",
                                              "123456789012345", "1234567890123456"};
  for (int i = 0; i < 20000; ++i) {
    CpuState s;
    for (int32_t CpuState::*r : {&CpuState::A, &CpuState::B, &CpuState::C, &CpuState::D, &CpuState::E,
                                 &CpuState::H, &CpuState::L, &CpuState::AltA, &CpuState::AltB, &CpuState::AltC,
                                 &CpuState::AltD, &CpuState::AltE, &CpuState::AltH, &CpuState::AltL})
      s.*r = reg(255);
    for (int32_t CpuState::*r : {&CpuState::IX, &CpuState::IY, &CpuState::SP, &CpuState::InstrAddr})
      s.*r = reg(65535);
    for (uint8_t CpuState::*f :
         {&CpuState::FlagS, &CpuState::FlagZ, &CpuState::Flag5, &CpuState::FlagH, &CpuState::Flag3,
          &CpuState::FlagPV, &CpuState::FlagN, &CpuState::FlagC, &CpuState::AltFlagS, &CpuState::AltFlagZ,
          &CpuState::AltFlag5, &CpuState::AltFlagH, &CpuState::AltFlag3, &CpuState::AltFlagPV, &CpuState::AltFlagN,
          &CpuState::AltFlagC})
      s.*f = static_cast<uint8_t>(random() % 3 == 0 ? random() : random() % 2);
    s.InstrCount = pick({1, 9999999, 10000000, 123456789, INT32_MAX, -5, static_cast<int32_t>(random() % 100000)});
    const std::string& m = mnemonics[random() % mnemonics.size()];
    const std::string line = StateLine(s, m);
    ASSERT_EQ(line, oracle::TraceLine(s, m)) << "case " << i;
  }
}

// Every prefix group in a loop:
//   0000 LD SP,8000h      31 00 80
//   0003 LD IX,9000h      DD 21 00 90
//   0007 LD IY,9100h      FD 21 00 91
//   000B INC A            3C
//   000C RLC B            CB 00
//   000E LD (IX+1),A      DD 77 01
//   0011 SET 1,(IY+2)     FD CB 02 CE
//   0015 RES 1,(IX+3)     DD CB 03 8E
//   0019 NEG              ED 44
//   001B EX AF,AF'        08
//   001C JR 000Bh         18 ED
std::unique_ptr<Cpu> LoopCpu() {
  auto cpu = std::make_unique<Cpu>();
  const uint8_t bytes[] = {0x31, 0x00, 0x80, 0xDD, 0x21, 0x00, 0x90, 0xFD, 0x21, 0x00, 0x91, 0x3C, 0xCB, 0x00, 0xDD,
                           0x77, 0x01, 0xFD, 0xCB, 0x02, 0xCE, 0xDD, 0xCB, 0x03, 0x8E, 0xED, 0x44, 0x08, 0x18, 0xED};
  std::copy(std::begin(bytes), std::end(bytes), cpu->Mem.begin());
  return cpu;
}

TEST(TraceStepTest, CountsAndNamesEachInstructionByItsGroup) {
  auto cpu = LoopCpu();
  TraceStep step(EmbeddedMnemonicList());
  const std::vector<std::string> expected = {
      "LD SP,nn",         "LD IX,nn",         "LD IY,nn", "INC A", "RLC B",         "LD (IX+d),A",
      "SET 1,(IY+d)",     "RES 1,(IX+d)",     "NEG",      "EX AF,AF\u2019", "JR (PC+e)", "INC A"};
  for (size_t i = 0; i < expected.size(); ++i) {
    cpu->Step();
    const TraceStep::Name& name = step.Count(*cpu);
    EXPECT_EQ(cpu->InstrCount, static_cast<int32_t>(i + 1));
    EXPECT_EQ(name.text, expected[i]) << i;
    EXPECT_EQ(std::string(name.field.data(), name.field.size()), StateLine(*cpu, name.text).substr(13, 15)) << i;
  }
  cpu->InstrCount = INT32_MAX;
  cpu->Step();
  step.Count(*cpu);
  EXPECT_EQ(cpu->InstrCount, INT32_MAX) << "the count stops at its largest value";
}

TEST(TraceStepTest, AnotherListRenamesAndTheSameListKeepsTheNames) {
  auto cpu = LoopCpu();
  TraceStep step(EmbeddedMnemonicList());
  cpu->Step();
  EXPECT_EQ(step.Count(*cpu).text, "LD SP,nn");
  step.UseList(">CB          CB\r\n>31         LOAD STACK\r\n>end of file");
  EXPECT_EQ(step.Count(*cpu).text, "LOAD STACK");
  step.UseList(">CB          CB\r\n>end of file");
  EXPECT_EQ(step.Count(*cpu).text, "Unknown!");
}

TEST(TraceWriterTest, LinesEndInCrLfAcrossBlocks) {
  auto cpu = LoopCpu();
  TraceStep step(EmbeddedMnemonicList());
  std::ostringstream out;
  std::string expected;
  {
    TraceWriter writer(out);
    // More than one block of 1 MiB.
    for (int i = 0; i < 12000; ++i) {
      cpu->Step();
      const TraceStep::Name& name = step.Count(*cpu);
      writer.Add(*cpu, name);
      expected += oracle::TraceLine(*cpu, name.text) + "\r\n";
    }
    EXPECT_TRUE(writer.Flush());
  }
  EXPECT_EQ(out.str().size(), 12000u * 107);
  EXPECT_TRUE(out.str() == expected);

  std::ostream broken(nullptr);
  TraceWriter writer(broken);
  writer.Add(*cpu, step.Count(*cpu));
  EXPECT_FALSE(writer.Flush());
}

}  // namespace
}  // namespace primo
