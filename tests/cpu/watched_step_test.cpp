// The recording step: the same instruction as Step(), bit for bit, with its
// data reads and writes recorded in order and nothing else (no fetches).
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <random>
#include <vector>

#include "cpu/cpu.h"

namespace primo {
namespace {

// On random memory (every group, reports, OUTs, frame ends) a recording core
// keeps pace with a plain one, and replaying its record in order on a copy
// of memory finds every read's byte there and rebuilds every write.
TEST(WatchedStepTest, MatchesStepAndRecordsEveryAccessInOrder) {
  for (unsigned seed : {11u, 12u, 13u}) {
    SCOPED_TRACE(seed);
    auto plain = std::make_unique<Cpu>();
    auto watched = std::make_unique<Cpu>();
    std::mt19937 random(seed);
    for (auto& byte : plain->Mem) byte = static_cast<uint8_t>(random());
    for (auto& latch : plain->PortIn) latch = static_cast<uint8_t>(random());
    watched->Mem = plain->Mem;
    watched->PortIn = plain->PortIn;
    auto replay = std::make_unique<std::array<uint8_t, kMemSize>>(plain->Mem);
    int frames = 0;
    for (long step = 0; step < 40000; ++step) {
      if (step % 256 == 0) {  // somewhere new, with registers as the monitor could set them
        const int32_t pc = static_cast<int32_t>(random() % kMemSize);
        const int32_t sp = static_cast<int32_t>(random() % 65536);
        const int32_t ix = static_cast<int32_t>(random() % 65536);
        const int32_t h = static_cast<int32_t>(random() % 256);
        for (Cpu* c : {plain.get(), watched.get()}) {
          c->PC = pc;
          c->SP = sp;
          c->IX = ix;
          c->IY = 65535 - ix;
          c->H = h;
        }
      }
      const int32_t at = watched->PC;
      const bool plainFrame = plain->Step();
      ASSERT_EQ(watched->StepWatched(), plainFrame) << "step " << step;
      frames += plainFrame;
      ASSERT_TRUE(static_cast<const CpuState&>(*watched) == static_cast<const CpuState&>(*plain)) << "step " << step;
      ASSERT_EQ(watched->StepAddress(), at);
      for (const DataAccess& a : watched->StepAccesses()) {
        ASSERT_TRUE(a.address >= 0 && a.address < kMemSize);
        if (a.write) {
          (*replay)[a.address] = static_cast<uint8_t>(a.value);
        } else {
          ASSERT_EQ((*replay)[a.address], a.value) << "read at " << a.address << ", step " << step;
        }
      }
      if (step % 16 == 0) {
        ASSERT_TRUE(*replay == watched->Mem) << "an unrecorded write before step " << step;
      }
    }
    EXPECT_TRUE(watched->Mem == plain->Mem);
    EXPECT_EQ(watched->SpeakerCount, plain->SpeakerCount);
    EXPECT_EQ(watched->Detached().missingReports, plain->Detached().missingReports);
    EXPECT_EQ(watched->Detached().frameEnds, plain->Detached().frameEnds);
    EXPECT_GT(frames, 0);
  }
}

// The exact record of instructions of each group: data only, in the order
// made, addresses reduced to 17 bits, operands and opcodes never.
TEST(WatchedStepTest, RecordsTheDataAccessesOfEachGroup) {
  struct Case {
    const char* instruction;
    std::initializer_list<int> bytes;
    std::vector<DataAccess> accesses;
  };
  // HL = 8000h (holds 3Ch), DE = 9000h, BC = 2, SP = A000h (holds 34h 12h),
  // IX = B000h, IY = C000h; A = 5Ah.
  const Case cases[] = {
      {"NOP", {0x00}, {}},
      {"LD A,(nn)", {0x3A, 0x01, 0x80}, {{0x8001, 0x00, false}}},
      {"LD (nn),HL at the top", {0x22, 0xFF, 0xFF}, {{0xFFFF, 0x00, true}, {0x10000, 0x80, true}}},
      {"INC (HL)", {0x34}, {{0x8000, 0x3C, false}, {0x8000, 0x3D, true}}},
      {"PUSH BC", {0xC5}, {{0x9FFF, 0x00, true}, {0x9FFE, 0x02, true}}},
      {"POP DE", {0xD1}, {{0xA000, 0x34, false}, {0xA001, 0x12, false}}},
      {"CALL nn", {0xCD, 0x00, 0x50}, {{0x9FFF, 0x40, true}, {0x9FFE, 0x03, true}}},
      {"EX (SP),HL", {0xE3}, {{0xA000, 0x34, false}, {0xA001, 0x12, false}, {0xA000, 0x00, true}, {0xA001, 0x80, true}}},
      {"RLC (HL)", {0xCB, 0x06}, {{0x8000, 0x3C, false}, {0x8000, 0x78, true}}},
      {"BIT 0,(HL)", {0xCB, 0x46}, {{0x8000, 0x3C, false}}},
      {"LDIR", {0xED, 0xB0}, {{0x8000, 0x3C, false}, {0x9000, 0x3C, true}}},
      {"LD (nn),BC", {0xED, 0x43, 0x10, 0x80}, {{0x8010, 0x02, true}, {0x8011, 0x00, true}}},
      {"RRD", {0xED, 0x67}, {{0x8000, 0x3C, false}, {0x8000, 0xA3, true}}},
      {"LD (IX+5),A", {0xDD, 0x77, 0x05}, {{0xB005, 0x5A, true}}},
      {"LD (IY-1),n", {0xFD, 0x36, 0xFF, 0x77}, {{0xBFFF, 0x77, true}}},
      {"EX (SP),IX", {0xDD, 0xE3}, {{0xA000, 0x34, false}, {0xA001, 0x12, false}, {0xA000, 0x00, true}, {0xA001, 0xB0, true}}},
      {"SET 7,(IX+2)", {0xDD, 0xCB, 0x02, 0xFE}, {{0xB002, 0x00, false}, {0xB002, 0x80, true}}},
      {"RES 0,(IY+0)", {0xFD, 0xCB, 0x00, 0x86}, {{0xC000, 0x00, false}, {0xC000, 0x00, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.instruction);
    auto cpu = std::make_unique<Cpu>();
    int32_t address = 0x4000;
    for (int byte : c.bytes) cpu->Mem[address++] = static_cast<uint8_t>(byte);
    cpu->PC = 0x4000;
    cpu->H = 0x80, cpu->L = 0x00, cpu->D = 0x90, cpu->E = 0x00, cpu->B = 0x00, cpu->C = 0x02;
    cpu->SP = 0xA000, cpu->IX = 0xB000, cpu->IY = 0xC000, cpu->A = 0x5A;
    cpu->Mem[0x8000] = 0x3C;
    cpu->Mem[0xA000] = 0x34;
    cpu->Mem[0xA001] = 0x12;
    cpu->StepWatched();
    EXPECT_EQ(cpu->StepAddress(), 0x4000);
    ASSERT_EQ(cpu->StepAccesses().size(), c.accesses.size());
    for (size_t n = 0; n < c.accesses.size(); ++n) {
      SCOPED_TRACE(n);
      EXPECT_EQ(cpu->StepAccesses()[n].address, c.accesses[n].address);
      EXPECT_EQ(cpu->StepAccesses()[n].value, c.accesses[n].value);
      EXPECT_EQ(cpu->StepAccesses()[n].write, c.accesses[n].write);
    }
  }
}

}  // namespace
}  // namespace primo
