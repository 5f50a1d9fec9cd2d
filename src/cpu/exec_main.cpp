// Unprefixed instructions. Costs are this machine's own; the ones that differ
// from the published Z80 figures are:
//
//   op        instruction      T    PC  R   (published T / R)
//   E3        EX (SP),HL       19   1   2   (19 / 1)
//   F9        LD SP,HL         10   1   1   (6)
//   DE        SBC A,n           4   2   1   (7)
//   E6 EE F6  AND/XOR/OR n      2   2   1   (7)
//   27        DAA               7   1   1   (4)
//   CA..FA    JP cc,nn not tkn  6   3   1   (10; JP NZ keeps 10)
//   C0..F8    RET cc           10/5 -   2   (11/5, R 1)
//   C7..F7    RST 00h..30h     11   -   2   (R 1; RST 38h keeps 1)
//   DB        IN A,(n)         11   2   3   (R 1)
//   CB DD ED FD  prefix         0   1   0   (the completing group pays)
//
// Every other opcode: the published T-states, R + 1, PC past its operands.
#include <utility>

#include "cpu/cpu.h"

namespace primo {

void Cpu::ExchangeAF() {
  std::swap(A, AltA);
  std::swap(FlagS, AltFlagS);
  std::swap(FlagZ, AltFlagZ);
  std::swap(Flag5, AltFlag5);
  std::swap(FlagH, AltFlagH);
  std::swap(Flag3, AltFlag3);
  std::swap(FlagPV, AltFlagPV);
  std::swap(FlagN, AltFlagN);
  std::swap(FlagC, AltFlagC);
}

void Cpu::ExchangeMain() {
  std::swap(B, AltB);
  std::swap(C, AltC);
  std::swap(D, AltD);
  std::swap(E, AltE);
  std::swap(H, AltH);
  std::swap(L, AltL);
}

// The loop's pass for the byte after a prefix, done here so that a prefixed
// instruction costs no extra round through the loop. A second prefix pass
// of any other kind goes through StepPrefixed.
template <Prefix kClass>
[[gnu::always_inline]] inline void Cpu::HandOver() {
  Opcode = static_cast<uint8_t>(ReadMem(PC));
  InstrAddr = PC - 1;
  if constexpr (kClass == Prefix::CB) ExecCB();
  if constexpr (kClass == Prefix::ED) ExecED();
  if constexpr (kClass == Prefix::DD) ExecDD();
  if constexpr (kClass == Prefix::FD) ExecFD();
  if (PrefixClass != Prefix::None) [[unlikely]] {
    // The indexed bit forms are common enough to skip the general loop.
    if constexpr (kClass == Prefix::DD) {
      if (PrefixClass == Prefix::DDCB) {
        Opcode = static_cast<uint8_t>(ReadMem(PC + 1));
        InstrAddr = PC - 2;
        ExecDDCB();
      }
    }
    if constexpr (kClass == Prefix::FD) {
      if (PrefixClass == Prefix::FDCB) {
        Opcode = static_cast<uint8_t>(ReadMem(PC + 2));
        InstrAddr = PC - 1;
        ExecFDCB();
      }
    }
    if (PrefixClass != Prefix::None) StepPrefixed();
  }
}

// Inlined into the loop below: the unprefixed group is most of every
// program, and the call it saves is a large part of a short instruction.
// With kHandOver the prefix bytes also run the rest of their instruction.
template <bool kHandOver>
[[gnu::always_inline]] inline void Cpu::ExecMainInline() {
  switch (Opcode) {
    case 0x00: Done(4, 1, 1); break;  // NOP
    case 0x01: B = ReadMem(PC + 2); C = ReadMem(PC + 1); Done(10, 3, 1); break;  // LD BC,nn
    case 0x02: WriteMem(B * 256 + C, A); Done(7, 1, 1); break;  // LD (BC),A
    case 0x03: IncBC(); Done(6, 1, 1); break;  // INC BC
    case 0x04: B = IncByte(B); Done(4, 1, 1); break;  // INC B
    case 0x05: B = DecByte(B); Done(4, 1, 1); break;  // DEC B
    case 0x06: B = ReadMem(PC + 1); Done(7, 2, 1); break;  // LD B,n
    case 0x07:  // RLCA
      A *= 2;
      if (A > 255) {
        A -= 255;
        FlagC = 1;
      } else {
        FlagC = 0;
      }
      FlagH = 0;
      FlagN = 0;
      Done(4, 1, 1);
      break;
    case 0x08: ExchangeAF(); Done(4, 1, 1); break;  // EX AF,AF'
    case 0x09: AddHL(B * 256 + C); Done(11, 1, 1); break;  // ADD HL,BC
    case 0x0A: A = ReadMem(B * 256 + C); Done(7, 1, 1); break;  // LD A,(BC)
    case 0x0B: DecBC(); Done(6, 1, 1); break;  // DEC BC
    case 0x0C: C = IncByte(C); Done(4, 1, 1); break;  // INC C
    case 0x0D: C = DecByte(C); Done(4, 1, 1); break;  // DEC C
    case 0x0E: C = ReadMem(PC + 1); Done(7, 2, 1); break;  // LD C,n
    case 0x0F:  // RRCA
      FlagC = A & 1;
      A = (A >> 1) + 128 * FlagC;
      FlagH = 0;
      FlagN = 0;
      Done(4, 1, 1);
      break;
    case 0x10:  // DJNZ e
      if (B == 1) {
        B = 0;
        Done(8, 2, 1);
      } else {
        B = B == 0 ? 255 : B - 1;
        JumpRelative(ReadMem(PC + 1));
        Done(13, 0, 1);
      }
      break;
    case 0x11: D = ReadMem(PC + 2); E = ReadMem(PC + 1); Done(10, 3, 1); break;  // LD DE,nn
    case 0x12: WriteMem(D * 256 + E, A); Done(7, 1, 1); break;  // LD (DE),A
    case 0x13: IncDE(); Done(6, 1, 1); break;  // INC DE
    case 0x14: D = IncByte(D); Done(4, 1, 1); break;  // INC D
    case 0x15: D = DecByte(D); Done(4, 1, 1); break;  // DEC D
    case 0x16: D = ReadMem(PC + 1); Done(7, 2, 1); break;  // LD D,n
    case 0x17:  // RLA
      {
        const uint8_t carry = A > 127;
        A = ((A * 2) & 255) + FlagC;
        FlagC = carry;
      }
      FlagH = 0;
      FlagN = 0;
      Done(4, 1, 1);
      break;
    case 0x18: JumpRelative(ReadMem(PC + 1)); Done(12, 0, 1); break;  // JR e
    case 0x19: AddHL(D * 256 + E); Done(11, 1, 1); break;  // ADD HL,DE
    case 0x1A: A = ReadMem(D * 256 + E); Done(7, 1, 1); break;  // LD A,(DE)
    case 0x1B: DecDE(); Done(6, 1, 1); break;  // DEC DE
    case 0x1C: E = IncByte(E); Done(4, 1, 1); break;  // INC E
    case 0x1D: E = DecByte(E); Done(4, 1, 1); break;  // DEC E
    case 0x1E: E = ReadMem(PC + 1); Done(7, 2, 1); break;  // LD E,n
    case 0x1F:  // RRA
      {
        const uint8_t carry = A & 1;
        A = (A >> 1) + 128 * FlagC;
        FlagC = carry;
      }
      FlagH = 0;
      FlagN = 0;
      Done(4, 1, 1);
      break;
    case 0x20:  // JR NZ,e
      if (FlagZ == 0) {
        JumpRelative(ReadMem(PC + 1));
        Done(12, 0, 1);
      } else {
        Done(7, 2, 1);
      }
      break;
    case 0x21: H = ReadMem(PC + 2); L = ReadMem(PC + 1); Done(10, 3, 1); break;  // LD HL,nn
    case 0x22:  // LD (nn),HL
      {
        const int32_t nn = ReadMem(PC + 1) + 256 * ReadMem(PC + 2);
        WriteMem(nn, L);
        WriteMem(nn + 1, H);
      }
      Done(16, 3, 1);
      break;
    case 0x23: IncHL(); Done(6, 1, 1); break;  // INC HL
    case 0x24: H = IncByte(H); Done(4, 1, 1); break;  // INC H
    case 0x25: H = DecByte(H); Done(4, 1, 1); break;  // DEC H
    case 0x26: H = ReadMem(PC + 1); Done(7, 2, 1); break;  // LD H,n
    case 0x27: DecimalAdjust(); Done(7, 1, 1); break;  // DAA
    case 0x28:  // JR Z,e
      if (FlagZ != 0) {
        JumpRelative(ReadMem(PC + 1));
        Done(12, 0, 1);
      } else {
        Done(7, 2, 1);
      }
      break;
    case 0x29: AddHL(H * 256 + L); Done(11, 1, 1); break;  // ADD HL,HL
    case 0x2A:  // LD HL,(nn)
      {
        const int32_t nn = ReadMem(PC + 1) + 256 * ReadMem(PC + 2);
        L = ReadMem(nn);
        H = ReadMem(nn + 1);
      }
      Done(16, 3, 1);
      break;
    case 0x2B: DecHL(); Done(6, 1, 1); break;  // DEC HL
    case 0x2C: L = IncByte(L); Done(4, 1, 1); break;  // INC L
    case 0x2D: L = DecByte(L); Done(4, 1, 1); break;  // DEC L
    case 0x2E: L = ReadMem(PC + 1); Done(7, 2, 1); break;  // LD L,n
    case 0x2F:  // CPL
      A ^= 255;
      FlagH = 1;
      FlagN = 1;
      Done(4, 1, 1);
      break;
    case 0x30:  // JR NC,e
      if (FlagC == 0) {
        JumpRelative(ReadMem(PC + 1));
        Done(12, 0, 1);
      } else {
        Done(7, 2, 1);
      }
      break;
    case 0x31: SP = ReadMem(PC + 1) + 256 * ReadMem(PC + 2); Done(10, 3, 1); break;  // LD SP,nn
    case 0x32: WriteMem(ReadMem(PC + 1) + 256 * ReadMem(PC + 2), A); Done(13, 3, 1); break;  // LD (nn),A
    case 0x33: IncSP(); Done(6, 1, 1); break;  // INC SP
    case 0x34: WriteMem(H * 256 + L, IncByte(ReadMem(H * 256 + L))); Done(11, 1, 1); break;  // INC (HL)
    case 0x35: WriteMem(H * 256 + L, DecByte(ReadMem(H * 256 + L))); Done(11, 1, 1); break;  // DEC (HL)
    case 0x36: WriteMem(H * 256 + L, ReadMem(PC + 1)); Done(10, 2, 1); break;  // LD (HL),n
    case 0x37:  // SCF
      FlagC = 1;
      FlagH = 0;
      FlagN = 0;
      Done(4, 1, 1);
      break;
    case 0x38:  // JR C,e
      if (FlagC != 0) {
        JumpRelative(ReadMem(PC + 1));
        Done(12, 0, 1);
      } else {
        Done(7, 2, 1);
      }
      break;
    case 0x39: AddHL(SP); Done(11, 1, 1); break;  // ADD HL,SP
    case 0x3A: A = ReadMem(ReadMem(PC + 1) + 256 * ReadMem(PC + 2)); Done(13, 3, 1); break;  // LD A,(nn)
    case 0x3B: DecSP(); Done(6, 1, 1); break;  // DEC SP
    case 0x3C: A = IncByte(A); Done(4, 1, 1); break;  // INC A
    case 0x3D: A = DecByte(A); Done(4, 1, 1); break;  // DEC A
    case 0x3E: A = ReadMem(PC + 1); Done(7, 2, 1); break;  // LD A,n
    case 0x3F:  // CCF
      FlagH = FlagC;
      FlagC = 1 - FlagC;
      FlagN = 0;
      Done(4, 1, 1);
      break;
    case 0x40: Done(4, 1, 1); break;  // LD B,B
    case 0x41: B = C; Done(4, 1, 1); break;  // LD B,C
    case 0x42: B = D; Done(4, 1, 1); break;  // LD B,D
    case 0x43: B = E; Done(4, 1, 1); break;  // LD B,E
    case 0x44: B = H; Done(4, 1, 1); break;  // LD B,H
    case 0x45: B = L; Done(4, 1, 1); break;  // LD B,L
    case 0x46: B = ReadMem(H * 256 + L); Done(7, 1, 1); break;  // LD B,(HL)
    case 0x47: B = A; Done(4, 1, 1); break;  // LD B,A
    case 0x48: C = B; Done(4, 1, 1); break;  // LD C,B
    case 0x49: Done(4, 1, 1); break;  // LD C,C
    case 0x4A: C = D; Done(4, 1, 1); break;  // LD C,D
    case 0x4B: C = E; Done(4, 1, 1); break;  // LD C,E
    case 0x4C: C = H; Done(4, 1, 1); break;  // LD C,H
    case 0x4D: C = L; Done(4, 1, 1); break;  // LD C,L
    case 0x4E: C = ReadMem(H * 256 + L); Done(7, 1, 1); break;  // LD C,(HL)
    case 0x4F: C = A; Done(4, 1, 1); break;  // LD C,A
    case 0x50: D = B; Done(4, 1, 1); break;  // LD D,B
    case 0x51: D = C; Done(4, 1, 1); break;  // LD D,C
    case 0x52: Done(4, 1, 1); break;  // LD D,D
    case 0x53: D = E; Done(4, 1, 1); break;  // LD D,E
    case 0x54: D = H; Done(4, 1, 1); break;  // LD D,H
    case 0x55: D = L; Done(4, 1, 1); break;  // LD D,L
    case 0x56: D = ReadMem(H * 256 + L); Done(7, 1, 1); break;  // LD D,(HL)
    case 0x57: D = A; Done(4, 1, 1); break;  // LD D,A
    case 0x58: E = B; Done(4, 1, 1); break;  // LD E,B
    case 0x59: E = C; Done(4, 1, 1); break;  // LD E,C
    case 0x5A: E = D; Done(4, 1, 1); break;  // LD E,D
    case 0x5B: Done(4, 1, 1); break;  // LD E,E
    case 0x5C: E = H; Done(4, 1, 1); break;  // LD E,H
    case 0x5D: E = L; Done(4, 1, 1); break;  // LD E,L
    case 0x5E: E = ReadMem(H * 256 + L); Done(7, 1, 1); break;  // LD E,(HL)
    case 0x5F: E = A; Done(4, 1, 1); break;  // LD E,A
    case 0x60: H = B; Done(4, 1, 1); break;  // LD H,B
    case 0x61: H = C; Done(4, 1, 1); break;  // LD H,C
    case 0x62: H = D; Done(4, 1, 1); break;  // LD H,D
    case 0x63: H = E; Done(4, 1, 1); break;  // LD H,E
    case 0x64: Done(4, 1, 1); break;  // LD H,H
    case 0x65: H = L; Done(4, 1, 1); break;  // LD H,L
    case 0x66: H = ReadMem(H * 256 + L); Done(7, 1, 1); break;  // LD H,(HL)
    case 0x67: H = A; Done(4, 1, 1); break;  // LD H,A
    case 0x68: L = B; Done(4, 1, 1); break;  // LD L,B
    case 0x69: L = C; Done(4, 1, 1); break;  // LD L,C
    case 0x6A: L = D; Done(4, 1, 1); break;  // LD L,D
    case 0x6B: L = E; Done(4, 1, 1); break;  // LD L,E
    case 0x6C: L = H; Done(4, 1, 1); break;  // LD L,H
    case 0x6D: Done(4, 1, 1); break;  // LD L,L
    case 0x6E: L = ReadMem(H * 256 + L); Done(7, 1, 1); break;  // LD L,(HL)
    case 0x6F: L = A; Done(4, 1, 1); break;  // LD L,A
    case 0x70: WriteMem(H * 256 + L, B); Done(7, 1, 1); break;  // LD (HL),B
    case 0x71: WriteMem(H * 256 + L, C); Done(7, 1, 1); break;  // LD (HL),C
    case 0x72: WriteMem(H * 256 + L, D); Done(7, 1, 1); break;  // LD (HL),D
    case 0x73: WriteMem(H * 256 + L, E); Done(7, 1, 1); break;  // LD (HL),E
    case 0x74: WriteMem(H * 256 + L, H); Done(7, 1, 1); break;  // LD (HL),H
    case 0x75: WriteMem(H * 256 + L, L); Done(7, 1, 1); break;  // LD (HL),L
    case 0x76: Done(4, 1, 1); break;  // HALT
    case 0x77: WriteMem(H * 256 + L, A); Done(7, 1, 1); break;  // LD (HL),A
    case 0x78: A = B; Done(4, 1, 1); break;  // LD A,B
    case 0x79: A = C; Done(4, 1, 1); break;  // LD A,C
    case 0x7A: A = D; Done(4, 1, 1); break;  // LD A,D
    case 0x7B: A = E; Done(4, 1, 1); break;  // LD A,E
    case 0x7C: A = H; Done(4, 1, 1); break;  // LD A,H
    case 0x7D: A = L; Done(4, 1, 1); break;  // LD A,L
    case 0x7E: A = ReadMem(H * 256 + L); Done(7, 1, 1); break;  // LD A,(HL)
    case 0x7F: Done(4, 1, 1); break;  // LD A,A
    case 0x80: AddA(B); Done(4, 1, 1); break;  // ADD A,B
    case 0x81: AddA(C); Done(4, 1, 1); break;  // ADD A,C
    case 0x82: AddA(D); Done(4, 1, 1); break;  // ADD A,D
    case 0x83: AddA(E); Done(4, 1, 1); break;  // ADD A,E
    case 0x84: AddA(H); Done(4, 1, 1); break;  // ADD A,H
    case 0x85: AddA(L); Done(4, 1, 1); break;  // ADD A,L
    case 0x86: AddA(ReadMem(H * 256 + L)); Done(7, 1, 1); break;  // ADD A,(HL)
    case 0x87: AddA(A); Done(4, 1, 1); break;  // ADD A,A
    case 0x88: AdcA(B); Done(4, 1, 1); break;  // ADC A,B
    case 0x89: AdcA(C); Done(4, 1, 1); break;  // ADC A,C
    case 0x8A: AdcA(D); Done(4, 1, 1); break;  // ADC A,D
    case 0x8B: AdcA(E); Done(4, 1, 1); break;  // ADC A,E
    case 0x8C: AdcA(H); Done(4, 1, 1); break;  // ADC A,H
    case 0x8D: AdcA(L); Done(4, 1, 1); break;  // ADC A,L
    case 0x8E: AdcA(ReadMem(H * 256 + L)); Done(7, 1, 1); break;  // ADC A,(HL)
    case 0x8F: AdcA(A); Done(4, 1, 1); break;  // ADC A,A
    case 0x90: SubA(B); Done(4, 1, 1); break;  // SUB B
    case 0x91: SubA(C); Done(4, 1, 1); break;  // SUB C
    case 0x92: SubA(D); Done(4, 1, 1); break;  // SUB D
    case 0x93: SubA(E); Done(4, 1, 1); break;  // SUB E
    case 0x94: SubA(H); Done(4, 1, 1); break;  // SUB H
    case 0x95: SubA(L); Done(4, 1, 1); break;  // SUB L
    case 0x96: SubA(ReadMem(H * 256 + L)); Done(7, 1, 1); break;  // SUB (HL)
    case 0x97: SubA(A); Done(4, 1, 1); break;  // SUB A
    case 0x98: SbcA(B); Done(4, 1, 1); break;  // SBC A,B
    case 0x99: SbcA(C); Done(4, 1, 1); break;  // SBC A,C
    case 0x9A: SbcA(D); Done(4, 1, 1); break;  // SBC A,D
    case 0x9B: SbcA(E); Done(4, 1, 1); break;  // SBC A,E
    case 0x9C: SbcA(H); Done(4, 1, 1); break;  // SBC A,H
    case 0x9D: SbcA(L); Done(4, 1, 1); break;  // SBC A,L
    case 0x9E: SbcA(ReadMem(H * 256 + L)); Done(7, 1, 1); break;  // SBC A,(HL)
    case 0x9F: SbcA(A); Done(4, 1, 1); break;  // SBC A,A
    case 0xA0: AndA(B); Done(4, 1, 1); break;  // AND B
    case 0xA1: AndA(C); Done(4, 1, 1); break;  // AND C
    case 0xA2: AndA(D); Done(4, 1, 1); break;  // AND D
    case 0xA3: AndA(E); Done(4, 1, 1); break;  // AND E
    case 0xA4: AndA(H); Done(4, 1, 1); break;  // AND H
    case 0xA5: AndA(L); Done(4, 1, 1); break;  // AND L
    case 0xA6: AndA(ReadMem(H * 256 + L)); Done(7, 1, 1); break;  // AND (HL)
    case 0xA7: AndA(A); Done(4, 1, 1); break;  // AND A
    case 0xA8: XorA(B); Done(4, 1, 1); break;  // XOR B
    case 0xA9: XorA(C); Done(4, 1, 1); break;  // XOR C
    case 0xAA: XorA(D); Done(4, 1, 1); break;  // XOR D
    case 0xAB: XorA(E); Done(4, 1, 1); break;  // XOR E
    case 0xAC: XorA(H); Done(4, 1, 1); break;  // XOR H
    case 0xAD: XorA(L); Done(4, 1, 1); break;  // XOR L
    case 0xAE: XorA(ReadMem(H * 256 + L)); Done(7, 1, 1); break;  // XOR (HL)
    case 0xAF: XorA(A); Done(4, 1, 1); break;  // XOR A
    case 0xB0: OrA(B); Done(4, 1, 1); break;  // OR B
    case 0xB1: OrA(C); Done(4, 1, 1); break;  // OR C
    case 0xB2: OrA(D); Done(4, 1, 1); break;  // OR D
    case 0xB3: OrA(E); Done(4, 1, 1); break;  // OR E
    case 0xB4: OrA(H); Done(4, 1, 1); break;  // OR H
    case 0xB5: OrA(L); Done(4, 1, 1); break;  // OR L
    case 0xB6: OrA(ReadMem(H * 256 + L)); Done(7, 1, 1); break;  // OR (HL)
    case 0xB7: OrA(A); Done(4, 1, 1); break;  // OR A
    case 0xB8: CpA(B); Done(4, 1, 1); break;  // CP B
    case 0xB9: CpA(C); Done(4, 1, 1); break;  // CP C
    case 0xBA: CpA(D); Done(4, 1, 1); break;  // CP D
    case 0xBB: CpA(E); Done(4, 1, 1); break;  // CP E
    case 0xBC: CpA(H); Done(4, 1, 1); break;  // CP H
    case 0xBD: CpA(L); Done(4, 1, 1); break;  // CP L
    case 0xBE: CpA(ReadMem(H * 256 + L)); Done(7, 1, 1); break;  // CP (HL)
    case 0xBF: CpA(A); Done(4, 1, 1); break;  // CP A
    case 0xC0:  // RET NZ
      if (FlagZ == 0) {
        PopPC();
        Done(10, 0, 2);
      } else {
        Done(5, 1, 2);
      }
      break;
    case 0xC1:  // POP BC
      C = ReadMem(SP);
      IncSP();
      B = ReadMem(SP);
      IncSP();
      Done(10, 1, 1);
      break;
    case 0xC2:  // JP NZ,nn
      if (FlagZ == 0) {
        PC = ReadMem(PC + 1) + 256 * ReadMem(PC + 2);
        Done(10, 0, 1);
      } else {
        Done(10, 3, 1);
      }
      break;
    case 0xC3: PC = ReadMem(PC + 1) + 256 * ReadMem(PC + 2); Done(10, 0, 1); break;  // JP nn
    case 0xC4:  // CALL NZ,nn
      if (FlagZ == 0) {
        CallTo(ReadMem(PC + 1) + 256 * ReadMem(PC + 2));
        Done(17, 0, 1);
      } else {
        Done(10, 3, 1);
      }
      break;
    case 0xC5: PushPair(B, C); Done(11, 1, 1); break;  // PUSH BC
    case 0xC6: AddA(ReadMem(PC + 1)); Done(7, 2, 1); break;  // ADD A,n
    case 0xC7: Restart(0x00); Done(11, 0, 2); break;  // RST 00h
    case 0xC8:  // RET Z
      if (FlagZ != 0) {
        PopPC();
        Done(10, 0, 2);
      } else {
        Done(5, 1, 2);
      }
      break;
    case 0xC9: PopPC(); Done(10, 0, 1); break;  // RET
    case 0xCA:  // JP Z,nn
      if (FlagZ != 0) {
        PC = ReadMem(PC + 1) + 256 * ReadMem(PC + 2);
        Done(10, 0, 1);
      } else {
        Done(6, 3, 1);
      }
      break;
    case 0xCB:  // prefix CB
      PC += 1;
      PrefixClass = Prefix::CB;
      if constexpr (kHandOver) HandOver<Prefix::CB>();
      break;
    case 0xCC:  // CALL Z,nn
      if (FlagZ != 0) {
        CallTo(ReadMem(PC + 1) + 256 * ReadMem(PC + 2));
        Done(17, 0, 1);
      } else {
        Done(10, 3, 1);
      }
      break;
    case 0xCD: CallTo(ReadMem(PC + 1) + 256 * ReadMem(PC + 2)); Done(17, 0, 1); break;  // CALL nn
    case 0xCE: AdcA(ReadMem(PC + 1)); Done(7, 2, 1); break;  // ADC A,n
    case 0xCF: Restart(0x08); Done(11, 0, 2); break;  // RST 08h
    case 0xD0:  // RET NC
      if (FlagC == 0) {
        PopPC();
        Done(10, 0, 2);
      } else {
        Done(5, 1, 2);
      }
      break;
    case 0xD1:  // POP DE
      E = ReadMem(SP);
      IncSP();
      D = ReadMem(SP);
      IncSP();
      Done(10, 1, 1);
      break;
    case 0xD2:  // JP NC,nn
      if (FlagC == 0) {
        PC = ReadMem(PC + 1) + 256 * ReadMem(PC + 2);
        Done(10, 0, 1);
      } else {
        Done(6, 3, 1);
      }
      break;
    case 0xD3: PortOut(ReadMem(PC + 1), A); Done(11, 2, 1); break;  // OUT (n),A
    case 0xD4:  // CALL NC,nn
      if (FlagC == 0) {
        CallTo(ReadMem(PC + 1) + 256 * ReadMem(PC + 2));
        Done(17, 0, 1);
      } else {
        Done(10, 3, 1);
      }
      break;
    case 0xD5: PushPair(D, E); Done(11, 1, 1); break;  // PUSH DE
    case 0xD6: SubA(ReadMem(PC + 1)); Done(7, 2, 1); break;  // SUB n
    case 0xD7: Restart(0x10); Done(11, 0, 2); break;  // RST 10h
    case 0xD8:  // RET C
      if (FlagC != 0) {
        PopPC();
        Done(10, 0, 2);
      } else {
        Done(5, 1, 2);
      }
      break;
    case 0xD9: ExchangeMain(); Done(4, 1, 1); break;  // EXX
    case 0xDA:  // JP C,nn
      if (FlagC != 0) {
        PC = ReadMem(PC + 1) + 256 * ReadMem(PC + 2);
        Done(10, 0, 1);
      } else {
        Done(6, 3, 1);
      }
      break;
    case 0xDB: A = PortRead(ReadMem(PC + 1)); Done(11, 2, 3); break;  // IN A,(n)
    case 0xDC:  // CALL C,nn
      if (FlagC != 0) {
        CallTo(ReadMem(PC + 1) + 256 * ReadMem(PC + 2));
        Done(17, 0, 1);
      } else {
        Done(10, 3, 1);
      }
      break;
    case 0xDD:  // prefix DD
      PC += 1;
      PrefixClass = Prefix::DD;
      if constexpr (kHandOver) HandOver<Prefix::DD>();
      break;
    case 0xDE: SbcA(ReadMem(PC + 1)); Done(4, 2, 1); break;  // SBC A,n
    case 0xDF: Restart(0x18); Done(11, 0, 2); break;  // RST 18h
    case 0xE0:  // RET PO
      if (FlagPV == 0) {
        PopPC();
        Done(10, 0, 2);
      } else {
        Done(5, 1, 2);
      }
      break;
    case 0xE1:  // POP HL
      L = ReadMem(SP);
      IncSP();
      H = ReadMem(SP);
      IncSP();
      Done(10, 1, 1);
      break;
    case 0xE2:  // JP PO,nn
      if (FlagPV == 0) {
        PC = ReadMem(PC + 1) + 256 * ReadMem(PC + 2);
        Done(10, 0, 1);
      } else {
        Done(6, 3, 1);
      }
      break;
    case 0xE3:  // EX (SP),HL
      {
        const int32_t lo = ReadMem(SP);
        const int32_t hi = ReadMem(SP + 1);
        WriteMem(SP, L);
        WriteMem(SP + 1, H);
        L = lo;
        H = hi;
      }
      Done(19, 1, 2);
      break;
    case 0xE4:  // CALL PO,nn
      if (FlagPV == 0) {
        CallTo(ReadMem(PC + 1) + 256 * ReadMem(PC + 2));
        Done(17, 0, 1);
      } else {
        Done(10, 3, 1);
      }
      break;
    case 0xE5: PushPair(H, L); Done(11, 1, 1); break;  // PUSH HL
    case 0xE6: AndA(ReadMem(PC + 1)); Done(2, 2, 1); break;  // AND n
    case 0xE7: Restart(0x20); Done(11, 0, 2); break;  // RST 20h
    case 0xE8:  // RET PE
      if (FlagPV != 0) {
        PopPC();
        Done(10, 0, 2);
      } else {
        Done(5, 1, 2);
      }
      break;
    case 0xE9: PC = H * 256 + L; Done(4, 0, 1); break;  // JP (HL)
    case 0xEA:  // JP PE,nn
      if (FlagPV != 0) {
        PC = ReadMem(PC + 1) + 256 * ReadMem(PC + 2);
        Done(10, 0, 1);
      } else {
        Done(6, 3, 1);
      }
      break;
    case 0xEB: std::swap(D, H); std::swap(E, L); Done(4, 1, 1); break;  // EX DE,HL
    case 0xEC:  // CALL PE,nn
      if (FlagPV != 0) {
        CallTo(ReadMem(PC + 1) + 256 * ReadMem(PC + 2));
        Done(17, 0, 1);
      } else {
        Done(10, 3, 1);
      }
      break;
    case 0xED:  // prefix ED
      PC += 1;
      PrefixClass = Prefix::ED;
      if constexpr (kHandOver) HandOver<Prefix::ED>();
      break;
    case 0xEE: XorA(ReadMem(PC + 1)); Done(2, 2, 1); break;  // XOR n
    case 0xEF: Restart(0x28); Done(11, 0, 2); break;  // RST 28h
    case 0xF0:  // RET P
      if (FlagS == 0) {
        PopPC();
        Done(10, 0, 2);
      } else {
        Done(5, 1, 2);
      }
      break;
    case 0xF1:  // POP AF
      {
        const int32_t f = ReadMem(SP);
        IncSP();
        A = ReadMem(SP);
        IncSP();
        DecomposeF(f);
      }
      Done(10, 1, 1);
      break;
    case 0xF2:  // JP P,nn
      if (FlagS == 0) {
        PC = ReadMem(PC + 1) + 256 * ReadMem(PC + 2);
        Done(10, 0, 1);
      } else {
        Done(6, 3, 1);
      }
      break;
    case 0xF3: IFF1 = 0; IFF2 = 0; Done(4, 1, 1); break;  // DI
    case 0xF4:  // CALL P,nn
      if (FlagS == 0) {
        CallTo(ReadMem(PC + 1) + 256 * ReadMem(PC + 2));
        Done(17, 0, 1);
      } else {
        Done(10, 3, 1);
      }
      break;
    case 0xF5: PushPair(A, ComposeF()); Done(11, 1, 1); break;  // PUSH AF
    case 0xF6: OrA(ReadMem(PC + 1)); Done(2, 2, 1); break;  // OR n
    case 0xF7: Restart(0x30); Done(11, 0, 2); break;  // RST 30h
    case 0xF8:  // RET M
      if (FlagS != 0) {
        PopPC();
        Done(10, 0, 2);
      } else {
        Done(5, 1, 2);
      }
      break;
    case 0xF9: SP = H * 256 + L; Done(10, 1, 1); break;  // LD SP,HL
    case 0xFA:  // JP M,nn
      if (FlagS != 0) {
        PC = ReadMem(PC + 1) + 256 * ReadMem(PC + 2);
        Done(10, 0, 1);
      } else {
        Done(6, 3, 1);
      }
      break;
    case 0xFB: IFF1 = 1; IFF2 = 1; Done(4, 1, 1); break;  // EI
    case 0xFC:  // CALL M,nn
      if (FlagS != 0) {
        CallTo(ReadMem(PC + 1) + 256 * ReadMem(PC + 2));
        Done(17, 0, 1);
      } else {
        Done(10, 3, 1);
      }
      break;
    case 0xFD:  // prefix FD
      PC += 1;
      PrefixClass = Prefix::FD;
      if constexpr (kHandOver) HandOver<Prefix::FD>();
      break;
    case 0xFE: CpA(ReadMem(PC + 1)); Done(7, 2, 1); break;  // CP n
    case 0xFF: Restart(0x38); Done(11, 0, 1); break;  // RST 38h
  }
}

void Cpu::ExecMain() { ExecMainInline<false>(); }

// The loop lives beside the unprefixed group so that the common case runs
// without a call; prefixed passes go to StepPrefixed. InstrAddr is taken from
// PC at every fetch, lowered by the number of bytes PC has moved past the
// first prefix byte (see StepPrefixed), so it names the first byte of the
// instruction being executed.

// The end of every complete instruction: R wrap, PC bound, frame check.
[[gnu::always_inline]] inline bool Cpu::FinishStep() {
  // R is at most 255 + 5 (or 256 after LD R,A) here, so this is "R - 256".
  R &= 255;
  // PC may run past 65535 into the upper area; past 131071 it comes round to
  // 0 like any other index, and so never grows without bound.
  PC &= kMemMask;
  if (TStates > kFrameTStates) [[unlikely]] {
    EndFrame();
    return true;
  }
  return false;
}

// No prefix is pending between complete instructions, so the fast path does
// not test for one; Step() handles a pending class forced from outside.
[[gnu::always_inline]] inline bool Cpu::StepInline() {
  Opcode = static_cast<uint8_t>(ReadMem(PC));
  InstrAddr = PC;
  ExecMainInline<true>();
  return FinishStep();
}

bool Cpu::Step() {
  if (PrefixClass != Prefix::None) [[unlikely]] {
    StepPrefixed();
    return FinishStep();
  }
  return StepInline();
}

void Cpu::RunFrame() {
  if (Step()) return;
  while (!StepInline()) {
  }
}

void Cpu::RunInstructions(int64_t count) {
  if (count <= 0) return;
  Step();
  for (int64_t n = 1; n < count; ++n) StepInline();
}

}  // namespace primo
