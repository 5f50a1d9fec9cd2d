// ED group: each implemented second byte against its effect and its costs,
// the exact boundary between executed and reported second bytes, and the
// repeating block instructions as the loop sees them, one pass per Step().
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "cpu/cpu.h"

namespace primo {
namespace {

// F as the flag bytes lay it out; bits 5 and 3 are kept in every comparison so
// that a stray write to them shows.
constexpr int32_t kS = 0x80, kZ = 0x40, kF5 = 0x20, kH = 0x10, kF3 = 0x08, kPV = 0x04, kN = 0x02,
                  kC = 0x01;

constexpr int32_t kOrigin = 0x100;  // the ED byte; the second byte follows

// Everything one step can change, outside memory and the input latches. The
// last three are pairs, only for setting up and expecting values.
enum class Reg { A, B, C, D, E, H, L, SP, I, R, IM, IFF1, IFF2, F, PC, T, Speaker, Toggles, BC, DE, HL };
constexpr int kCompared = static_cast<int>(Reg::Toggles) + 1;
constexpr const char* kRegName[kCompared] = {
    "A", "B", "C", "D", "E", "H", "L", "SP", "I", "R", "IM", "IFF1", "IFF2", "F", "PC", "TStates",
    "SpeakerCount", "background toggles"};

using Regs = std::array<int32_t, kCompared>;

Regs Capture(Cpu& cpu) {
  const int32_t f = 128 * cpu.FlagS + 64 * cpu.FlagZ + 32 * cpu.Flag5 + 16 * cpu.FlagH + 8 * cpu.Flag3 +
                    4 * cpu.FlagPV + 2 * cpu.FlagN + cpu.FlagC;
  // In the order of Reg.
  return {cpu.A,    cpu.B, cpu.C,  cpu.D,       cpu.E,            cpu.H,
          cpu.L,    cpu.SP, cpu.I, cpu.R,       cpu.IM,           cpu.IFF1,
          cpu.IFF2, f,     cpu.PC, cpu.TStates, cpu.SpeakerCount, cpu.Detached().backgroundToggles};
}

void Put(Regs& regs, Reg reg, int32_t value) {
  switch (reg) {
    case Reg::BC: regs[int(Reg::B)] = value >> 8; regs[int(Reg::C)] = value & 255; break;
    case Reg::DE: regs[int(Reg::D)] = value >> 8; regs[int(Reg::E)] = value & 255; break;
    case Reg::HL: regs[int(Reg::H)] = value >> 8; regs[int(Reg::L)] = value & 255; break;
    default: regs[int(reg)] = value;
  }
}

void Load(Cpu& cpu, const Regs& r) {
  cpu.A = r[int(Reg::A)];
  cpu.B = r[int(Reg::B)];
  cpu.C = r[int(Reg::C)];
  cpu.D = r[int(Reg::D)];
  cpu.E = r[int(Reg::E)];
  cpu.H = r[int(Reg::H)];
  cpu.L = r[int(Reg::L)];
  cpu.SP = r[int(Reg::SP)];
  cpu.I = r[int(Reg::I)];
  cpu.R = r[int(Reg::R)];
  cpu.IM = r[int(Reg::IM)];
  cpu.IFF1 = r[int(Reg::IFF1)];
  cpu.IFF2 = r[int(Reg::IFF2)];
  const int32_t f = r[int(Reg::F)];
  cpu.FlagS = (f >> 7) & 1;
  cpu.FlagZ = (f >> 6) & 1;
  cpu.Flag5 = (f >> 5) & 1;
  cpu.FlagH = (f >> 4) & 1;
  cpu.Flag3 = (f >> 3) & 1;
  cpu.FlagPV = (f >> 2) & 1;
  cpu.FlagN = (f >> 1) & 1;
  cpu.FlagC = f & 1;
  cpu.PC = r[int(Reg::PC)];
  cpu.TStates = r[int(Reg::T)];
  cpu.SpeakerCount = r[int(Reg::Speaker)];
  cpu.Detached().backgroundToggles = r[int(Reg::Toggles)];
}

// Distinct values everywhere, none with bit 4 set (so an OUT of the wrong
// register makes no speaker pulse), carry and bits 5/3 set.
Regs Baseline() {
  Regs r{};
  Put(r, Reg::A, 0x0A);
  Put(r, Reg::BC, 0x0B0C);
  Put(r, Reg::DE, 0x0D0E);
  Put(r, Reg::HL, 0x4044);
  Put(r, Reg::SP, 0x8000);
  Put(r, Reg::I, 0x11);
  Put(r, Reg::R, 0x20);
  Put(r, Reg::IM, 1);
  Put(r, Reg::IFF1, 0);
  Put(r, Reg::IFF2, 1);
  Put(r, Reg::F, kF5 | kF3 | kC);
  Put(r, Reg::PC, kOrigin);
  return r;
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
// they have defaults; the tables below rely on those defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

struct EdCase {
  const char* name = "";
  std::vector<int32_t> bytes{};  // placed at kOrigin
  std::vector<RegValue> before{};
  std::vector<ByteAt> memBefore{};
  std::vector<ByteAt> portsBefore{};
  std::vector<RegValue> after{};  // what changes besides the T, R and PC columns
  std::vector<ByteAt> memAfter{};
  std::vector<ByteAt> portsAfter{};
  int32_t t = 0;   // T-states added
  int32_t r = 0;   // R added (the loop wraps it at 256); an R in `after` wins
  int32_t pc = 0;  // PC after the step
};

using Mem = std::array<uint8_t, kMemSize>;

void ExpectSameMemory(const Mem& actual, const Mem& expected) {
  const auto diff = std::mismatch(actual.begin(), actual.end(), expected.begin());
  if (diff.first != actual.end()) {
    ADD_FAILURE() << "Mem[" << (diff.first - actual.begin()) << "] = " << int(*diff.first) << ", expected "
                  << int(*diff.second);
  }
}

void ExpectRegs(const Regs& actual, const Regs& expected) {
  for (int i = 0; i < kCompared; ++i) {
    EXPECT_EQ(actual[i], expected[i]) << kRegName[i];
  }
}

// Runs one Step() from the baseline plus the case's set-up and compares the
// whole state: anything the case does not list must be left alone.
void RunCase(const EdCase& c) {
  SCOPED_TRACE(c.name);
  auto cpu = std::make_unique<Cpu>();
  Regs start = Baseline();
  for (const RegValue& v : c.before) Put(start, v.reg, v.value);
  Load(*cpu, start);
  for (size_t i = 0; i < c.bytes.size(); ++i) cpu->Mem[kOrigin + i] = static_cast<uint8_t>(c.bytes[i]);
  for (const ByteAt& m : c.memBefore) cpu->Mem[m.index] = static_cast<uint8_t>(m.value);
  for (const ByteAt& p : c.portsBefore) cpu->PortIn[p.index] = static_cast<uint8_t>(p.value);

  Regs expected = start;
  expected[int(Reg::T)] += c.t;
  expected[int(Reg::R)] = (expected[int(Reg::R)] + c.r) & 255;
  expected[int(Reg::PC)] = c.pc;
  for (const RegValue& v : c.after) Put(expected, v.reg, v.value);
  auto expectedMem = std::make_unique<Mem>(cpu->Mem);
  for (const ByteAt& m : c.memAfter) (*expectedMem)[m.index] = static_cast<uint8_t>(m.value);
  auto expectedPorts = cpu->PortIn;
  for (const ByteAt& p : c.portsAfter) expectedPorts[p.index] = static_cast<uint8_t>(p.value);

  cpu->Step();

  ExpectRegs(Capture(*cpu), expected);
  ExpectSameMemory(cpu->Mem, *expectedMem);
  EXPECT_EQ(cpu->PortIn, expectedPorts);
  EXPECT_EQ(cpu->PrefixClass, Prefix::None);
  EXPECT_EQ(cpu->Detached().missingReports, 0);
}

using enum Reg;

// Port 5 holds 0x81; the read sees bit 5 set while T < 250. B is 0x0B
// throughout, so a port formed from BC (0x0B05) would read 0.
const std::vector<EdCase> kPortCases = {
    {.name = "IN B,(C)", .bytes = {0xED, 0x40}, .before = {{C, 5}}, .portsBefore = {{5, 0x81}},
     .after = {{B, 0xA1}, {F, kS | kF5 | kF3 | kC}}, .t = 12, .r = 1, .pc = 0x102},
    {.name = "IN C,(C)", .bytes = {0xED, 0x48}, .before = {{C, 5}}, .portsBefore = {{5, 0x81}},
     .after = {{C, 0xA1}, {F, kS | kF5 | kF3 | kC}}, .t = 12, .r = 1, .pc = 0x102},
    {.name = "IN D,(C)", .bytes = {0xED, 0x50}, .before = {{C, 5}}, .portsBefore = {{5, 0x81}},
     .after = {{D, 0xA1}, {F, kS | kF5 | kF3 | kC}}, .t = 12, .r = 1, .pc = 0x102},
    {.name = "IN E,(C)", .bytes = {0xED, 0x58}, .before = {{C, 5}}, .portsBefore = {{5, 0x81}},
     .after = {{E, 0xA1}, {F, kS | kF5 | kF3 | kC}}, .t = 12, .r = 1, .pc = 0x102},
    {.name = "IN H,(C)", .bytes = {0xED, 0x60}, .before = {{C, 5}}, .portsBefore = {{5, 0x81}},
     .after = {{H, 0xA1}, {F, kS | kF5 | kF3 | kC}}, .t = 12, .r = 1, .pc = 0x102},
    {.name = "IN L,(C)", .bytes = {0xED, 0x68}, .before = {{C, 5}}, .portsBefore = {{5, 0x81}},
     .after = {{L, 0xA1}, {F, kS | kF5 | kF3 | kC}}, .t = 12, .r = 1, .pc = 0x102},
    {.name = "IN A,(C)", .bytes = {0xED, 0x78}, .before = {{C, 5}, {F, kH | kN}}, .portsBefore = {{5, 0x81}},
     .after = {{A, 0xA1}, {F, kS}}, .t = 12, .r = 1, .pc = 0x102},
    {.name = "IN A,(C) from T 250 sees bit 5 clear", .bytes = {0xED, 0x78}, .before = {{C, 5}, {T, 250}},
     .portsBefore = {{5, 0xA1}}, .after = {{A, 0x81}, {F, kS | kPV | kF5 | kF3 | kC}}, .t = 12, .r = 1,
     .pc = 0x102},
    {.name = "IN A,(C) above port 63 reads 0", .bytes = {0xED, 0x78}, .before = {{C, 64}},
     .portsBefore = {{64, 0xFF}}, .after = {{A, 0}, {F, kZ | kPV | kF5 | kF3 | kC}}, .t = 12, .r = 1,
     .pc = 0x102},

    // Port 16, value with bit 4: one speaker pulse when the right register goes out.
    {.name = "OUT (C),B", .bytes = {0xED, 0x41}, .before = {{C, 0x10}, {B, 0x30}}, .after = {{Speaker, 1}},
     .t = 12, .r = 1, .pc = 0x102},
    {.name = "OUT (C),C", .bytes = {0xED, 0x49}, .before = {{C, 0x10}}, .after = {{Speaker, 1}}, .t = 12,
     .r = 1, .pc = 0x102},
    {.name = "OUT (C),D", .bytes = {0xED, 0x51}, .before = {{C, 0x10}, {D, 0x30}}, .after = {{Speaker, 1}},
     .t = 12, .r = 1, .pc = 0x102},
    {.name = "OUT (C),E", .bytes = {0xED, 0x59}, .before = {{C, 0x10}, {E, 0x30}}, .after = {{Speaker, 1}},
     .t = 12, .r = 1, .pc = 0x102},
    {.name = "OUT (C),H", .bytes = {0xED, 0x61}, .before = {{C, 0x10}, {H, 0x30}}, .after = {{Speaker, 1}},
     .t = 12, .r = 1, .pc = 0x102},
    {.name = "OUT (C),L", .bytes = {0xED, 0x69}, .before = {{C, 0x10}, {L, 0x30}}, .after = {{Speaker, 1}},
     .t = 12, .r = 1, .pc = 0x102},
    {.name = "OUT (C),A leaves every flag", .bytes = {0xED, 0x79}, .before = {{C, 0x10}, {A, 0x30}, {F, 0xFF}},
     .after = {{Speaker, 1}}, .t = 12, .r = 1, .pc = 0x102},
    {.name = "OUT (C),A to port 30 toggles the background, B plays no part", .bytes = {0xED, 0x79},
     .before = {{B, 0x12}, {C, 30}, {A, 0x10}, {F, 0}}, .after = {{Speaker, 1}, {Toggles, 1}}, .t = 12,
     .r = 1, .pc = 0x102},
    {.name = "OUT (C),A above port 63 does nothing", .bytes = {0xED, 0x79}, .before = {{C, 30 + 64}, {A, 0x10}},
     .t = 12, .r = 1, .pc = 0x102},

    // OUTI fills the latch IN reads and never goes through the output path.
    {.name = "OUTI", .bytes = {0xED, 0xA3}, .before = {{HL, 0x4000}, {B, 1}, {C, 7}},
     .memBefore = {{0x4000, 0x5A}}, .after = {{HL, 0x4001}, {B, 0}, {F, kZ | kN | kF5 | kF3 | kC}},
     .portsAfter = {{7, 0x5A}}, .t = 16, .r = 0, .pc = 0x102},
    {.name = "OUTI to port 30 with bit 4 set calls no output hook", .bytes = {0xED, 0xA3},
     .before = {{HL, 0x4000}, {B, 0x80}, {C, 30}, {F, 0}}, .memBefore = {{0x4000, 0x10}},
     .after = {{HL, 0x4001}, {B, 0x7F}, {F, kH | kPV | kN}}, .portsAfter = {{30, 0x10}}, .t = 16, .r = 0,
     .pc = 0x102},
    // There is no latch 255: nothing is stored, B, flags and HL step as usual.
    {.name = "OUTI with C = 255 stores nothing", .bytes = {0xED, 0xA3}, .before = {{HL, 0xFFFF}, {B, 0}, {C, 255}},
     .memBefore = {{0xFFFF, 0x77}}, .after = {{HL, 0x0000}, {B, 0xFF}, {F, kS | kH | kN | kF5 | kF3 | kC}},
     .t = 16, .r = 0, .pc = 0x102},
};

TEST(ExecEdTest, PortInstructions) {
  for (const EdCase& c : kPortCases) RunCase(c);
}

const std::vector<EdCase> kArithmeticCases = {
    {.name = "SBC HL,BC with carry", .bytes = {0xED, 0x42}, .before = {{HL, 0x1000}, {BC, 0x0001}},
     .after = {{HL, 0x0FFE}, {F, kN | kF5 | kF3}}, .t = 15, .r = 1, .pc = 0x102},
    {.name = "SBC HL,DE borrow sets C and H", .bytes = {0xED, 0x52},
     .before = {{HL, 0}, {DE, 1}, {F, kF5 | kF3}}, .after = {{HL, 0xFFFF}, {F, kS | kH | kN | kC | kF5 | kF3}},
     .t = 15, .r = 1, .pc = 0x102},
    {.name = "SBC HL,DE to zero", .bytes = {0xED, 0x52}, .before = {{HL, 0x1234}, {DE, 0x1234}, {F, 0}},
     .after = {{HL, 0}, {F, kZ | kN}}, .t = 15, .r = 1, .pc = 0x102},
    {.name = "SBC HL,HL with carry", .bytes = {0xED, 0x62}, .before = {{HL, 0x1234}},
     .after = {{HL, 0xFFFF}, {F, kS | kH | kN | kC | kF5 | kF3}}, .t = 15, .r = 1, .pc = 0x102},
    {.name = "SBC HL,SP overflow", .bytes = {0xED, 0x72}, .before = {{HL, 0x8000}, {SP, 1}, {F, kF5 | kF3}},
     .after = {{HL, 0x7FFF}, {F, kPV | kN | kF5 | kF3}}, .t = 15, .r = 1, .pc = 0x102},

    // ADC HL leaves N as it was, set or clear.
    {.name = "ADC HL,BC half carry, N kept set", .bytes = {0xED, 0x4A},
     .before = {{HL, 0x0FFF}, {BC, 1}, {F, kN | kF5 | kF3}}, .after = {{HL, 0x1000}, {F, kH | kN | kF5 | kF3}},
     .t = 15, .r = 1, .pc = 0x102},
    {.name = "ADC HL,DE overflow with carry in, N kept clear", .bytes = {0xED, 0x5A},
     .before = {{HL, 0x7FFF}, {DE, 0}}, .after = {{HL, 0x8000}, {F, kS | kH | kPV | kF5 | kF3}}, .t = 15,
     .r = 1, .pc = 0x102},
    {.name = "ADC HL,HL carry out to zero", .bytes = {0xED, 0x6A}, .before = {{HL, 0x8000}, {F, kF5 | kF3}},
     .after = {{HL, 0}, {F, kZ | kPV | kC | kF5 | kF3}}, .t = 15, .r = 1, .pc = 0x102},
    {.name = "ADC HL,SP", .bytes = {0xED, 0x7A}, .before = {{HL, 0xFFFF}, {SP, 1}, {F, kN | kF5 | kF3}},
     .after = {{HL, 0}, {F, kZ | kH | kN | kC | kF5 | kF3}}, .t = 15, .r = 1, .pc = 0x102},

    {.name = "NEG 0", .bytes = {0xED, 0x44}, .before = {{A, 0}}, .after = {{F, kZ | kN | kF5 | kF3}}, .t = 8,
     .r = 1, .pc = 0x102},
    {.name = "NEG 128", .bytes = {0xED, 0x44}, .before = {{A, 0x80}, {F, 0}}, .after = {{F, kS | kPV | kN | kC}},
     .t = 8, .r = 1, .pc = 0x102},
    {.name = "NEG 1", .bytes = {0xED, 0x44}, .before = {{A, 1}, {F, 0}},
     .after = {{A, 0xFF}, {F, kS | kH | kN | kC}}, .t = 8, .r = 1, .pc = 0x102},
    {.name = "NEG 0x10 has no half borrow", .bytes = {0xED, 0x44}, .before = {{A, 0x10}, {F, kH}},
     .after = {{A, 0xF0}, {F, kS | kN | kC}}, .t = 8, .r = 1, .pc = 0x102},

    {.name = "RRD", .bytes = {0xED, 0x67}, .before = {{A, 0x12}, {HL, 0x4000}, {F, kH | kN | kF5 | kF3 | kC}},
     .memBefore = {{0x4000, 0x34}}, .after = {{A, 0x14}, {F, kPV | kF5 | kF3 | kC}}, .memAfter = {{0x4000, 0x23}},
     .t = 18, .r = 5, .pc = 0x102},
    {.name = "RRD to zero", .bytes = {0xED, 0x67}, .before = {{A, 0x00}, {HL, 0x4000}},
     .memBefore = {{0x4000, 0x30}}, .after = {{F, kZ | kPV | kF5 | kF3 | kC}}, .memAfter = {{0x4000, 0x03}},
     .t = 18, .r = 5, .pc = 0x102},
    {.name = "RLD", .bytes = {0xED, 0x6F}, .before = {{A, 0x12}, {HL, 0x4000}, {F, kH | kN | kF5 | kF3 | kC}},
     .memBefore = {{0x4000, 0x34}}, .after = {{A, 0x13}, {F, kF5 | kF3 | kC}}, .memAfter = {{0x4000, 0x42}},
     .t = 18, .r = 5, .pc = 0x102},
    {.name = "RLD keeps A's high digit", .bytes = {0xED, 0x6F}, .before = {{A, 0x8F}, {HL, 0x4000}, {F, 0}},
     .memBefore = {{0x4000, 0x12}}, .after = {{A, 0x81}, {F, kS | kPV}}, .memAfter = {{0x4000, 0x2F}}, .t = 18,
     .r = 5, .pc = 0x102},
};

TEST(ExecEdTest, ArithmeticNegAndDigitRotates) {
  for (const EdCase& c : kArithmeticCases) RunCase(c);
}

const std::vector<EdCase> kLoadCases = {
    {.name = "LD (nn),BC", .bytes = {0xED, 0x43, 0x00, 0x90}, .before = {{BC, 0x1234}},
     .memAfter = {{0x9000, 0x34}, {0x9001, 0x12}}, .t = 20, .r = 2, .pc = 0x104},
    {.name = "LD (nn),DE", .bytes = {0xED, 0x53, 0x00, 0x90}, .before = {{DE, 0x5678}},
     .memAfter = {{0x9000, 0x78}, {0x9001, 0x56}}, .t = 20, .r = 2, .pc = 0x104},
    {.name = "LD (nn),HL", .bytes = {0xED, 0x63, 0x00, 0x90}, .before = {{HL, 0x9ABC}},
     .memAfter = {{0x9000, 0xBC}, {0x9001, 0x9A}}, .t = 20, .r = 2, .pc = 0x104},
    {.name = "LD (nn),SP", .bytes = {0xED, 0x73, 0x00, 0x90}, .before = {{SP, 0xDEF0}},
     .memAfter = {{0x9000, 0xF0}, {0x9001, 0xDE}}, .t = 20, .r = 2, .pc = 0x104},
    // nn+1 is not wrapped: the high byte goes above the address space, 0 stays.
    {.name = "LD (65535),HL", .bytes = {0xED, 0x63, 0xFF, 0xFF}, .before = {{HL, 0x9ABC}},
     .memAfter = {{0xFFFF, 0xBC}, {0x10000, 0x9A}}, .t = 20, .r = 2, .pc = 0x104},

    {.name = "LD BC,(nn)", .bytes = {0xED, 0x4B, 0x00, 0x90}, .memBefore = {{0x9000, 0x34}, {0x9001, 0x12}},
     .after = {{BC, 0x1234}}, .t = 20, .r = 1, .pc = 0x104},
    {.name = "LD DE,(nn)", .bytes = {0xED, 0x5B, 0x00, 0x90}, .memBefore = {{0x9000, 0x34}, {0x9001, 0x12}},
     .after = {{DE, 0x1234}}, .t = 20, .r = 1, .pc = 0x104},
    {.name = "LD HL,(nn)", .bytes = {0xED, 0x6B, 0x00, 0x90}, .memBefore = {{0x9000, 0x34}, {0x9001, 0x12}},
     .after = {{HL, 0x1234}}, .t = 20, .r = 1, .pc = 0x104},
    {.name = "LD SP,(nn)", .bytes = {0xED, 0x7B, 0x00, 0x90}, .memBefore = {{0x9000, 0x34}, {0x9001, 0x12}},
     .after = {{SP, 0x1234}}, .t = 20, .r = 1, .pc = 0x104},
    {.name = "LD SP,(65535) takes the high byte from above the address space", .bytes = {0xED, 0x7B, 0xFF, 0xFF},
     .memBefore = {{0xFFFF, 0x78}, {0x10000, 0x56}, {0, 0x99}}, .after = {{SP, 0x5678}}, .t = 20, .r = 1,
     .pc = 0x104},

    {.name = "LD I,A", .bytes = {0xED, 0x47}, .before = {{A, 0x5C}}, .after = {{I, 0x5C}}, .t = 9, .r = 0,
     .pc = 0x102},
    {.name = "LD R,A", .bytes = {0xED, 0x4F}, .before = {{A, 0x40}}, .after = {{R, 0x41}}, .t = 9, .pc = 0x102},
    {.name = "LD R,A with A = 255 wraps R to 0", .bytes = {0xED, 0x4F}, .before = {{A, 0xFF}}, .after = {{R, 0}},
     .t = 9, .pc = 0x102},
    {.name = "LD A,I", .bytes = {0xED, 0x57}, .before = {{I, 0x80}, {IFF2, 1}, {F, kH | kN | kF5 | kF3 | kC}},
     .after = {{A, 0x80}, {F, kS | kPV | kF5 | kF3 | kC}}, .t = 9, .r = 1, .pc = 0x102},
    {.name = "LD A,I zero with IFF2 clear", .bytes = {0xED, 0x57}, .before = {{I, 0}, {IFF2, 0}},
     .after = {{A, 0}, {F, kZ | kF5 | kF3 | kC}}, .t = 9, .r = 1, .pc = 0x102},
    // A gets R as it was when the instruction began; the +2 comes after.
    {.name = "LD A,R", .bytes = {0xED, 0x5F}, .before = {{R, 0x7F}, {F, kH | kN}},
     .after = {{A, 0x7F}, {F, kPV}}, .t = 9, .r = 2, .pc = 0x102},
    {.name = "LD A,R at 255", .bytes = {0xED, 0x5F}, .before = {{R, 0xFF}, {IFF2, 0}},
     .after = {{A, 0xFF}, {F, kS | kF5 | kF3 | kC}}, .t = 9, .r = 2, .pc = 0x102},

    {.name = "IM 0", .bytes = {0xED, 0x46}, .before = {{IM, 2}}, .after = {{IM, 0}}, .t = 8, .r = 2, .pc = 0x102},
    {.name = "IM 1", .bytes = {0xED, 0x56}, .before = {{IM, 0}}, .after = {{IM, 1}}, .t = 8, .r = 2, .pc = 0x102},
    {.name = "IM 2", .bytes = {0xED, 0x5E}, .before = {{IM, 0}}, .after = {{IM, 2}}, .t = 8, .r = 2, .pc = 0x102},

    {.name = "RETN copies IFF2 into IFF1", .bytes = {0xED, 0x45}, .before = {{IFF1, 0}, {IFF2, 1}},
     .memBefore = {{0x8000, 0x34}, {0x8001, 0x12}}, .after = {{IFF1, 1}, {SP, 0x8002}}, .t = 14, .r = 1,
     .pc = 0x1234},
    {.name = "RETN with IFF2 clear", .bytes = {0xED, 0x45}, .before = {{IFF1, 1}, {IFF2, 0}},
     .memBefore = {{0x8000, 0x34}, {0x8001, 0x12}}, .after = {{IFF1, 0}, {SP, 0x8002}}, .t = 14, .r = 1,
     .pc = 0x1234},
    {.name = "RETI leaves both flip-flops", .bytes = {0xED, 0x4D}, .before = {{IFF1, 0}, {IFF2, 1}},
     .memBefore = {{0x8000, 0x34}, {0x8001, 0x12}}, .after = {{SP, 0x8002}}, .t = 14, .r = 1, .pc = 0x1234},
    {.name = "RETI pops across the SP wrap", .bytes = {0xED, 0x4D}, .before = {{SP, 0xFFFF}},
     .memBefore = {{0xFFFF, 0x34}, {0, 0x12}, {0x10000, 0x77}}, .after = {{SP, 0x0001}}, .t = 14, .r = 1,
     .pc = 0x1234},
};

TEST(ExecEdTest, LoadsInterruptModesAndReturns) {
  for (const EdCase& c : kLoadCases) RunCase(c);
}

// One pass each; the multi-pass runs are below.
const std::vector<EdCase> kBlockCases = {
    {.name = "LDI", .bytes = {0xED, 0xA0},
     .before = {{HL, 0x4000}, {DE, 0x5000}, {BC, 2}, {F, kS | kZ | kH | kN | kF5 | kF3 | kC}},
     .memBefore = {{0x4000, 0x5A}}, .after = {{HL, 0x4001}, {DE, 0x5001}, {BC, 1}, {F, kS | kZ | kPV | kF5 | kF3 | kC}},
     .memAfter = {{0x5000, 0x5A}}, .t = 16, .r = 1, .pc = 0x102},
    {.name = "LDI last byte, HL wraps", .bytes = {0xED, 0xA0}, .before = {{HL, 0xFFFF}, {DE, 0x5000}, {BC, 1}},
     .memBefore = {{0xFFFF, 0x66}}, .after = {{HL, 0}, {DE, 0x5001}, {BC, 0}}, .memAfter = {{0x5000, 0x66}},
     .t = 16, .r = 1, .pc = 0x102},
    {.name = "LDD", .bytes = {0xED, 0xA8}, .before = {{HL, 0x4000}, {DE, 0x5000}, {BC, 1}, {F, kPV | kH | kN}},
     .memBefore = {{0x4000, 0x5A}}, .after = {{HL, 0x3FFF}, {DE, 0x4FFF}, {BC, 0}, {F, 0}},
     .memAfter = {{0x5000, 0x5A}}, .t = 16, .r = 1, .pc = 0x102},
    {.name = "LDD, HL wraps", .bytes = {0xED, 0xA8}, .before = {{HL, 0}, {DE, 0x5000}, {BC, 2}},
     .memBefore = {{0, 0x11}}, .after = {{HL, 0xFFFF}, {DE, 0x4FFF}, {BC, 1}, {F, kPV | kF5 | kF3 | kC}},
     .memAfter = {{0x5000, 0x11}}, .t = 16, .r = 1, .pc = 0x102},

    {.name = "LDIR last pass", .bytes = {0xED, 0xB0}, .before = {{HL, 0x4000}, {DE, 0x5000}, {BC, 1}},
     .memBefore = {{0x4000, 0x5A}}, .after = {{HL, 0x4001}, {DE, 0x5001}, {BC, 0}}, .memAfter = {{0x5000, 0x5A}},
     .t = 16, .r = 1, .pc = 0x102},
    {.name = "LDIR repeating pass goes back onto the ED byte", .bytes = {0xED, 0xB0},
     .before = {{HL, 0x4000}, {DE, 0x5000}, {BC, 2}}, .memBefore = {{0x4000, 0x5A}},
     .after = {{HL, 0x4001}, {DE, 0x5001}, {BC, 1}, {F, kPV | kF5 | kF3 | kC}}, .memAfter = {{0x5000, 0x5A}},
     .t = 21, .r = 2, .pc = 0x100},
    {.name = "LDIR with BC = 0 wraps BC and repeats", .bytes = {0xED, 0xB0},
     .before = {{HL, 0x4000}, {DE, 0x5000}, {BC, 0}}, .memBefore = {{0x4000, 0x5A}},
     .after = {{HL, 0x4001}, {DE, 0x5001}, {BC, 0xFFFF}, {F, kPV | kF5 | kF3 | kC}}, .memAfter = {{0x5000, 0x5A}},
     .t = 21, .r = 2, .pc = 0x100},
    {.name = "LDDR last pass", .bytes = {0xED, 0xB8}, .before = {{HL, 0x4000}, {DE, 0x5000}, {BC, 1}},
     .memBefore = {{0x4000, 0x5A}}, .after = {{HL, 0x3FFF}, {DE, 0x4FFF}, {BC, 0}}, .memAfter = {{0x5000, 0x5A}},
     .t = 16, .r = 1, .pc = 0x102},
    {.name = "LDDR repeating pass", .bytes = {0xED, 0xB8}, .before = {{HL, 0x4000}, {DE, 0x5000}, {BC, 2}},
     .memBefore = {{0x4000, 0x5A}}, .after = {{HL, 0x3FFF}, {DE, 0x4FFF}, {BC, 1}, {F, kPV | kF5 | kF3 | kC}},
     .memAfter = {{0x5000, 0x5A}}, .t = 21, .r = 1, .pc = 0x100},

    // CPI takes S and H from the 8-bit compare, as CPIR does: 0 - 1 is
    // negative (S) with a half borrow (H); 0x20 - 0x11 is positive with one.
    {.name = "CPI below: S and H set, carry kept", .bytes = {0xED, 0xA1},
     .before = {{A, 0x00}, {HL, 0x4000}, {BC, 2}}, .memBefore = {{0x4000, 0x01}},
     .after = {{HL, 0x4001}, {BC, 1}, {F, kS | kH | kPV | kN | kF5 | kF3 | kC}}, .t = 16, .r = 0, .pc = 0x102},
    {.name = "CPI half borrow only, last byte", .bytes = {0xED, 0xA1},
     .before = {{A, 0x20}, {HL, 0x4000}, {BC, 1}, {F, 0}}, .memBefore = {{0x4000, 0x11}},
     .after = {{HL, 0x4001}, {BC, 0}, {F, kH | kN}}, .t = 16, .r = 0, .pc = 0x102},
    {.name = "CPI match", .bytes = {0xED, 0xA1}, .before = {{A, 0x42}, {HL, 0x4000}, {BC, 3}, {F, kS | kH}},
     .memBefore = {{0x4000, 0x42}}, .after = {{HL, 0x4001}, {BC, 2}, {F, kZ | kPV | kN}}, .t = 16, .r = 0,
     .pc = 0x102},
    {.name = "CPI difference 0x80", .bytes = {0xED, 0xA1}, .before = {{A, 0x90}, {HL, 0xFFFF}, {BC, 2}},
     .memBefore = {{0xFFFF, 0x10}}, .after = {{HL, 0}, {BC, 1}, {F, kS | kPV | kN | kF5 | kF3 | kC}}, .t = 16,
     .r = 0, .pc = 0x102},

    {.name = "CPIR match at the first byte", .bytes = {0xED, 0xB1}, .before = {{A, 0x42}, {HL, 0x4000}, {BC, 5}},
     .memBefore = {{0x4000, 0x42}}, .after = {{HL, 0x4001}, {BC, 4}, {F, kZ | kPV | kN | kF5 | kF3}}, .t = 16,
     .r = 1, .pc = 0x102},
    {.name = "CPIR repeating pass clears the carry", .bytes = {0xED, 0xB1},
     .before = {{A, 0x01}, {HL, 0x4000}, {BC, 2}}, .memBefore = {{0x4000, 0x05}},
     .after = {{HL, 0x4001}, {BC, 1}, {F, kS | kH | kPV | kN | kF5 | kF3}}, .t = 21, .r = 1, .pc = 0x100},
    {.name = "CPIR last byte without a match keeps the compare's carry", .bytes = {0xED, 0xB1},
     .before = {{A, 0x01}, {HL, 0x4000}, {BC, 1}, {F, 0}}, .memBefore = {{0x4000, 0x05}},
     .after = {{HL, 0x4001}, {BC, 0}, {F, kS | kH | kN | kC}}, .t = 16, .r = 1, .pc = 0x102},
};

TEST(ExecEdTest, BlockInstructionsOnePass) {
  for (const EdCase& c : kBlockCases) RunCase(c);
}

// The 49 second bytes this machine executes; every other one is reported.
constexpr std::array<int, 49> kExecuted = {
    0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4D, 0x4F, 0x50, 0x51, 0x52,
    0x53, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x5B, 0x5E, 0x5F, 0x60, 0x61, 0x62, 0x63, 0x67, 0x68, 0x69, 0x6A,
    0x6B, 0x6F, 0x72, 0x73, 0x78, 0x79, 0x7A, 0x7B, 0xA0, 0xA1, 0xA3, 0xA8, 0xB0, 0xB1, 0xB8,
};

TEST(ExecEdTest, EverySecondByteEitherExecutesOrIsReportedUntouched) {
  for (int op = 0; op < 256; ++op) {
    SCOPED_TRACE(testing::Message() << "ED " << std::hex << op);
    auto cpu = std::make_unique<Cpu>();
    Load(*cpu, Baseline());
    cpu->Mem[kOrigin] = 0xED;
    cpu->Mem[kOrigin + 1] = static_cast<uint8_t>(op);
    cpu->Mem[kOrigin + 3] = 0x90;  // nn = 0x9000 for the forms that take one
    for (int i = 0; i < 16; ++i) cpu->Mem[0x4044 + i] = static_cast<uint8_t>(0x30 + i);
    Regs before = Capture(*cpu);
    auto mem = std::make_unique<Mem>(cpu->Mem);
    const auto ports = cpu->PortIn;

    cpu->Step();

    EXPECT_EQ(cpu->PrefixClass, Prefix::None);
    const bool executed = std::find(kExecuted.begin(), kExecuted.end(), op) != kExecuted.end();
    if (executed) {
      EXPECT_EQ(cpu->Detached().missingReports, 0);
      EXPECT_GT(cpu->TStates, 0);
    } else {
      EXPECT_EQ(cpu->Detached().missingReports, 1);
      // Nothing moves but PC, which the prefix step left on the second byte.
      before[int(PC)] = kOrigin + 1;
      ExpectRegs(Capture(*cpu), before);
      ExpectSameMemory(cpu->Mem, *mem);
      EXPECT_EQ(cpu->PortIn, ports);
    }
  }
}

// A reported second byte is executed next as an unprefixed opcode.
TEST(ExecEdTest, AfterAReportTheSecondByteRunsUnprefixed) {
  auto cpu = std::make_unique<Cpu>();
  cpu->PC = kOrigin;
  cpu->Mem[kOrigin] = 0xED;
  cpu->Mem[kOrigin + 1] = 0x3C;  // INC A once reported
  cpu->A = 7;
  cpu->Step();
  EXPECT_EQ(cpu->Detached().missingReports, 1);
  EXPECT_EQ(cpu->A, 7);
  cpu->Step();
  EXPECT_EQ(cpu->A, 8);
  EXPECT_EQ(cpu->PC, kOrigin + 2);
  EXPECT_EQ(cpu->TStates, 4);
}

// ---- repeating block instructions across Step() calls ----

struct Pass {
  int32_t pc, tStates, r, bc;
};

class BlockRunTest : public testing::Test {
 protected:
  void SetUp() override {
    cpu->PC = kOrigin;
    cpu->R = 0x10;
    cpu->TStates = 0;
  }
  void Program(int32_t op) {
    cpu->Mem[kOrigin] = 0xED;
    cpu->Mem[kOrigin + 1] = static_cast<uint8_t>(op);
  }
  void SetPair(int32_t& high, int32_t& low, int32_t value) {
    high = value >> 8;
    low = value & 255;
  }
  // Each Step() is one pass; between passes PC sits on the ED byte.
  void ExpectPasses(const std::vector<Pass>& passes) {
    for (size_t i = 0; i < passes.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "pass " << i + 1);
      cpu->Step();
      EXPECT_EQ(cpu->PC, passes[i].pc);
      EXPECT_EQ(cpu->TStates, passes[i].tStates);
      EXPECT_EQ(cpu->R, passes[i].r);
      EXPECT_EQ(cpu->B * 256 + cpu->C, passes[i].bc);
      EXPECT_EQ(cpu->PrefixClass, Prefix::None);
    }
    EXPECT_EQ(cpu->Detached().missingReports, 0);
  }

  std::unique_ptr<Cpu> cpu = std::make_unique<Cpu>();
};

TEST_F(BlockRunTest, LdirCopiesThreeBytesInThreeSteps) {
  Program(0xB0);
  SetPair(cpu->H, cpu->L, 0x4000);
  SetPair(cpu->D, cpu->E, 0x5000);
  SetPair(cpu->B, cpu->C, 3);
  cpu->Mem[0x4000] = 1;
  cpu->Mem[0x4001] = 2;
  cpu->Mem[0x4002] = 3;
  cpu->Mem[0x4003] = 4;
  ExpectPasses({{kOrigin, 21, 0x12, 2}, {kOrigin, 42, 0x14, 1}, {kOrigin + 2, 58, 0x15, 0}});
  EXPECT_EQ(cpu->H * 256 + cpu->L, 0x4003);
  EXPECT_EQ(cpu->D * 256 + cpu->E, 0x5003);
  EXPECT_EQ(cpu->Mem[0x5000], 1);
  EXPECT_EQ(cpu->Mem[0x5001], 2);
  EXPECT_EQ(cpu->Mem[0x5002], 3);
  EXPECT_EQ(cpu->Mem[0x5003], 0);
  EXPECT_EQ(cpu->FlagPV, 0);
}

TEST_F(BlockRunTest, LddrRaisesROncePerPass) {
  Program(0xB8);
  SetPair(cpu->H, cpu->L, 0x4002);
  SetPair(cpu->D, cpu->E, 0x5002);
  SetPair(cpu->B, cpu->C, 3);
  cpu->Mem[0x4000] = 1;
  cpu->Mem[0x4001] = 2;
  cpu->Mem[0x4002] = 3;
  ExpectPasses({{kOrigin, 21, 0x11, 2}, {kOrigin, 42, 0x12, 1}, {kOrigin + 2, 58, 0x13, 0}});
  EXPECT_EQ(cpu->H * 256 + cpu->L, 0x3FFF);
  EXPECT_EQ(cpu->D * 256 + cpu->E, 0x4FFF);
  EXPECT_EQ(cpu->Mem[0x5000], 1);
  EXPECT_EQ(cpu->Mem[0x5001], 2);
  EXPECT_EQ(cpu->Mem[0x5002], 3);
}

TEST_F(BlockRunTest, CpirWithoutAMatchRunsOutOfCount) {
  Program(0xB1);
  cpu->A = 0x99;
  SetPair(cpu->H, cpu->L, 0x4000);
  SetPair(cpu->B, cpu->C, 2);
  cpu->Mem[0x4000] = 1;
  cpu->Mem[0x4001] = 2;
  cpu->Mem[0x4002] = 0x99;  // just past the count: must not be reached
  ExpectPasses({{kOrigin, 21, 0x11, 1}, {kOrigin + 2, 37, 0x12, 0}});
  EXPECT_EQ(cpu->H * 256 + cpu->L, 0x4002);
  EXPECT_EQ(cpu->FlagPV, 0);
  EXPECT_EQ(cpu->FlagZ, 0);
}

TEST_F(BlockRunTest, CpirStopsAtTheMatch) {
  Program(0xB1);
  cpu->A = 0x42;
  SetPair(cpu->H, cpu->L, 0x4000);
  SetPair(cpu->B, cpu->C, 10);
  cpu->Mem[0x4000] = 1;
  cpu->Mem[0x4001] = 0x42;
  ExpectPasses({{kOrigin, 21, 0x11, 9}, {kOrigin + 2, 37, 0x12, 8}});
  EXPECT_EQ(cpu->H * 256 + cpu->L, 0x4002);
  EXPECT_EQ(cpu->FlagZ, 1);
  EXPECT_EQ(cpu->FlagPV, 1);
}

// Passes are whole instructions to the loop, so a frame can end in the middle
// of a block copy and the copy carries on afterwards.
TEST_F(BlockRunTest, FrameEndsBetweenPasses) {
  Program(0xB0);
  SetPair(cpu->H, cpu->L, 0x4000);
  SetPair(cpu->D, cpu->E, 0x5000);
  SetPair(cpu->B, cpu->C, 2);
  cpu->TStates = kFrameTStates - 10;
  EXPECT_TRUE(cpu->Step());
  EXPECT_EQ(cpu->Detached().frameEnds, 1);
  EXPECT_EQ(cpu->TStates, 0);
  EXPECT_EQ(cpu->PC, kOrigin);
  EXPECT_FALSE(cpu->Step());
  EXPECT_EQ(cpu->PC, kOrigin + 2);
  EXPECT_EQ(cpu->TStates, 16);
  EXPECT_EQ(cpu->B * 256 + cpu->C, 0);
}

}  // namespace
}  // namespace primo
