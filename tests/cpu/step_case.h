// One instruction as a table row: the bytes at PC, the state before, what
// the instruction changes, and its costs (T, PC, R). Every group's table runs
// through RunCase, which compares the whole CPU state and all of memory, so
// a stray write, a wrong register or a wrong count shows wherever it is.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cpu/cpu.h"

namespace primo::step_test {

inline constexpr int32_t kStart = 0x4000;

// F is all eight flag bytes as one value, bits 5 and 3 included; BC, DE and
// HL set or expect both halves; Speaker and Toggles are the OUT effects.
enum class Reg {
  A, B, C, D, E, H, L, F, IX, IY, SP, PC, I, R, IM, IFF1, IFF2,
  AltA, AltB, AltC, AltD, AltE, AltH, AltL, AltF, T, Speaker, Toggles, BC, DE, HL,
};

// Flags written position by position as "SZ5H3PNC"; '-' is a clear bit.
constexpr int32_t Flags(std::string_view s) {
  int32_t f = 0;
  for (char ch : s) f = f * 2 + (ch != '-');
  return f;
}

// The one packing of the eight flag bytes, main or alternate set.
inline int32_t PackFlags(const CpuState& s, bool alternate = false) {
  const uint8_t* const flags[2][8] = {
      {&s.FlagS, &s.FlagZ, &s.Flag5, &s.FlagH, &s.Flag3, &s.FlagPV, &s.FlagN, &s.FlagC},
      {&s.AltFlagS, &s.AltFlagZ, &s.AltFlag5, &s.AltFlagH, &s.AltFlag3, &s.AltFlagPV, &s.AltFlagN, &s.AltFlagC}};
  int32_t f = 0;
  for (const uint8_t* flag : flags[alternate]) f = f * 2 + *flag;
  return f;
}

inline void UnpackFlags(CpuState& s, int32_t f, bool alternate = false) {
  uint8_t* const flags[2][8] = {
      {&s.FlagS, &s.FlagZ, &s.Flag5, &s.FlagH, &s.Flag3, &s.FlagPV, &s.FlagN, &s.FlagC},
      {&s.AltFlagS, &s.AltFlagZ, &s.AltFlag5, &s.AltFlagH, &s.AltFlag3, &s.AltFlagPV, &s.AltFlagN, &s.AltFlagC}};
  for (int i = 0; i < 8; ++i) *flags[alternate][i] = static_cast<uint8_t>((f >> (7 - i)) & 1);
}

inline int32_t* Field(Cpu& c, Reg r) {
  switch (r) {
    case Reg::A: return &c.A;
    case Reg::B: return &c.B;
    case Reg::C: return &c.C;
    case Reg::D: return &c.D;
    case Reg::E: return &c.E;
    case Reg::H: return &c.H;
    case Reg::L: return &c.L;
    case Reg::IX: return &c.IX;
    case Reg::IY: return &c.IY;
    case Reg::SP: return &c.SP;
    case Reg::PC: return &c.PC;
    case Reg::I: return &c.I;
    case Reg::R: return &c.R;
    case Reg::IM: return &c.IM;
    case Reg::IFF1: return &c.IFF1;
    case Reg::IFF2: return &c.IFF2;
    case Reg::AltA: return &c.AltA;
    case Reg::AltB: return &c.AltB;
    case Reg::AltC: return &c.AltC;
    case Reg::AltD: return &c.AltD;
    case Reg::AltE: return &c.AltE;
    case Reg::AltH: return &c.AltH;
    case Reg::AltL: return &c.AltL;
    case Reg::T: return &c.TStates;
    case Reg::Speaker: return &c.SpeakerCount;
    case Reg::Toggles: return &c.Detached().backgroundToggles;
    default: return nullptr;
  }
}

inline void Set(Cpu& c, Reg r, int32_t v) {
  switch (r) {
    case Reg::F: UnpackFlags(c, v); break;
    case Reg::AltF: UnpackFlags(c, v, true); break;
    case Reg::BC: c.B = v >> 8, c.C = v & 255; break;
    case Reg::DE: c.D = v >> 8, c.E = v & 255; break;
    case Reg::HL: c.H = v >> 8, c.L = v & 255; break;
    default: *Field(c, r) = v;
  }
}

struct RegValue {
  Reg reg;
  int32_t value;
};

struct ByteAt {
  int32_t index;
  int32_t value;
};

// GCC 12 warns about members a designated initializer leaves out even when
// they have defaults; the tables rely on those defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

struct StepCase {
  std::string name;
  std::vector<uint8_t> bytes;  // placed at PC
  std::vector<RegValue> before{};
  std::vector<ByteAt> memBefore{};
  std::vector<RegValue> after{};  // what changes besides the costs; a PC or R here wins
  std::vector<ByteAt> memAfter{};
  int32_t t = 0;   // T-states added
  int32_t pc = 0;  // PC advance
  int32_t r = 0;   // R added (the loop wraps it at 256)
  std::vector<ByteAt> portsBefore{};
  std::vector<ByteAt> portsAfter{};
};

// A group's starting state, under the case's own `before`.
using BaseState = void (*)(Cpu&);

inline void StartAtKStart(Cpu& c) { c.PC = kStart; }

inline std::unique_ptr<Cpu> MakeCpu(const StepCase& c, BaseState base = StartAtKStart) {
  auto cpu = std::make_unique<Cpu>();
  base(*cpu);
  for (const RegValue& v : c.before) Set(*cpu, v.reg, v.value);
  for (const ByteAt& m : c.memBefore) cpu->Mem.at(m.index) = static_cast<uint8_t>(m.value);
  for (const ByteAt& p : c.portsBefore) cpu->PortIn.at(p.index) = static_cast<uint8_t>(p.value);
  for (size_t i = 0; i < c.bytes.size(); ++i) cpu->Mem.at((cpu->PC + i) & kMemMask) = c.bytes[i];
  return cpu;
}

// Names every register, flag set and counter that differs, then the first
// few bytes of Mem.
inline void ExpectSameState(const Cpu& got, const Cpu& want) {
  if (static_cast<const CpuState&>(got) != static_cast<const CpuState&>(want)) {
    Cpu& g = const_cast<Cpu&>(got);
    Cpu& w = const_cast<Cpu&>(want);
    static constexpr const char* kNames[] = {
        "A", "B", "C", "D", "E", "H", "L", "F", "IX", "IY", "SP", "PC", "I", "R", "IM", "IFF1", "IFF2",
        "A'", "B'", "C'", "D'", "E'", "H'", "L'", "F'", "TStates"};
    for (int i = 0; i <= static_cast<int>(Reg::T); ++i) {
      const Reg r = static_cast<Reg>(i);
      const auto value = [r](Cpu& c) {
        if (r == Reg::F) return PackFlags(c);
        if (r == Reg::AltF) return PackFlags(c, true);
        return *Field(c, r);
      };
      EXPECT_EQ(value(g), value(w)) << kNames[i];
    }
    EXPECT_EQ(got.InstrAddr, want.InstrAddr) << "InstrAddr";
    EXPECT_EQ(got.Opcode, want.Opcode) << "Opcode";
    EXPECT_EQ(got.Disp, want.Disp) << "Disp";
    EXPECT_EQ(got.InstrCount, want.InstrCount) << "InstrCount";
    EXPECT_EQ(got.FrameCount, want.FrameCount) << "FrameCount";
    EXPECT_EQ(got.PrefixClass, want.PrefixClass) << "PrefixClass";
    ADD_FAILURE() << "the states differ";
  }
  EXPECT_EQ(got.SpeakerCount, want.SpeakerCount) << "SpeakerCount";
  EXPECT_EQ(const_cast<Cpu&>(got).Detached().backgroundToggles,
            const_cast<Cpu&>(want).Detached().backgroundToggles)
      << "background toggles";
  EXPECT_EQ(got.PortIn, want.PortIn) << "PortIn";
  int shown = 0;
  for (int32_t i = 0; i < kMemSize && shown < 4; ++i) {
    if (got.Mem[i] != want.Mem[i]) {
      ADD_FAILURE() << "Mem[" << i << "] is " << int{got.Mem[i]} << ", expected " << int{want.Mem[i]};
      ++shown;
    }
  }
}

// One Step() of the case from the group's base state. What the instruction
// ran on (Opcode, Disp) is the loop's business and checked by the core tests.
inline void RunCase(const StepCase& c, BaseState base = StartAtKStart) {
  SCOPED_TRACE(c.name);
  auto got = MakeCpu(c, base);
  auto want = MakeCpu(c, base);
  want->InstrAddr = want->PC;
  want->TStates += c.t;
  want->PC += c.pc;
  want->R = (want->R + c.r) & 255;
  for (const RegValue& v : c.after) Set(*want, v.reg, v.value);
  for (const ByteAt& m : c.memAfter) want->Mem.at(m.index) = static_cast<uint8_t>(m.value);
  for (const ByteAt& p : c.portsAfter) want->PortIn.at(p.index) = static_cast<uint8_t>(p.value);

  got->Step();

  EXPECT_EQ(got->Detached().missingReports, 0);
  want->Opcode = got->Opcode;
  want->Disp = got->Disp;
  ExpectSameState(*got, *want);
}

// What a reported opcode must leave: one report, the prefix cleared, PC at
// `pcAfter`, and no register, flag, counter or memory byte changed.
inline void ExpectReported(const Cpu& before, Cpu& after, int32_t pcAfter) {
  EXPECT_EQ(after.Detached().missingReports, 1);
  auto want = std::make_unique<Cpu>();
  static_cast<CpuState&>(*want) = before;
  want->Mem = before.Mem;
  want->PortIn = before.PortIn;
  want->PC = pcAfter;
  want->InstrAddr = after.InstrAddr;
  want->Opcode = after.Opcode;
  want->Disp = after.Disp;
  ExpectSameState(after, *want);
}

}  // namespace primo::step_test
