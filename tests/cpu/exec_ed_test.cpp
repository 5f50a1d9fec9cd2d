// ED group: each implemented second byte against its effect and its costs,
// the exact boundary between executed and reported second bytes, and the
// repeating block instructions as the loop sees them, one pass per Step().
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "step_case.h"

namespace primo::step_test {
namespace {

// The ED byte sits here and the second byte at kOrigin + 1. A reported second byte leaves PC on
// kOrigin + 1, and a finished two-byte instruction leaves it on kOrigin + 2.
constexpr int32_t kOrigin = 0x100;  // the ED byte; the second byte follows

// Distinct values everywhere, none with bit 4 set (so an OUT of the wrong
// register makes no speaker pulse), carry and bits 5/3 set.
void Baseline(Cpu& c) {
  // A, B, C, D, E, H and L all differ (0x0A to 0x0E, 0x40, 0x44). A case that reads or writes the
  // wrong register therefore shows up as a wrong value.
  Set(c, Reg::A, 0x0A);
  Set(c, Reg::BC, 0x0B0C);
  Set(c, Reg::DE, 0x0D0E);
  // HL points at the 16 bytes that the all-second-bytes test seeds from 0x4044. Any (HL) read
  // there sees 0x30 and up, not empty memory.
  Set(c, Reg::HL, 0x4044);
  // SP at 0x8000 is where the RETN and RETI cases put their return address (0x34, 0x12), so they
  // pop 0x1234 and leave SP at 0x8002.
  Set(c, Reg::SP, 0x8000);
  Set(c, Reg::I, 0x11);
  // R starts away from 0, so a case's .r increment is checked against a known base.
  Set(c, Reg::R, 0x20);
  Set(c, Reg::IM, 1);
  // IFF1 and IFF2 differ on purpose. RETN copying IFF2 over IFF1 then changes something, and LD
  // A,R, which lists no IFF2, gets P/V set from this IFF2 = 1.
  Set(c, Reg::IFF1, 0);
  Set(c, Reg::IFF2, 1);
  // Carry in: SBC HL,BC with carry gives 0x1000 - 1 - 1 = 0x0FFE, and ADC HL,DE gives 0x7FFF + 0 +
  // 1 = 0x8000. Bits 5 and 3 are set too, so a case that must clear them shows it.
  Set(c, Reg::F, Flags("--5-3--C"));
  Set(c, Reg::PC, kOrigin);
}

// Every ED case starts from Baseline, so it lists only the registers it needs. Anything it omits,
// such as F in SBC HL,BC, comes from the values above.
void RunEdCase(const StepCase& c) { RunCase(c, Baseline); }

using enum Reg;

// Port 5 holds 0x81; the read sees bit 5 set while T < 250. B is 0x0B
// throughout, so a port formed from BC (0x0B05) would read 0.
const std::vector<StepCase> kPortCases = {
    {.name = "IN B,(C)", .bytes = {0xED, 0x40}, .before = {{C, 5}}, .after = {{B, 0xA1}, {F, Flags("S-5-3--C")}},
     .t = 12, .pc = 2, .r = 1, .portsBefore = {{5, 0x81}}},
    {.name = "IN C,(C)", .bytes = {0xED, 0x48}, .before = {{C, 5}}, .after = {{C, 0xA1}, {F, Flags("S-5-3--C")}},
     .t = 12, .pc = 2, .r = 1, .portsBefore = {{5, 0x81}}},
    {.name = "IN D,(C)", .bytes = {0xED, 0x50}, .before = {{C, 5}}, .after = {{D, 0xA1}, {F, Flags("S-5-3--C")}},
     .t = 12, .pc = 2, .r = 1, .portsBefore = {{5, 0x81}}},
    {.name = "IN E,(C)", .bytes = {0xED, 0x58}, .before = {{C, 5}}, .after = {{E, 0xA1}, {F, Flags("S-5-3--C")}},
     .t = 12, .pc = 2, .r = 1, .portsBefore = {{5, 0x81}}},
    {.name = "IN H,(C)", .bytes = {0xED, 0x60}, .before = {{C, 5}}, .after = {{H, 0xA1}, {F, Flags("S-5-3--C")}},
     .t = 12, .pc = 2, .r = 1, .portsBefore = {{5, 0x81}}},
    {.name = "IN L,(C)", .bytes = {0xED, 0x68}, .before = {{C, 5}}, .after = {{L, 0xA1}, {F, Flags("S-5-3--C")}},
     .t = 12, .pc = 2, .r = 1, .portsBefore = {{5, 0x81}}},
    {.name = "IN A,(C)", .bytes = {0xED, 0x78}, .before = {{C, 5}, {F, Flags("---H--N-")}},
     .after = {{A, 0xA1}, {F, Flags("S-------")}}, .t = 12, .pc = 2, .r = 1, .portsBefore = {{5, 0x81}}},
    {.name = "IN A,(C) from T 250 sees bit 5 clear", .bytes = {0xED, 0x78}, .before = {{C, 5}, {T, 250}},
     .after = {{A, 0x81}, {F, Flags("S-5-3P-C")}}, .t = 12, .pc = 2, .r = 1, .portsBefore = {{5, 0xA1}}},
    {.name = "IN A,(C) above port 63 reads 0", .bytes = {0xED, 0x78}, .before = {{C, 64}},
     .after = {{A, 0}, {F, Flags("-Z5-3P-C")}}, .t = 12, .pc = 2, .r = 1, .portsBefore = {{64, 0xFF}}},

    // Port 16, value with bit 4: one speaker pulse when the right register goes out.
    {.name = "OUT (C),B", .bytes = {0xED, 0x41}, .before = {{C, 0x10}, {B, 0x30}}, .after = {{Speaker, 1}},
     .t = 12, .pc = 2, .r = 1},
    {.name = "OUT (C),C", .bytes = {0xED, 0x49}, .before = {{C, 0x10}}, .after = {{Speaker, 1}}, .t = 12,
     .pc = 2, .r = 1},
    {.name = "OUT (C),D", .bytes = {0xED, 0x51}, .before = {{C, 0x10}, {D, 0x30}}, .after = {{Speaker, 1}},
     .t = 12, .pc = 2, .r = 1},
    {.name = "OUT (C),E", .bytes = {0xED, 0x59}, .before = {{C, 0x10}, {E, 0x30}}, .after = {{Speaker, 1}},
     .t = 12, .pc = 2, .r = 1},
    {.name = "OUT (C),H", .bytes = {0xED, 0x61}, .before = {{C, 0x10}, {H, 0x30}}, .after = {{Speaker, 1}},
     .t = 12, .pc = 2, .r = 1},
    {.name = "OUT (C),L", .bytes = {0xED, 0x69}, .before = {{C, 0x10}, {L, 0x30}}, .after = {{Speaker, 1}},
     .t = 12, .pc = 2, .r = 1},
    {.name = "OUT (C),A leaves every flag", .bytes = {0xED, 0x79},
     .before = {{C, 0x10}, {A, 0x30}, {F, Flags("SZ5H3PNC")}}, .after = {{Speaker, 1}}, .t = 12, .pc = 2,
     .r = 1},
    {.name = "OUT (C),A to port 30 toggles the background, B plays no part", .bytes = {0xED, 0x79},
     .before = {{B, 0x12}, {C, 30}, {A, 0x10}, {F, Flags("--------")}}, .after = {{Speaker, 1}, {Toggles, 1}},
     .t = 12, .pc = 2, .r = 1},
    {.name = "OUT (C),A above port 63 does nothing", .bytes = {0xED, 0x79}, .before = {{C, 30 + 64}, {A, 0x10}},
     .t = 12, .pc = 2, .r = 1},

    // OUTI fills the latch IN reads and never goes through the output path.
    {.name = "OUTI", .bytes = {0xED, 0xA3}, .before = {{HL, 0x4000}, {B, 1}, {C, 7}},
     .memBefore = {{0x4000, 0x5A}}, .after = {{HL, 0x4001}, {B, 0}, {F, Flags("-Z5-3-NC")}}, .t = 16, .pc = 2,
     .r = 0, .portsAfter = {{7, 0x5A}}},
    {.name = "OUTI to port 30 with bit 4 set calls no output hook", .bytes = {0xED, 0xA3},
     .before = {{HL, 0x4000}, {B, 0x80}, {C, 30}, {F, Flags("--------")}}, .memBefore = {{0x4000, 0x10}},
     .after = {{HL, 0x4001}, {B, 0x7F}, {F, Flags("---H-PN-")}}, .t = 16, .pc = 2, .r = 0,
     .portsAfter = {{30, 0x10}}},
    // There is no latch 255: nothing is stored, B, flags and HL step as usual.
    {.name = "OUTI with C = 255 stores nothing", .bytes = {0xED, 0xA3},
     .before = {{HL, 0xFFFF}, {B, 0}, {C, 255}}, .memBefore = {{0xFFFF, 0x77}},
     .after = {{HL, 0x0000}, {B, 0xFF}, {F, Flags("S-5H3-NC")}}, .t = 16, .pc = 2, .r = 0},
};

// Runs each IN, OUT and OUTI case from Baseline. Port values go in through portsBefore, and OUTI's
// latch contents are checked through portsAfter.
TEST(ExecEdTest, PortInstructions) {
  for (const StepCase& c : kPortCases) RunEdCase(c);
}

// Worked SBC HL,SP overflow: 0x8000 - 1 = 0x7FFF turns negative into positive, so P/V is set. For
// ADC HL,HL, 0x8000 + 0x8000 = 0x10000 wraps to 0 with Z, C and P/V. NEG 128 gives 0x80 again,
// with P/V and C.
const std::vector<StepCase> kArithmeticCases = {
    {.name = "SBC HL,BC with carry", .bytes = {0xED, 0x42}, .before = {{HL, 0x1000}, {BC, 0x0001}},
     .after = {{HL, 0x0FFE}, {F, Flags("--5-3-N-")}}, .t = 15, .pc = 2, .r = 1},
    {.name = "SBC HL,DE borrow sets C and H", .bytes = {0xED, 0x52},
     .before = {{HL, 0}, {DE, 1}, {F, Flags("--5-3---")}}, .after = {{HL, 0xFFFF}, {F, Flags("S-5H3-NC")}},
     .t = 15, .pc = 2, .r = 1},
    {.name = "SBC HL,DE to zero", .bytes = {0xED, 0x52},
     .before = {{HL, 0x1234}, {DE, 0x1234}, {F, Flags("--------")}}, .after = {{HL, 0}, {F, Flags("-Z----N-")}},
     .t = 15, .pc = 2, .r = 1},
    {.name = "SBC HL,HL with carry", .bytes = {0xED, 0x62}, .before = {{HL, 0x1234}},
     .after = {{HL, 0xFFFF}, {F, Flags("S-5H3-NC")}}, .t = 15, .pc = 2, .r = 1},
    {.name = "SBC HL,SP overflow", .bytes = {0xED, 0x72},
     .before = {{HL, 0x8000}, {SP, 1}, {F, Flags("--5-3---")}}, .after = {{HL, 0x7FFF}, {F, Flags("--5-3PN-")}},
     .t = 15, .pc = 2, .r = 1},

    // ADC HL leaves N as it was, set or clear.
    {.name = "ADC HL,BC half carry, N kept set", .bytes = {0xED, 0x4A},
     .before = {{HL, 0x0FFF}, {BC, 1}, {F, Flags("--5-3-N-")}}, .after = {{HL, 0x1000}, {F, Flags("--5H3-N-")}},
     .t = 15, .pc = 2, .r = 1},
    {.name = "ADC HL,DE overflow with carry in, N kept clear", .bytes = {0xED, 0x5A},
     .before = {{HL, 0x7FFF}, {DE, 0}}, .after = {{HL, 0x8000}, {F, Flags("S-5H3P--")}}, .t = 15, .pc = 2,
     .r = 1},
    {.name = "ADC HL,HL carry out to zero", .bytes = {0xED, 0x6A},
     .before = {{HL, 0x8000}, {F, Flags("--5-3---")}}, .after = {{HL, 0}, {F, Flags("-Z5-3P-C")}}, .t = 15,
     .pc = 2, .r = 1},
    {.name = "ADC HL,SP", .bytes = {0xED, 0x7A}, .before = {{HL, 0xFFFF}, {SP, 1}, {F, Flags("--5-3-N-")}},
     .after = {{HL, 0}, {F, Flags("-Z5H3-NC")}}, .t = 15, .pc = 2, .r = 1},

    {.name = "NEG 0", .bytes = {0xED, 0x44}, .before = {{A, 0}}, .after = {{F, Flags("-Z5-3-N-")}}, .t = 8,
     .pc = 2, .r = 1},
    {.name = "NEG 128", .bytes = {0xED, 0x44}, .before = {{A, 0x80}, {F, Flags("--------")}},
     .after = {{F, Flags("S----PNC")}}, .t = 8, .pc = 2, .r = 1},
    {.name = "NEG 1", .bytes = {0xED, 0x44}, .before = {{A, 1}, {F, Flags("--------")}},
     .after = {{A, 0xFF}, {F, Flags("S--H--NC")}}, .t = 8, .pc = 2, .r = 1},
    {.name = "NEG 0x10 has no half borrow", .bytes = {0xED, 0x44}, .before = {{A, 0x10}, {F, Flags("---H----")}},
     .after = {{A, 0xF0}, {F, Flags("S-----NC")}}, .t = 8, .pc = 2, .r = 1},

    {.name = "RRD", .bytes = {0xED, 0x67}, .before = {{A, 0x12}, {HL, 0x4000}, {F, Flags("--5H3-NC")}},
     .memBefore = {{0x4000, 0x34}}, .after = {{A, 0x14}, {F, Flags("--5-3P-C")}}, .memAfter = {{0x4000, 0x23}},
     .t = 18, .pc = 2, .r = 5},
    {.name = "RRD to zero", .bytes = {0xED, 0x67}, .before = {{A, 0x00}, {HL, 0x4000}},
     .memBefore = {{0x4000, 0x30}}, .after = {{F, Flags("-Z5-3P-C")}}, .memAfter = {{0x4000, 0x03}}, .t = 18,
     .pc = 2, .r = 5},
    {.name = "RLD", .bytes = {0xED, 0x6F}, .before = {{A, 0x12}, {HL, 0x4000}, {F, Flags("--5H3-NC")}},
     .memBefore = {{0x4000, 0x34}}, .after = {{A, 0x13}, {F, Flags("--5-3--C")}}, .memAfter = {{0x4000, 0x42}},
     .t = 18, .pc = 2, .r = 5},
    {.name = "RLD keeps A's high digit", .bytes = {0xED, 0x6F},
     .before = {{A, 0x8F}, {HL, 0x4000}, {F, Flags("--------")}}, .memBefore = {{0x4000, 0x12}},
     .after = {{A, 0x81}, {F, Flags("S----P--")}}, .memAfter = {{0x4000, 0x2F}}, .t = 18, .pc = 2, .r = 5},
};

// Runs the 16-bit SBC/ADC, NEG and RRD/RLD cases. RRD and RLD expect t = 18 and r = 5.
TEST(ExecEdTest, ArithmeticNegAndDigitRotates) {
  for (const StepCase& c : kArithmeticCases) RunEdCase(c);
}

// The store cases write the low byte at nn and the high byte at nn + 1, as 0x9000 = 0x34 and
// 0x9001 = 0x12 for BC 0x1234. The loads read them back the same way round.
const std::vector<StepCase> kLoadCases = {
    {.name = "LD (nn),BC", .bytes = {0xED, 0x43, 0x00, 0x90}, .before = {{BC, 0x1234}},
     .memAfter = {{0x9000, 0x34}, {0x9001, 0x12}}, .t = 20, .pc = 4, .r = 2},
    {.name = "LD (nn),DE", .bytes = {0xED, 0x53, 0x00, 0x90}, .before = {{DE, 0x5678}},
     .memAfter = {{0x9000, 0x78}, {0x9001, 0x56}}, .t = 20, .pc = 4, .r = 2},
    {.name = "LD (nn),HL", .bytes = {0xED, 0x63, 0x00, 0x90}, .before = {{HL, 0x9ABC}},
     .memAfter = {{0x9000, 0xBC}, {0x9001, 0x9A}}, .t = 20, .pc = 4, .r = 2},
    {.name = "LD (nn),SP", .bytes = {0xED, 0x73, 0x00, 0x90}, .before = {{SP, 0xDEF0}},
     .memAfter = {{0x9000, 0xF0}, {0x9001, 0xDE}}, .t = 20, .pc = 4, .r = 2},
    // nn+1 is not wrapped: the high byte goes above the address space, 0 stays.
    {.name = "LD (65535),HL", .bytes = {0xED, 0x63, 0xFF, 0xFF}, .before = {{HL, 0x9ABC}},
     .memAfter = {{0xFFFF, 0xBC}, {0x10000, 0x9A}}, .t = 20, .pc = 4, .r = 2},

    {.name = "LD BC,(nn)", .bytes = {0xED, 0x4B, 0x00, 0x90}, .memBefore = {{0x9000, 0x34}, {0x9001, 0x12}},
     .after = {{BC, 0x1234}}, .t = 20, .pc = 4, .r = 1},
    {.name = "LD DE,(nn)", .bytes = {0xED, 0x5B, 0x00, 0x90}, .memBefore = {{0x9000, 0x34}, {0x9001, 0x12}},
     .after = {{DE, 0x1234}}, .t = 20, .pc = 4, .r = 1},
    {.name = "LD HL,(nn)", .bytes = {0xED, 0x6B, 0x00, 0x90}, .memBefore = {{0x9000, 0x34}, {0x9001, 0x12}},
     .after = {{HL, 0x1234}}, .t = 20, .pc = 4, .r = 1},
    {.name = "LD SP,(nn)", .bytes = {0xED, 0x7B, 0x00, 0x90}, .memBefore = {{0x9000, 0x34}, {0x9001, 0x12}},
     .after = {{SP, 0x1234}}, .t = 20, .pc = 4, .r = 1},
    {.name = "LD SP,(65535) takes the high byte from above the address space", .bytes = {0xED, 0x7B, 0xFF, 0xFF},
     .memBefore = {{0xFFFF, 0x78}, {0x10000, 0x56}, {0, 0x99}}, .after = {{SP, 0x5678}}, .t = 20, .pc = 4,
     .r = 1},

    {.name = "LD I,A", .bytes = {0xED, 0x47}, .before = {{A, 0x5C}}, .after = {{I, 0x5C}}, .t = 9, .pc = 2,
     .r = 0},
    {.name = "LD R,A", .bytes = {0xED, 0x4F}, .before = {{A, 0x40}}, .after = {{R, 0x41}}, .t = 9, .pc = 2},
    {.name = "LD R,A with A = 255 wraps R to 0", .bytes = {0xED, 0x4F}, .before = {{A, 0xFF}}, .after = {{R, 0}},
     .t = 9, .pc = 2},
    {.name = "LD A,I", .bytes = {0xED, 0x57}, .before = {{I, 0x80}, {IFF2, 1}, {F, Flags("--5H3-NC")}},
     .after = {{A, 0x80}, {F, Flags("S-5-3P-C")}}, .t = 9, .pc = 2, .r = 1},
    {.name = "LD A,I zero with IFF2 clear", .bytes = {0xED, 0x57}, .before = {{I, 0}, {IFF2, 0}},
     .after = {{A, 0}, {F, Flags("-Z5-3--C")}}, .t = 9, .pc = 2, .r = 1},
    // A gets R as it was when the instruction began; the +2 comes after.
    {.name = "LD A,R", .bytes = {0xED, 0x5F}, .before = {{R, 0x7F}, {F, Flags("---H--N-")}},
     .after = {{A, 0x7F}, {F, Flags("-----P--")}}, .t = 9, .pc = 2, .r = 2},
    {.name = "LD A,R at 255", .bytes = {0xED, 0x5F}, .before = {{R, 0xFF}, {IFF2, 0}},
     .after = {{A, 0xFF}, {F, Flags("S-5-3--C")}}, .t = 9, .pc = 2, .r = 2},

    {.name = "IM 0", .bytes = {0xED, 0x46}, .before = {{IM, 2}}, .after = {{IM, 0}}, .t = 8, .pc = 2, .r = 2},
    {.name = "IM 1", .bytes = {0xED, 0x56}, .before = {{IM, 0}}, .after = {{IM, 1}}, .t = 8, .pc = 2, .r = 2},
    {.name = "IM 2", .bytes = {0xED, 0x5E}, .before = {{IM, 0}}, .after = {{IM, 2}}, .t = 8, .pc = 2, .r = 2},

    {.name = "RETN copies IFF2 into IFF1", .bytes = {0xED, 0x45}, .before = {{IFF1, 0}, {IFF2, 1}},
     .memBefore = {{0x8000, 0x34}, {0x8001, 0x12}}, .after = {{IFF1, 1}, {SP, 0x8002}, {PC, 0x1234}}, .t = 14,
     .pc = 0, .r = 1},
    {.name = "RETN with IFF2 clear", .bytes = {0xED, 0x45}, .before = {{IFF1, 1}, {IFF2, 0}},
     .memBefore = {{0x8000, 0x34}, {0x8001, 0x12}}, .after = {{IFF1, 0}, {SP, 0x8002}, {PC, 0x1234}}, .t = 14,
     .pc = 0, .r = 1},
    {.name = "RETI leaves both flip-flops", .bytes = {0xED, 0x4D}, .before = {{IFF1, 0}, {IFF2, 1}},
     .memBefore = {{0x8000, 0x34}, {0x8001, 0x12}}, .after = {{SP, 0x8002}, {PC, 0x1234}}, .t = 14, .pc = 0,
     .r = 1},
    {.name = "RETI pops across the SP wrap", .bytes = {0xED, 0x4D}, .before = {{SP, 0xFFFF}},
     .memBefore = {{0xFFFF, 0x34}, {0, 0x12}, {0x10000, 0x77}}, .after = {{SP, 0x0001}, {PC, 0x1234}}, .t = 14,
     .pc = 0, .r = 1},
};

// Runs the 16-bit loads, the I/R transfers, the IM changes and RETN/RETI. The returns set PC
// themselves, which is why their .pc offset is 0.
TEST(ExecEdTest, LoadsInterruptModesAndReturns) {
  for (const StepCase& c : kLoadCases) RunEdCase(c);
}

// One pass each; the multi-pass runs are below.
const std::vector<StepCase> kBlockCases = {
    {.name = "LDI", .bytes = {0xED, 0xA0},
     .before = {{HL, 0x4000}, {DE, 0x5000}, {BC, 2}, {F, Flags("SZ5H3-NC")}}, .memBefore = {{0x4000, 0x5A}},
     .after = {{HL, 0x4001}, {DE, 0x5001}, {BC, 1}, {F, Flags("SZ5-3P-C")}}, .memAfter = {{0x5000, 0x5A}},
     .t = 16, .pc = 2, .r = 1},
    {.name = "LDI last byte, HL wraps", .bytes = {0xED, 0xA0}, .before = {{HL, 0xFFFF}, {DE, 0x5000}, {BC, 1}},
     .memBefore = {{0xFFFF, 0x66}}, .after = {{HL, 0}, {DE, 0x5001}, {BC, 0}}, .memAfter = {{0x5000, 0x66}},
     .t = 16, .pc = 2, .r = 1},
    {.name = "LDD", .bytes = {0xED, 0xA8},
     .before = {{HL, 0x4000}, {DE, 0x5000}, {BC, 1}, {F, Flags("---H-PN-")}}, .memBefore = {{0x4000, 0x5A}},
     .after = {{HL, 0x3FFF}, {DE, 0x4FFF}, {BC, 0}, {F, Flags("--------")}}, .memAfter = {{0x5000, 0x5A}},
     .t = 16, .pc = 2, .r = 1},
    {.name = "LDD, HL wraps", .bytes = {0xED, 0xA8}, .before = {{HL, 0}, {DE, 0x5000}, {BC, 2}},
     .memBefore = {{0, 0x11}}, .after = {{HL, 0xFFFF}, {DE, 0x4FFF}, {BC, 1}, {F, Flags("--5-3P-C")}},
     .memAfter = {{0x5000, 0x11}}, .t = 16, .pc = 2, .r = 1},

    {.name = "LDIR last pass", .bytes = {0xED, 0xB0}, .before = {{HL, 0x4000}, {DE, 0x5000}, {BC, 1}},
     .memBefore = {{0x4000, 0x5A}}, .after = {{HL, 0x4001}, {DE, 0x5001}, {BC, 0}}, .memAfter = {{0x5000, 0x5A}},
     .t = 16, .pc = 2, .r = 1},
    {.name = "LDIR repeating pass goes back onto the ED byte", .bytes = {0xED, 0xB0},
     .before = {{HL, 0x4000}, {DE, 0x5000}, {BC, 2}}, .memBefore = {{0x4000, 0x5A}},
     .after = {{HL, 0x4001}, {DE, 0x5001}, {BC, 1}, {F, Flags("--5-3P-C")}}, .memAfter = {{0x5000, 0x5A}},
     .t = 21, .pc = 0, .r = 2},
    {.name = "LDIR with BC = 0 wraps BC and repeats", .bytes = {0xED, 0xB0},
     .before = {{HL, 0x4000}, {DE, 0x5000}, {BC, 0}}, .memBefore = {{0x4000, 0x5A}},
     .after = {{HL, 0x4001}, {DE, 0x5001}, {BC, 0xFFFF}, {F, Flags("--5-3P-C")}}, .memAfter = {{0x5000, 0x5A}},
     .t = 21, .pc = 0, .r = 2},
    {.name = "LDDR last pass", .bytes = {0xED, 0xB8}, .before = {{HL, 0x4000}, {DE, 0x5000}, {BC, 1}},
     .memBefore = {{0x4000, 0x5A}}, .after = {{HL, 0x3FFF}, {DE, 0x4FFF}, {BC, 0}}, .memAfter = {{0x5000, 0x5A}},
     .t = 16, .pc = 2, .r = 1},
    {.name = "LDDR repeating pass", .bytes = {0xED, 0xB8}, .before = {{HL, 0x4000}, {DE, 0x5000}, {BC, 2}},
     .memBefore = {{0x4000, 0x5A}}, .after = {{HL, 0x3FFF}, {DE, 0x4FFF}, {BC, 1}, {F, Flags("--5-3P-C")}},
     .memAfter = {{0x5000, 0x5A}}, .t = 21, .pc = 0, .r = 1},

    // CPI takes S and H from the 8-bit compare, as CPIR does: 0 - 1 is
    // negative (S) with a half borrow (H); 0x20 - 0x11 is positive with one.
    {.name = "CPI below: S and H set, carry kept", .bytes = {0xED, 0xA1},
     .before = {{A, 0x00}, {HL, 0x4000}, {BC, 2}}, .memBefore = {{0x4000, 0x01}},
     .after = {{HL, 0x4001}, {BC, 1}, {F, Flags("S-5H3PNC")}}, .t = 16, .pc = 2, .r = 0},
    {.name = "CPI half borrow only, last byte", .bytes = {0xED, 0xA1},
     .before = {{A, 0x20}, {HL, 0x4000}, {BC, 1}, {F, Flags("--------")}}, .memBefore = {{0x4000, 0x11}},
     .after = {{HL, 0x4001}, {BC, 0}, {F, Flags("---H--N-")}}, .t = 16, .pc = 2, .r = 0},
    {.name = "CPI match", .bytes = {0xED, 0xA1},
     .before = {{A, 0x42}, {HL, 0x4000}, {BC, 3}, {F, Flags("S--H----")}}, .memBefore = {{0x4000, 0x42}},
     .after = {{HL, 0x4001}, {BC, 2}, {F, Flags("-Z---PN-")}}, .t = 16, .pc = 2, .r = 0},
    {.name = "CPI difference 0x80", .bytes = {0xED, 0xA1}, .before = {{A, 0x90}, {HL, 0xFFFF}, {BC, 2}},
     .memBefore = {{0xFFFF, 0x10}}, .after = {{HL, 0}, {BC, 1}, {F, Flags("S-5-3PNC")}}, .t = 16, .pc = 2,
     .r = 0},

    {.name = "CPIR match at the first byte", .bytes = {0xED, 0xB1}, .before = {{A, 0x42}, {HL, 0x4000}, {BC, 5}},
     .memBefore = {{0x4000, 0x42}}, .after = {{HL, 0x4001}, {BC, 4}, {F, Flags("-Z5-3PN-")}}, .t = 16, .pc = 2,
     .r = 1},
    {.name = "CPIR repeating pass clears the carry", .bytes = {0xED, 0xB1},
     .before = {{A, 0x01}, {HL, 0x4000}, {BC, 2}}, .memBefore = {{0x4000, 0x05}},
     .after = {{HL, 0x4001}, {BC, 1}, {F, Flags("S-5H3PN-")}}, .t = 21, .pc = 0, .r = 1},
    {.name = "CPIR last byte without a match keeps the compare's carry", .bytes = {0xED, 0xB1},
     .before = {{A, 0x01}, {HL, 0x4000}, {BC, 1}, {F, Flags("--------")}}, .memBefore = {{0x4000, 0x05}},
     .after = {{HL, 0x4001}, {BC, 0}, {F, Flags("S--H--NC")}}, .t = 16, .pc = 2, .r = 1},
};

// Runs the single passes of LDI/LDD/LDIR/LDDR/CPI/CPIR. A repeating pass expects .pc = 0 and t =
// 21, and a final pass expects .pc = 2 and t = 16.
TEST(ExecEdTest, BlockInstructionsOnePass) {
  for (const StepCase& c : kBlockCases) RunEdCase(c);
}

// The 49 second bytes this machine executes; every other one is reported.
constexpr std::array<int, 49> kExecuted = {
    0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4D, 0x4F, 0x50, 0x51, 0x52,
    0x53, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x5B, 0x5E, 0x5F, 0x60, 0x61, 0x62, 0x63, 0x67, 0x68, 0x69, 0x6A,
    0x6B, 0x6F, 0x72, 0x73, 0x78, 0x79, 0x7A, 0x7B, 0xA0, 0xA1, 0xA3, 0xA8, 0xB0, 0xB1, 0xB8,
};

// Walks all 256 second bytes after ED. Each one must either run as an implemented instruction or
// be reported with no state change, and kExecuted decides which.
TEST(ExecEdTest, EverySecondByteEitherExecutesOrIsReportedUntouched) {
  for (int op = 0; op < 256; ++op) {
    SCOPED_TRACE(testing::Message() << "ED " << std::hex << op);
    // The third and fourth bytes give nn = 0x9000 to the LD (nn),rr and LD rr,(nn) forms. For the
    // other forms they are just bytes after the instruction.
    StepCase c{"", {0xED, static_cast<uint8_t>(op), 0x00, 0x90}};  // nn = 0x9000 for the forms that take one
    // Seeds 0x4044 to 0x4053 with 0x30 to 0x3F under HL. Memory instructions then have distinct
    // non-zero data, and a reported byte that touched memory would show a difference.
    for (int i = 0; i < 16; ++i) c.memBefore.push_back({0x4044 + i, 0x30 + i});
    // Two identical CPUs: before is never stepped and serves as the reference that ExpectReported
    // compares against.
    auto before = MakeCpu(c, Baseline);
    auto cpu = MakeCpu(c, Baseline);

    cpu->Step();

    // Checked for both outcomes: no ED prefix state may survive the step, whether the byte ran or
    // was reported.
    EXPECT_EQ(cpu->PrefixClass, Prefix::None);
    // An opcode counts as executed only if it appears in the 49-entry kExecuted table. Any other
    // value takes the report branch.
    const bool executed = std::find(kExecuted.begin(), kExecuted.end(), op) != kExecuted.end();
    if (executed) {
      // An executed byte must not be reported and must cost some T-states. Its exact cost is
      // checked in the table cases.
      EXPECT_EQ(cpu->Detached().missingReports, 0);
      EXPECT_GT(cpu->TStates, 0);
    } else {
      // Nothing moves but PC, which the prefix step left on the second byte.
      ExpectReported(*before, *cpu, kOrigin + 1);
    }
  }
}

// A reported second byte is executed next as an unprefixed opcode.
TEST(ExecEdTest, AfterAReportTheSecondByteRunsUnprefixed) {
  // A bare Cpu without Baseline: only PC, the two bytes and A are set, so both steps can be traced
  // by hand.
  auto cpu = std::make_unique<Cpu>();
  cpu->PC = kOrigin;
  cpu->Mem[kOrigin] = 0xED;
  cpu->Mem[kOrigin + 1] = 0x3C;  // INC A once reported
  cpu->A = 7;
  // The first Step meets ED then 0x3C, which is not in kExecuted. It reports and leaves A at 7,
  // with PC on the 0x3C byte.
  cpu->Step();
  EXPECT_EQ(cpu->Detached().missingReports, 1);
  EXPECT_EQ(cpu->A, 7);
  // The second Step fetches 0x3C at kOrigin + 1 as an ordinary opcode: A goes from 7 to 8 and PC
  // to kOrigin + 2.
  cpu->Step();
  EXPECT_EQ(cpu->A, 8);
  EXPECT_EQ(cpu->PC, kOrigin + 2);
  // TStates equal to 4 after both steps means the counter holds only the unprefixed opcode's cost;
  // the reported step added none.
  EXPECT_EQ(cpu->TStates, 4);
}

// ---- repeating block instructions across Step() calls ----

struct Pass {
  // Expected state after one Step: PC is absolute (kOrigin while repeating), TStates is cumulative
  // from SetUp's 0, R is absolute from 0x10, and bc is B*256+C.
  int32_t pc, tStates, r, bc;
};

// Runs one repeating ED instruction at kOrigin over several Step calls, checking the state after
// each pass.
class BlockRunTest : public testing::Test {
 protected:
  // R starts at 0x10 and TStates at 0, so the cumulative values in each Pass can be worked out by
  // adding pass costs.
  void SetUp() override {
    cpu->PC = kOrigin;
    cpu->R = 0x10;
    cpu->TStates = 0;
  }
  // Only the two opcode bytes are written. The repeating block instructions take no operand bytes,
  // and their data is placed by each test.
  void Program(int32_t op) {
    cpu->Mem[kOrigin] = 0xED;
    cpu->Mem[kOrigin + 1] = static_cast<uint8_t>(op);
  }
  // Splits a 16-bit value into a register pair by reference, e.g. 0x4000 gives high 0x40 and low
  // 0x00. It is meant for values 0 to 0xFFFF.
  void SetPair(int32_t& high, int32_t& low, int32_t value) {
    high = value >> 8;
    low = value & 255;
  }
  // Each Step() is one pass; between passes PC sits on the ED byte.
  void ExpectPasses(const std::vector<Pass>& passes) {
    // The passes are checked in order, so a wrong pass count shows up as a mismatch at the first
    // pass that differs.
    for (size_t i = 0; i < passes.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "pass " << i + 1);
      cpu->Step();
      EXPECT_EQ(cpu->PC, passes[i].pc);
      EXPECT_EQ(cpu->TStates, passes[i].tStates);
      EXPECT_EQ(cpu->R, passes[i].r);
      // BC is rebuilt from B and C because the fixture works with the 8-bit registers directly.
      EXPECT_EQ(cpu->B * 256 + cpu->C, passes[i].bc);
      EXPECT_EQ(cpu->PrefixClass, Prefix::None);
    }
    // Checked once after all passes: no pass of a block instruction may be reported.
    EXPECT_EQ(cpu->Detached().missingReports, 0);
  }

  // A fresh Cpu for each test, owned by the fixture and configured in SetUp and the test body.
  std::unique_ptr<Cpu> cpu = std::make_unique<Cpu>();
};

// Three bytes copied in three steps. T-states run 21, 42, 58 (21 + 21 + 16), and R goes 0x10 to
// 0x12 to 0x14 to 0x15: two per repeating pass, one on the last.
TEST_F(BlockRunTest, LdirCopiesThreeBytesInThreeSteps) {
  Program(0xB0);
  SetPair(cpu->H, cpu->L, 0x4000);
  SetPair(cpu->D, cpu->E, 0x5000);
  SetPair(cpu->B, cpu->C, 3);
  cpu->Mem[0x4000] = 1;
  cpu->Mem[0x4001] = 2;
  cpu->Mem[0x4002] = 3;
  // The fourth source byte lies past the count. It must stay uncopied, so Mem[0x5003] is expected
  // to stay 0.
  cpu->Mem[0x4003] = 4;
  ExpectPasses({{kOrigin, 21, 0x12, 2}, {kOrigin, 42, 0x14, 1}, {kOrigin + 2, 58, 0x15, 0}});
  EXPECT_EQ(cpu->H * 256 + cpu->L, 0x4003);
  EXPECT_EQ(cpu->D * 256 + cpu->E, 0x5003);
  EXPECT_EQ(cpu->Mem[0x5000], 1);
  EXPECT_EQ(cpu->Mem[0x5001], 2);
  EXPECT_EQ(cpu->Mem[0x5002], 3);
  EXPECT_EQ(cpu->Mem[0x5003], 0);
  // P/V ends clear because BC reached 0 on the last pass.
  EXPECT_EQ(cpu->FlagPV, 0);
}

// LDDR copies downwards from 0x4002, and R is expected to rise by exactly one per pass: 0x11,
// 0x12, 0x13.
TEST_F(BlockRunTest, LddrRaisesROncePerPass) {
  Program(0xB8);
  SetPair(cpu->H, cpu->L, 0x4002);
  SetPair(cpu->D, cpu->E, 0x5002);
  SetPair(cpu->B, cpu->C, 3);
  cpu->Mem[0x4000] = 1;
  cpu->Mem[0x4001] = 2;
  cpu->Mem[0x4002] = 3;
  ExpectPasses({{kOrigin, 21, 0x11, 2}, {kOrigin, 42, 0x12, 1}, {kOrigin + 2, 58, 0x13, 0}});
  // Three decrements from 0x4002 leave HL at 0x3FFF and DE at 0x4FFF, one below the lowest byte
  // copied.
  EXPECT_EQ(cpu->H * 256 + cpu->L, 0x3FFF);
  EXPECT_EQ(cpu->D * 256 + cpu->E, 0x4FFF);
  EXPECT_EQ(cpu->Mem[0x5000], 1);
  EXPECT_EQ(cpu->Mem[0x5001], 2);
  EXPECT_EQ(cpu->Mem[0x5002], 3);
}

// No byte matches A = 0x99 within BC = 2. Pass one repeats (21), pass two ends on the count (21 +
// 16 = 37), and HL stops at 0x4002.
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
  // P/V clear because BC is 0; Z clear because neither compared byte equalled A.
  EXPECT_EQ(cpu->FlagPV, 0);
  EXPECT_EQ(cpu->FlagZ, 0);
}

// The match comes at the second byte. The search stops there with BC = 8 left: 10, then 9 after
// the first pass, then 8.
TEST_F(BlockRunTest, CpirStopsAtTheMatch) {
  Program(0xB1);
  cpu->A = 0x42;
  SetPair(cpu->H, cpu->L, 0x4000);
  SetPair(cpu->B, cpu->C, 10);
  cpu->Mem[0x4000] = 1;
  cpu->Mem[0x4001] = 0x42;
  ExpectPasses({{kOrigin, 21, 0x11, 9}, {kOrigin + 2, 37, 0x12, 8}});
  EXPECT_EQ(cpu->H * 256 + cpu->L, 0x4002);
  // Z is set by the match, and P/V stays set because BC is still 8, not 0.
  EXPECT_EQ(cpu->FlagZ, 1);
  EXPECT_EQ(cpu->FlagPV, 1);
}

// Passes are whole instructions to the loop, so a frame can end in the middle
// of a block copy and the copy carries on afterwards.
TEST_F(BlockRunTest, FrameEndsBetweenPasses) {
  // A two-byte LDIR is started 10 T-states before the frame ends, so its first 21-T-state pass
  // crosses the boundary.
  Program(0xB0);
  SetPair(cpu->H, cpu->L, 0x4000);
  SetPair(cpu->D, cpu->E, 0x5000);
  SetPair(cpu->B, cpu->C, 2);
  cpu->TStates = kFrameTStates - 10;
  // Step returns true when a frame ends during it. TStates is then expected back at 0 (not at the
  // 11-state overshoot), with PC still on the ED byte for the next pass.
  EXPECT_TRUE(cpu->Step());
  EXPECT_EQ(cpu->Detached().frameEnds, 1);
  EXPECT_EQ(cpu->TStates, 0);
  EXPECT_EQ(cpu->PC, kOrigin);
  // The next Step runs the final pass in a new frame and returns false: 16 T-states, PC past the
  // instruction, BC at 0.
  EXPECT_FALSE(cpu->Step());
  EXPECT_EQ(cpu->PC, kOrigin + 2);
  EXPECT_EQ(cpu->TStates, 16);
  EXPECT_EQ(cpu->B * 256 + cpu->C, 0);
}

}  // namespace
}  // namespace primo::step_test
