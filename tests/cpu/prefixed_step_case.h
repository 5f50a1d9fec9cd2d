// Table-driven single-instruction cases for the prefixed groups: the bytes at
// PC, registers and memory before, what is meant to change, and the costs.
// Every register and every byte of Mem not listed as changing must come out
// as it went in, so a stray write or a wrong register is caught too.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cpu/cpu.h"

namespace primo::prefixed_test {

inline constexpr int32_t kStart = 0x4000;

enum class Reg { A, B, C, D, E, H, L, F, IX, IY, SP, PC, Count };
inline constexpr std::array<const char*, static_cast<int>(Reg::Count)> kRegNames = {
    "A", "B", "C", "D", "E", "H", "L", "F", "IX", "IY", "SP", "PC"};

// Flags written position by position as "SZ5H3PNC"; '-' is a clear bit.
constexpr int32_t Flags(std::string_view s) {
  int32_t f = 0;
  for (char ch : s) f = f * 2 + (ch != '-');
  return f;
}

// All eight flag variables as one byte, bits 5 and 3 included.
inline int32_t AllFlags(const CpuState& s) {
  return s.FlagS << 7 | s.FlagZ << 6 | s.Flag5 << 5 | s.FlagH << 4 | s.Flag3 << 3 |
         s.FlagPV << 2 | s.FlagN << 1 | s.FlagC;
}

inline void SetAllFlags(CpuState& s, int32_t f) {
  s.FlagS = (f >> 7) & 1;
  s.FlagZ = (f >> 6) & 1;
  s.Flag5 = (f >> 5) & 1;
  s.FlagH = (f >> 4) & 1;
  s.Flag3 = (f >> 3) & 1;
  s.FlagPV = (f >> 2) & 1;
  s.FlagN = (f >> 1) & 1;
  s.FlagC = f & 1;
}

inline int32_t Get(const CpuState& s, Reg r) {
  switch (r) {
    case Reg::A: return s.A;
    case Reg::B: return s.B;
    case Reg::C: return s.C;
    case Reg::D: return s.D;
    case Reg::E: return s.E;
    case Reg::H: return s.H;
    case Reg::L: return s.L;
    case Reg::F: return AllFlags(s);
    case Reg::IX: return s.IX;
    case Reg::IY: return s.IY;
    case Reg::SP: return s.SP;
    case Reg::PC: return s.PC;
    case Reg::Count: break;
  }
  return -1;
}

inline void Set(CpuState& s, Reg r, int32_t v) {
  switch (r) {
    case Reg::A: s.A = v; break;
    case Reg::B: s.B = v; break;
    case Reg::C: s.C = v; break;
    case Reg::D: s.D = v; break;
    case Reg::E: s.E = v; break;
    case Reg::H: s.H = v; break;
    case Reg::L: s.L = v; break;
    case Reg::F: SetAllFlags(s, v); break;
    case Reg::IX: s.IX = v; break;
    case Reg::IY: s.IY = v; break;
    case Reg::SP: s.SP = v; break;
    case Reg::PC: s.PC = v; break;
    case Reg::Count: break;
  }
}

using Regs = std::array<int32_t, static_cast<int>(Reg::Count)>;

inline Regs AllRegs(const CpuState& s) {
  Regs r{};
  for (int i = 0; i < static_cast<int>(Reg::Count); ++i) r[i] = Get(s, static_cast<Reg>(i));
  return r;
}

struct RegValue {
  Reg reg;
  int32_t value;
};

struct MemByte {
  int32_t address;
  int32_t value;
};

struct StepCase {
  std::string name;
  std::vector<uint8_t> bytes;  // placed at PC (kStart unless `before` sets PC)
  std::vector<RegValue> before;
  std::vector<MemByte> memBefore;
  std::vector<RegValue> after;  // only what changes; PC here overrides `pc`
  std::vector<MemByte> memAfter;
  int32_t tStates;
  int32_t r;   // added to R (the loop wraps it at 256)
  int32_t pc;  // added to PC
  int32_t rStart = 0;
};

inline std::unique_ptr<Cpu> MakeCpu(const StepCase& c) {
  auto cpu = std::make_unique<Cpu>();
  cpu->PC = kStart;
  cpu->R = c.rStart;
  for (const RegValue& v : c.before) Set(*cpu, v.reg, v.value);
  for (const MemByte& m : c.memBefore) cpu->Mem.at(m.address) = static_cast<uint8_t>(m.value);
  for (size_t i = 0; i < c.bytes.size(); ++i) cpu->Mem.at(cpu->PC + i) = c.bytes[i];
  return cpu;
}

// Names the first few bytes of Mem that differ from `expected`.
inline void ExpectMemory(const Cpu& cpu, const std::array<uint8_t, kMemSize>& expected) {
  int shown = 0;
  for (int32_t i = 0; i < kMemSize && shown < 4; ++i) {
    if (cpu.Mem[i] != expected[i]) {
      ADD_FAILURE() << "Mem[" << i << "] is " << int{cpu.Mem[i]} << ", expected "
                    << int{expected[i]};
      ++shown;
    }
  }
}

inline void ExpectRegs(const Regs& actual, const Regs& expected) {
  for (int i = 0; i < static_cast<int>(Reg::Count); ++i) {
    EXPECT_EQ(actual[i], expected[i]) << "register " << kRegNames[i];
  }
}

// One Step() of the case, every register and all of Mem checked.
inline void RunCase(const StepCase& c) {
  SCOPED_TRACE(c.name);
  auto cpu = MakeCpu(c);
  Regs expected = AllRegs(*cpu);
  expected[static_cast<int>(Reg::PC)] += c.pc;
  for (const RegValue& v : c.after) expected[static_cast<int>(v.reg)] = v.value;
  const int32_t r0 = cpu->R;
  auto mem = std::make_unique<std::array<uint8_t, kMemSize>>(cpu->Mem);
  for (const MemByte& m : c.memAfter) mem->at(m.address) = static_cast<uint8_t>(m.value);

  cpu->Step();

  EXPECT_EQ(cpu->Detached().missingReports, 0);
  EXPECT_TRUE(cpu->PrefixClass == Prefix::None);
  EXPECT_EQ(cpu->TStates, c.tStates);
  EXPECT_EQ(cpu->R, (r0 + c.r) % 256);
  ExpectRegs(AllRegs(*cpu), expected);
  ExpectMemory(*cpu, *mem);
}

// What a reported opcode must leave: one report, the prefix cleared, PC at
// `pcAfter`, and no register, flag, counter or memory byte changed.
inline void ExpectReported(const Cpu& before, Cpu& after, int32_t pcAfter) {
  EXPECT_EQ(after.Detached().missingReports, 1);
  EXPECT_TRUE(after.PrefixClass == Prefix::None);
  EXPECT_EQ(after.TStates, before.TStates);
  EXPECT_EQ(after.R, before.R);
  Regs expected = AllRegs(before);
  expected[static_cast<int>(Reg::PC)] = pcAfter;
  ExpectRegs(AllRegs(after), expected);
  ExpectMemory(after, before.Mem);
}

}  // namespace primo::prefixed_test
