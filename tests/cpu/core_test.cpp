// CPU state, memory and ports, the execution loop's frame and
// R bookkeeping, NMI entry and InstrAddr.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "cpu/cpu.h"
#include "support/scratch_dir.h"

namespace primo {
namespace {

namespace fs = std::filesystem;

// Hooks whose "Sound" check mark the test sets, recording what reaches them.
class TestHooks final : public CpuHooks {
 public:
  explicit TestHooks(Cpu& cpu) : cpu_(cpu) {}
  void MissingOP() override {
    ++missing;
    cpu_.PrefixClass = Prefix::None;
  }
  void FrameEnd() override {
    ++frames;
    tstatesAtFrameEnd = cpu_.TStates;
    prefixAtFrameEnd = cpu_.PrefixClass;
  }
  bool SoundChecked() override { return sound; }
  void ToggleBackground() override { ++toggles; }
  void Message(std::string_view text, std::string_view title) override {
    messages.push_back(std::string(title) + "|" + std::string(text));
  }

  bool sound = true;
  int missing = 0, frames = 0, toggles = 0;
  int32_t tstatesAtFrameEnd = -1;
  Prefix prefixAtFrameEnd = Prefix::None;
  std::vector<std::string> messages;

 private:
  Cpu& cpu_;
};

class CoreTest : public ::testing::Test {
 protected:
  std::unique_ptr<Cpu> cpu = std::make_unique<Cpu>();

  void Put(int32_t address, std::initializer_list<int> bytes) {
    for (int b : bytes) cpu->Mem[address++ & kMemMask] = static_cast<uint8_t>(b);
  }
};

// ---- power-on state ----

void ExpectPowerOn(const Cpu& c) {
  for (int32_t r : {c.A, c.B, c.C, c.D, c.E, c.H, c.L, c.AltA, c.AltB, c.AltC, c.AltD, c.AltE,
                    c.AltH, c.AltL}) {
    EXPECT_EQ(r, 255);
  }
  EXPECT_EQ(c.IX, 65535);
  EXPECT_EQ(c.IY, 65535);
  EXPECT_EQ(c.SP, 65535);
  EXPECT_EQ(c.PC, 0);
  EXPECT_EQ(c.I, 0);
  EXPECT_EQ(c.R, 0);
  EXPECT_EQ(c.IM, 0);
  EXPECT_EQ(c.IFF1, 0);
  EXPECT_EQ(c.IFF2, 0);
  for (uint8_t f : {c.FlagS, c.FlagZ, c.Flag5, c.FlagH, c.Flag3, c.FlagPV, c.FlagN, c.FlagC,
                    c.AltFlagS, c.AltFlagZ, c.AltFlag5, c.AltFlagH, c.AltFlag3, c.AltFlagPV,
                    c.AltFlagN, c.AltFlagC}) {
    EXPECT_EQ(f, 1);
  }
  EXPECT_EQ(c.Opcode, 0);
  EXPECT_EQ(c.PrefixClass, Prefix::None);
  EXPECT_EQ(c.TStates, 0);
  EXPECT_EQ(c.InstrAddr, 0);
  EXPECT_EQ(c.InstrCount, 0);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(c.BitMask[i], 1 << i);
  for (size_t i = 0; i < c.Mem.size(); ++i) {
    if (c.Mem[i] != 0) {
      ADD_FAILURE() << "Mem[" << i << "] = " << int(c.Mem[i]);
      break;
    }
  }
  for (uint8_t latch : c.PortIn) EXPECT_EQ(latch, 0);
}

TEST_F(CoreTest, PowerOnState) { ExpectPowerOn(*cpu); }

TEST_F(CoreTest, ResetRestoresThePowerOnStateAndClearsMemory) {
  cpu->A = cpu->B = cpu->AltL = 3;
  cpu->IX = cpu->SP = 7;
  cpu->PC = cpu->R = cpu->I = cpu->IM = cpu->IFF1 = cpu->IFF2 = 1;
  cpu->FlagZ = cpu->AltFlag3 = 0;
  cpu->Opcode = 0xCB;
  cpu->PrefixClass = Prefix::DDCB;
  cpu->TStates = 1234;
  cpu->InstrAddr = 99;
  cpu->InstrCount = 5;
  cpu->Mem[0] = cpu->Mem[65535] = cpu->Mem[131071] = 0x55;
  cpu->PortIn[0] = cpu->PortIn[254] = 1;
  cpu->CpuReset();
  ExpectPowerOn(*cpu);
}

// F as PUSH AF composes it: bits 5 and 3 always go out as 0.
TEST_F(CoreTest, PushAFAfterResetPushesD7) {
  Put(0, {0xF5});  // PUSH AF
  cpu->Step();
  EXPECT_EQ(cpu->Mem[65534], 0xFF);  // A
  EXPECT_EQ(cpu->Mem[65533], 0xD7);  // F
}

// ---- memory ----

TEST_F(CoreTest, RomAreaAcceptsWrites) {
  Put(0x100, {0x32, 0x00, 0x00});  // LD (0000h),A
  cpu->PC = 0x100;
  cpu->A = 0x42;
  cpu->Step();
  EXPECT_EQ(cpu->Mem[0], 0x42);
}

TEST_F(CoreTest, EveryIndexStaysInsideMem) {
  struct Case {
    int32_t address, index;
  };
  const Case cases[] = {
      {0, 0},          {65535, 65535},       {65536, 65536}, {131071, 131071},
      {131072, 0},     {131073, 1},          {-1, 131071},   {-128, 131072 - 128},
      {INT32_MAX, 131071}, {INT32_MIN, 0},
  };
  for (const auto& c : cases) {
    cpu->Mem.fill(0);
    cpu->WriteMem(c.address, 0xA5);
    EXPECT_EQ(cpu->Mem[c.index], 0xA5) << c.address;
    cpu->Mem[c.index] = 0x3C;
    EXPECT_EQ(cpu->ReadMem(c.address), 0x3C) << c.address;
  }
}

// A register value outside 0..255 (the register panel can store one) is
// written as its low byte.
TEST_F(CoreTest, WriteMemStoresTheLowByte) {
  cpu->WriteMem(10, 0x1FF);
  EXPECT_EQ(cpu->Mem[10], 0xFF);
  cpu->WriteMem(11, -1);
  EXPECT_EQ(cpu->Mem[11], 0xFF);
  EXPECT_EQ(cpu->ReadMem(10), 255);
}

TEST_F(CoreTest, WordAt65535UsesTheUpperArea) {
  Put(0x100, {0x22, 0xFF, 0xFF});  // LD (FFFFh),HL
  cpu->PC = 0x100;
  cpu->H = 0x12;
  cpu->L = 0x34;
  cpu->Mem[0] = 0x77;
  cpu->Step();
  EXPECT_EQ(cpu->Mem[65535], 0x34);
  EXPECT_EQ(cpu->Mem[65536], 0x12);
  EXPECT_EQ(cpu->Mem[0], 0x77);

  Put(0x200, {0x2A, 0xFF, 0xFF});  // LD HL,(FFFFh)
  cpu->PC = 0x200;
  cpu->Mem[65536] = 0xAB;
  cpu->H = cpu->L = 0;
  cpu->Step();
  EXPECT_EQ(cpu->L, 0x34);
  EXPECT_EQ(cpu->H, 0xAB);
}

TEST_F(CoreTest, OperandsOfAnInstructionAtTheTopComeFromTheUpperArea) {
  Put(65535, {0x3E, 0x99});  // LD A,n with n at 65536
  cpu->Mem[0] = 0x11;
  cpu->PC = 65535;
  cpu->Step();
  EXPECT_EQ(cpu->A, 0x99);
  EXPECT_EQ(cpu->PC, 65537);
}

// ---- the 17-bit PC ----

TEST_F(CoreTest, PCIsReducedTo17BitsAfterEachInstruction) {
  struct Case {
    int32_t pc;
    std::initializer_list<int> bytes;
    int32_t after;
  };
  const Case cases[] = {
      {131071, {0x00}, 0},              // NOP at the very top
      {131070, {0x01, 0x34, 0x12}, 1},  // LD BC,nn: operands at 131071 and 0
      {0, {0x18, 0x80}, 131072 - 126},  // JR -128 from 0 lands near the top
      {131071, {0x18, 0x7F}, 128},      // JR +127 from the top
  };
  for (const auto& c : cases) {
    cpu->Mem.fill(0);
    Put(c.pc, c.bytes);
    cpu->PC = c.pc;
    cpu->Step();
    EXPECT_EQ(cpu->PC, c.after) << c.pc;
  }
  cpu->Mem.fill(0);
  cpu->PC = 131070;
  Put(131070, {0x01, 0x34});
  Put(0, {0x12});
  cpu->Step();
  EXPECT_EQ(cpu->C, 0x34);
  EXPECT_EQ(cpu->B, 0x12);
}

// A PC forced from outside beyond 17 bits (or below 0) runs the instruction
// at its reduced address, with the same result, operands, return address
// and prefixed group as from that address itself.
TEST_F(CoreTest, PCForcedBeyond17BitsRunsAsItsReducedAddress) {
  const std::initializer_list<int> programs[] = {
      {0xCD, 0x34, 0x12},        // CALL 1234h: pushes 0013h
      {0x18, 0xFE},              // JR -2
      {0xDD, 0x21, 0x78, 0x56},  // LD IX,5678h
      {0xDD, 0xCB, 0x02, 0xC6},  // SET 0,(IX+2)
      {0xED, 0xB0},              // LDIR
  };
  for (const int32_t forced : {0x10 + kMemSize, 0x10 + 5 * kMemSize, 0x10 - kMemSize}) {
    for (const auto& bytes : programs) {
      auto reference = std::make_unique<Cpu>();
      auto forcedCpu = std::make_unique<Cpu>();
      for (Cpu* c : {reference.get(), forcedCpu.get()}) {
        c->Mem.fill(0);
        std::copy(bytes.begin(), bytes.end(), c->Mem.begin() + 0x10);
        c->Mem[0x4000] = 0xAB;
        c->SP = 0x8000;
        c->IX = 0x9000;
        c->B = 0;
        c->C = 2;
        c->H = 0x40;
        c->D = 0x50;
      }
      reference->PC = 0x10;
      forcedCpu->PC = forced;
      reference->Step();
      forcedCpu->Step();
      EXPECT_TRUE(static_cast<const CpuState&>(*forcedCpu) == static_cast<const CpuState&>(*reference))
          << std::hex << forced << " " << *bytes.begin();
      EXPECT_TRUE(forcedCpu->Mem == reference->Mem) << std::hex << forced << " " << *bytes.begin();
    }
  }
}

// A runaway program (all NOPs) goes round the whole array many times.
TEST_F(CoreTest, RunawayPCNeverLeavesMem) {
  for (int frame = 0; frame < 10; ++frame) cpu->RunFrame();
  EXPECT_GE(cpu->PC, 0);
  EXPECT_LT(cpu->PC, kMemSize);
  EXPECT_EQ(cpu->PC, (10 * 18751) % kMemSize);
}

// ---- ports ----

TEST_F(CoreTest, PortReadBit5FollowsTheFrameStart) {
  struct Case {
    int32_t port;
    int latch, tstates, result;
  };
  const Case cases[] = {
      {0, 0x00, 0, 0x20},    {0, 0x00, 249, 0x20}, {0, 0x00, 250, 0x00},
      {0, 0xFF, 249, 0xFF},  {0, 0xFF, 250, 0xDF}, {63, 0x01, 100, 0x21},
      {63, 0x21, 5000, 0x01}, {17, 0x80, 75000, 0x80},
  };
  for (const auto& c : cases) {
    cpu->PortIn.fill(0);
    cpu->PortIn[c.port] = static_cast<uint8_t>(c.latch);
    cpu->TStates = c.tstates;
    EXPECT_EQ(cpu->PortRead(c.port), c.result) << c.port << " at " << c.tstates;
  }
}

TEST_F(CoreTest, PortReadAbove63IsZero) {
  cpu->PortIn.fill(0xFF);
  cpu->TStates = 0;
  for (int32_t port = 64; port < 256; ++port) EXPECT_EQ(cpu->PortRead(port), 0) << port;
  EXPECT_EQ(cpu->PortRead(-1), 0);
  EXPECT_EQ(cpu->PortRead(1000), 0);
}

TEST_F(CoreTest, PortOutCountsSpeakerAndTogglesOnlyWithSound) {
  struct Case {
    bool sound;
    int32_t port;
    int value, speaker, toggles;
  };
  const Case cases[] = {
      {true, 30, 0x10, 1, 1},  {true, 30, 0x00, 0, 1},  {true, 30, 0xEF, 0, 1},
      {true, 5, 0x10, 1, 0},   {true, 63, 0xFF, 1, 0},  {true, 64, 0x10, 0, 0},
      {true, 94, 0x10, 0, 0},  {true, -1, 0x10, 0, 0},  {false, 30, 0x10, 0, 0},
      {false, 5, 0x10, 0, 0},
  };
  for (const auto& c : cases) {
    auto local = std::make_unique<Cpu>();
    TestHooks hooks(*local);
    hooks.sound = c.sound;
    local->AttachHooks(&hooks);
    local->PortOut(c.port, c.value);
    EXPECT_EQ(local->SpeakerCount, c.speaker) << c.port << " " << c.value << " " << c.sound;
    EXPECT_EQ(hooks.toggles, c.toggles) << c.port << " " << c.value << " " << c.sound;
  }
}

// OUT (n),A goes through the same path; the detached hooks count as "Sound"
// checked and record the background toggles.
TEST_F(CoreTest, OutInstructionWithDetachedHooks) {
  Put(0, {0xD3, 30, 0xD3, 30, 0xD3, 64});  // OUT (30),A twice, OUT (64),A
  cpu->A = 0x10;
  for (int i = 0; i < 3; ++i) cpu->Step();
  EXPECT_EQ(cpu->SpeakerCount, 2);
  EXPECT_EQ(cpu->Detached().backgroundToggles, 2);
}

TEST_F(CoreTest, SpeakerCountSaturates) {
  cpu->SpeakerCount = INT32_MAX - 1;
  cpu->PortOut(1, 0x10);
  cpu->PortOut(1, 0x10);
  cpu->PortOut(1, 0x10);
  EXPECT_EQ(cpu->SpeakerCount, INT32_MAX);
}

// ---- frames ----

TEST_F(CoreTest, FrameEndsOnlyAbove75000) {
  TestHooks hooks(*cpu);
  cpu->AttachHooks(&hooks);
  cpu->TStates = 74996;
  EXPECT_FALSE(cpu->Step());  // NOP: exactly 75000
  EXPECT_EQ(cpu->TStates, 75000);
  EXPECT_EQ(hooks.frames, 0);
  EXPECT_EQ(cpu->FrameCount, 0);

  EXPECT_TRUE(cpu->Step());  // 75004: the frame ends and the overrun is dropped
  EXPECT_EQ(hooks.frames, 1);
  EXPECT_EQ(hooks.tstatesAtFrameEnd, 75004);
  EXPECT_EQ(cpu->TStates, 0);
  EXPECT_EQ(cpu->FrameCount, 1);
}

TEST_F(CoreTest, OverrunIsDroppedWhateverItsSize) {
  Put(0, {0xCD, 0x00, 0x10});  // CALL 1000h: 17 T-states
  cpu->TStates = 75000;
  EXPECT_TRUE(cpu->Step());
  EXPECT_EQ(cpu->TStates, 0);
  EXPECT_EQ(cpu->PC, 0x1000);
  EXPECT_EQ(cpu->Detached().frameEnds, 1);
}

TEST_F(CoreTest, RunFrameStopsAtTheFirstInstructionPast75000) {
  cpu->RunFrame();  // memory is all NOPs: 18751 x 4 = 75004
  EXPECT_EQ(cpu->PC, 18751);
  EXPECT_EQ(cpu->TStates, 0);
  EXPECT_EQ(cpu->FrameCount, 1);
  EXPECT_EQ(cpu->R, 18751 % 256);
  EXPECT_EQ(cpu->Detached().frameEnds, 1);
}

// The frame test and the R wrap come once, after the whole prefixed
// instruction: the frame yield never sees a pending prefix.
TEST_F(CoreTest, PrefixedInstructionEndsTheFrameOnlyWhenComplete) {
  TestHooks hooks(*cpu);
  cpu->AttachHooks(&hooks);
  Put(0, {0xCB, 0x00});  // RLC B
  cpu->TStates = 75001;
  EXPECT_TRUE(cpu->Step());
  EXPECT_EQ(hooks.frames, 1);
  EXPECT_EQ(hooks.prefixAtFrameEnd, Prefix::None);
  EXPECT_EQ(cpu->PrefixClass, Prefix::None);
  EXPECT_EQ(cpu->TStates, 0);
}

TEST_F(CoreTest, RWrapsAt256AfterEachInstruction) {
  struct Case {
    int r;
    std::initializer_list<int> bytes;
    int after;
  };
  const Case cases[] = {
      {255, {0x00}, 0},        // NOP
      {255, {0xC0}, 1},        // RET NZ not taken (Z set at power-on): R + 2
      {254, {0xDB, 0x00}, 1},  // IN A,(0): R + 3
      {255, {0xFF}, 0},        // RST 38h: R + 1
      {255, {0xC7}, 1},        // RST 00h: R + 2
      {100, {0x00}, 101},
  };
  for (const auto& c : cases) {
    cpu->CpuReset();
    Put(0x100, c.bytes);
    cpu->PC = 0x100;
    cpu->R = c.r;
    cpu->Step();
    EXPECT_EQ(cpu->R, c.after) << c.r;
  }
}

// The loops keep R unwrapped between instructions; what LD A,R sees after a
// long run must still be the count modulo 256, also across LD R,A's 256.
TEST_F(CoreTest, LdARSeesRAfterALongRunThroughEveryLoop) {
  Put(0x100, {0x06, 200,         // LD B,200              R + 1
              0x00, 0x10, 0xFD,  // loop: NOP; DJNZ loop  R + 2 per pass
              0xED, 0x5F,        // LD A,R: 401 mod 256
              0x47,              // LD B,A
              0x3E, 0xFF,        // LD A,FFh
              0xED, 0x4F,        // LD R,A: 256
              0x00, 0x00, 0x00,  // three NOPs
              0xED, 0x5F,        // LD A,R: 3 (+ 256 dropped)
              0x18, 0xFE});      // JR $
  const int64_t kInstructions = 1 + 400 + 1 + 1 + 1 + 1 + 3 + 1;
  for (int loop = 0; loop < 3; ++loop) {
    SCOPED_TRACE(loop);
    cpu->PC = 0x100;
    cpu->R = 0;
    cpu->TStates = 0;
    if (loop == 0) {
      for (int64_t n = 0; n < kInstructions; ++n) cpu->Step();
    } else if (loop == 1) {
      cpu->RunInstructions(kInstructions);
    } else {
      cpu->RunFrame();
    }
    EXPECT_EQ(cpu->B, 401 % 256);
    EXPECT_EQ(cpu->A, 3);
    if (loop < 2) {
      EXPECT_EQ(cpu->R, 5);
      EXPECT_EQ(cpu->PC, 0x111);
    }
  }
}

// The frame loop, the counted loop and single steps run the same code; on
// random memory (every group, reports, OUTs, runaway PC) they must leave the
// same state, memory and hook calls at every frame end.
TEST_F(CoreTest, FrameAndCountedLoopsMatchSingleSteps) {
  auto stepped = std::make_unique<Cpu>();
  auto framed = std::make_unique<Cpu>();
  auto counted = std::make_unique<Cpu>();
  std::mt19937 random(7);
  for (auto& byte : stepped->Mem) byte = static_cast<uint8_t>(random());
  for (auto& latch : stepped->PortIn) latch = static_cast<uint8_t>(random());
  for (Cpu* c : {framed.get(), counted.get()}) {
    c->Mem = stepped->Mem;
    c->PortIn = stepped->PortIn;
  }
  for (int frame = 0; frame < 20; ++frame) {
    SCOPED_TRACE(frame);
    int64_t steps = 0;
    do {
      ++steps;
    } while (!stepped->Step());
    framed->RunFrame();
    counted->RunInstructions(steps);
    for (const Cpu* c : {framed.get(), counted.get()}) {
      EXPECT_TRUE(static_cast<const CpuState&>(*c) == static_cast<const CpuState&>(*stepped));
      EXPECT_TRUE(c->Mem == stepped->Mem);
      EXPECT_EQ(c->SpeakerCount, stepped->SpeakerCount);
    }
    EXPECT_EQ(framed->Detached().missingReports, stepped->Detached().missingReports);
    EXPECT_EQ(framed->Detached().backgroundToggles, stepped->Detached().backgroundToggles);
    EXPECT_EQ(counted->Detached().frameEnds, frame + 1);
    // Somewhere new each frame, as the monitor's user might set it.
    const int32_t pc = static_cast<int32_t>(random() % kMemSize);
    for (Cpu* c : {stepped.get(), framed.get(), counted.get()}) c->PC = pc;
  }
  EXPECT_GT(stepped->Detached().missingReports, 0);
}

// ---- prefix dispatch and InstrAddr ----

// After a step, InstrAddr names the instruction's first byte and Opcode holds
// the byte its executor ran on, not the first byte of the next instruction.
TEST_F(CoreTest, InstrAddrAndOpcodeDescribeTheLastInstruction) {
  struct Case {
    int32_t at;
    std::initializer_list<int> bytes;
    int opcode;
  };
  const Case cases[] = {
      {0x1234, {0x00}, 0x00},                    // NOP
      {0x2000, {0xC3, 0x00, 0x30}, 0xC3},        // JP 3000h: InstrAddr stays at the JP
      {0x4000, {0xCB, 0x00}, 0x00},              // RLC B
      {0x4100, {0xED, 0x44}, 0x44},              // NEG
      {0x4200, {0xDD, 0x23}, 0x23},              // INC IX
      {0x4300, {0xFD, 0x23}, 0x23},              // INC IY
      {0x4400, {0xDD, 0xCB, 0x05, 0x46}, 0x46},  // BIT 0,(IX+5)
      {0x4500, {0xFD, 0xCB, 0x05, 0x46}, 0x46},  // BIT 0,(IY+5)
      {65535, {0xCB, 0x00}, 0x00},               // prefix at the top of the address space
      {131071, {0xED, 0x44}, 0x44},              // and at the top of Mem
  };
  for (const auto& c : cases) {
    cpu->CpuReset();
    cpu->Mem.fill(0x3C);  // INC A wherever the next instruction may be
    Put(c.at, c.bytes);
    cpu->PC = c.at;
    cpu->Step();
    EXPECT_EQ(cpu->InstrAddr, c.at) << c.at;
    EXPECT_EQ(cpu->Opcode, c.opcode) << c.at;
    EXPECT_EQ(cpu->PrefixClass, Prefix::None) << c.at;
  }
}

// DD CB d op: op is fetched from PC + 1 (PC at d); FD CB d op: from PC + 2
// (PC still at the CB byte).
TEST_F(CoreTest, IndexBitClassesFetchTheFourthByte) {
  Put(0x1000, {0xDD, 0xCB, 0x05, 0x46});
  cpu->PC = 0x1002;
  cpu->PrefixClass = Prefix::DDCB;
  cpu->Step();
  EXPECT_EQ(cpu->Opcode, 0x46);
  EXPECT_EQ(cpu->InstrAddr, 0x1000);

  cpu->CpuReset();
  Put(0x2000, {0xFD, 0xCB, 0x05, 0x4E});
  cpu->PC = 0x2001;
  cpu->PrefixClass = Prefix::FDCB;
  cpu->Step();
  EXPECT_EQ(cpu->Opcode, 0x4E);
  EXPECT_EQ(cpu->InstrAddr, 0x2000);
}

// A reported opcode ends the step with PC on the byte after the prefix; the
// next step runs that byte as an unprefixed opcode.
TEST_F(CoreTest, AfterAReportTheNextByteRunsUnprefixed) {
  TestHooks hooks(*cpu);
  cpu->AttachHooks(&hooks);
  Put(0x1000, {0xCB, 0x30, 0x05});  // SLL B is not implemented; 30 05 is JR NC,+5
  cpu->PC = 0x1000;
  cpu->FlagC = 0;
  cpu->Step();
  EXPECT_EQ(hooks.missing, 1);
  EXPECT_EQ(cpu->PC, 0x1001);
  EXPECT_EQ(cpu->TStates, 0);
  EXPECT_EQ(cpu->R, 0);
  EXPECT_EQ(cpu->PrefixClass, Prefix::None);
  cpu->Step();
  EXPECT_EQ(cpu->InstrAddr, 0x1001);
  EXPECT_EQ(cpu->PC, 0x1001 + 2 + 5);
  EXPECT_EQ(cpu->TStates, 12);
}

// A hook that forgets to clear the prefix must not leave the loop stuck.
TEST_F(CoreTest, ReportMissingClearsThePrefixWhateverTheHook) {
  struct ForgetfulHooks final : CpuHooks {
    void MissingOP() override { ++missing; }
    void FrameEnd() override {}
    bool SoundChecked() override { return true; }
    void ToggleBackground() override {}
    void Message(std::string_view, std::string_view) override {}
    int missing = 0;
  } hooks;
  cpu->AttachHooks(&hooks);
  cpu->PrefixClass = Prefix::ED;
  cpu->ReportMissing();
  EXPECT_EQ(hooks.missing, 1);
  EXPECT_EQ(cpu->PrefixClass, Prefix::None);
  cpu->AttachHooks(nullptr);  // back to the detached set
  cpu->ReportMissing();
  EXPECT_EQ(cpu->Detached().missingReports, 1);
}

TEST_F(CoreTest, UnknownPrefixEndsTheProgramWithItsReport) {
  TestHooks hooks(*cpu);
  cpu->AttachHooks(&hooks);
  cpu->PrefixClass = static_cast<Prefix>(0x58);
  EXPECT_THROW(cpu->Step(), ProgramEnd);
  ASSERT_EQ(hooks.messages.size(), 1u);
  EXPECT_EQ(hooks.messages[0], "CPU ERROR!|58=Unknown prefix");
}

// ---- NMI ----

TEST_F(CoreTest, NmiPushesPCAndJumpsTo66) {
  struct Case {
    int32_t sp, pc;
    int hiAt, loAt;
    int32_t spAfter;
  };
  const Case cases[] = {
      {0x8000, 0x1234, 0x7FFF, 0x7FFE, 0x7FFE},
      {0, 0x1234, 65535, 65534, 65534},
      {1, 0x1234, 0, 65535, 65535},
      {0x8000, 65536 + 0x0102, 0x7FFF, 0x7FFE, 0x7FFE},  // PC run into the upper area
  };
  for (const auto& c : cases) {
    cpu->CpuReset();
    cpu->SP = c.sp;
    cpu->PC = c.pc;
    cpu->IFF1 = 1;
    cpu->IFF2 = 1;
    cpu->R = 17;
    cpu->TStates = 300;
    cpu->Nmi();
    EXPECT_EQ(cpu->PC, 0x66);
    EXPECT_EQ(cpu->SP, c.spAfter);
    EXPECT_EQ(cpu->Mem[c.hiAt], (c.pc >> 8) & 255) << c.sp;
    EXPECT_EQ(cpu->Mem[c.loAt], c.pc & 255) << c.sp;
    EXPECT_EQ(cpu->IFF1, 0);
    EXPECT_EQ(cpu->IFF2, 1);
    EXPECT_EQ(cpu->R, 17);
    EXPECT_EQ(cpu->TStates, 300);
  }
  cpu->CpuReset();
  cpu->IFF2 = 0;
  cpu->Nmi();
  EXPECT_EQ(cpu->IFF2, 0);
}

// NMI then RET comes back where it left off.
TEST_F(CoreTest, NmiThenRetReturns) {
  Put(0x66, {0xC9});  // RET
  cpu->PC = 0x4321;
  cpu->SP = 0x9000;
  cpu->Nmi();
  cpu->Step();
  EXPECT_EQ(cpu->PC, 0x4321);
  EXPECT_EQ(cpu->SP, 0x9000);
}

}  // namespace
}  // namespace primo

namespace primo {
namespace {

// The breakpoint loop must leave exactly the state single steps leave, stop
// before a marked address (also the one it starts on), and keep to its count.
TEST(RunToMarkTest, StopsBeforeTheMarkInTheStateStepsGive) {
  // 0000 LD B,10 / 0002 INC A / 0003 DJNZ 0002 / 0005 JR 0005
  const uint8_t program[] = {0x06, 0x0A, 0x3C, 0x10, 0xFD, 0x18, 0xFE};
  auto run = std::make_unique<Cpu>();
  auto step = std::make_unique<Cpu>();
  std::copy(std::begin(program), std::end(program), run->Mem.begin());
  std::copy(std::begin(program), std::end(program), step->Mem.begin());
  std::array<uint64_t, kMemSize / 64> marks{};
  marks[0] = uint64_t{1} << 5;

  int64_t done = -1;
  EXPECT_EQ(run->RunToMark(marks, 1000, done), Cpu::RunEnd::Mark);
  EXPECT_EQ(done, 21);
  for (int n = 0; n < 21; ++n) step->Step();
  EXPECT_TRUE(static_cast<const CpuState&>(*run) == static_cast<const CpuState&>(*step));

  // Standing on the mark it runs nothing.
  EXPECT_EQ(run->RunToMark(marks, 1000, done), Cpu::RunEnd::Mark);
  EXPECT_EQ(done, 0);

  // Without the mark: the count, then the frame end.
  marks[0] = 0;
  EXPECT_EQ(run->RunToMark(marks, 5, done), Cpu::RunEnd::Count);
  EXPECT_EQ(done, 5);
  for (int n = 0; n < 5; ++n) step->Step();
  EXPECT_TRUE(static_cast<const CpuState&>(*run) == static_cast<const CpuState&>(*step));
  EXPECT_EQ(run->RunToMark(marks, INT64_MAX, done), Cpu::RunEnd::FrameEnd);
  EXPECT_EQ(run->FrameCount, 1);
  EXPECT_EQ(run->TStates, 0);
}

}  // namespace
}  // namespace primo

namespace primo {
namespace {

// The watch loop runs as the plain steps do and stops right after the
// instruction that wrote a marked byte, with that access recorded.
TEST(RunToMarkTest, WatchLoopStopsAfterTheMarkedWrite) {
  // 0000 LD B,3 / 0002 INC A / 0003 DJNZ 0002 / 0005 LD (8000h),A / 0008 JR 0008
  const uint8_t program[] = {0x06, 0x03, 0x3C, 0x10, 0xFD, 0x32, 0x00, 0x80, 0x18, 0xFE};
  auto run = std::make_unique<Cpu>();
  auto step = std::make_unique<Cpu>();
  std::copy(std::begin(program), std::end(program), run->Mem.begin());
  std::copy(std::begin(program), std::end(program), step->Mem.begin());
  const std::array<uint64_t, kMemSize / 64> none{};
  std::array<uint64_t, kMemSize / 64> writes{};
  writes[0x8000 / 64] = uint64_t{1} << (0x8000 % 64);

  int64_t done = -1;
  bool frameEnded = true;
  EXPECT_EQ(run->RunWatchedToMark(none, none, writes, 1000, done, frameEnded), Cpu::RunEnd::Watched);
  EXPECT_FALSE(frameEnded);
  EXPECT_EQ(done, 8);
  for (int n = 0; n < 8; ++n) step->Step();
  EXPECT_TRUE(static_cast<const CpuState&>(*run) == static_cast<const CpuState&>(*step));
  EXPECT_TRUE(run->Mem == step->Mem);
  ASSERT_EQ(run->StepAccesses().size(), 1u);
  EXPECT_EQ(run->StepAccesses()[0].address, 0x8000);
  EXPECT_EQ(run->StepAccesses()[0].value, step->A);
  EXPECT_TRUE(run->StepAccesses()[0].write);
  EXPECT_EQ(run->StepAddress(), 5);

  // A read watch on the same byte does not stop it.
  EXPECT_EQ(run->RunWatchedToMark(none, writes, none, 50, done, frameEnded), Cpu::RunEnd::Count);
  EXPECT_EQ(done, 50);
}

}  // namespace
}  // namespace primo
