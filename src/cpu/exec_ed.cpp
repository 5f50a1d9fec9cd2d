// ED-prefixed instructions. PC addresses the second byte while these run, so
// an operand word lies at PC+1 (low) and PC+2 (high). Costs are this
// machine's own; the whole instruction is charged here (the ED byte is free).
//
//   op               instruction     T       PC       R
//   40 48 .. 78      IN r,(C)        12      +1       +1
//   41 49 .. 79      OUT (C),r       12      +1       +1
//   42 52 62 72      SBC HL,rr       15      +1       +1
//   4A 5A 6A 7A      ADC HL,rr       15      +1       +1   (N left as it was)
//   43 53 63 73      LD (nn),rr      20      +3       +2
//   4B 5B 6B 7B      LD rr,(nn)      20      +3       +1
//   44               NEG              8      +1       +1
//   45               RETN            14      jump     +1   (IFF1 = IFF2)
//   4D               RETI            14      jump     +1
//   46 56 5E         IM 0 / 1 / 2     8      +1       +2
//   47               LD I,A           9      +1        0
//   4F               LD R,A           9      +1       R = A+1
//   57               LD A,I           9      +1       +1
//   5F               LD A,R           9      +1       +2   (A = R before the +2)
//   67 6F            RRD / RLD       18      +1       +5
//   A0 A8            LDI / LDD       16      +1       +1
//   A1               CPI             16      +1        0
//   A3               OUTI            16      +1        0   (PortIn[C], no OUT)
//   B0               LDIR            21/16   -1/+1    +2/+1   (repeat/end)
//   B8               LDDR            21/16   -1/+1    +1/+1
//   B1               CPIR            21/16   -1/+1    +1/+1
//
// r by bits 5..3 (B C D E H L - A), rr by bits 5..4 (BC DE HL SP). Every other
// second byte is reported and changes nothing, the duplicate NEG/RETN/IM
// forms, IN (C), OUT (C),0 and the other block instructions included.
//
// A repeating block instruction never loops here: each pass is charged as one
// finished instruction and PC goes back onto the ED byte, so the loop runs its
// frame check between passes and fetches the ED byte again.
#include "cpu/cpu.h"

namespace primo {

// ---- RRD ----
void Cpu::DigitRotateRight() {
  const int32_t hl = H * 256 + L;
  const int32_t m = ReadMem(hl);
  const int32_t newA = (A & 240) + (m & 15);
  WriteMem(hl, (A & 15) * 16 + m / 16);
  A = newA;
  FlagS = A > 127;
  FlagZ = A == 0;
  FlagH = 0;
  FlagN = 0;
  FlagPV = static_cast<uint8_t>(Parity(A));
}

// ---- RLD ----
void Cpu::DigitRotateLeft() {
  const int32_t hl = H * 256 + L;
  const int32_t m = ReadMem(hl);
  WriteMem(hl, ((m * 16) & 255) + (A & 15));
  A = (A & 240) + m / 16;
  FlagS = A > 127;
  FlagZ = A == 0;
  FlagH = 0;
  FlagN = 0;
  FlagPV = static_cast<uint8_t>(Parity(A));
}

// ---- LDI / LDD ---- one byte (HL) to (DE), both stepped by `delta`, BC
// counted down; true while BC has not reached 0 (the repeat condition).
bool Cpu::BlockLoad(int32_t delta) {
  WriteMem(D * 256 + E, ReadMem(H * 256 + L));
  detail::StepPair(D, E, delta);
  detail::StepPair(H, L, delta);
  DecBC();
  FlagH = 0;
  FlagN = 0;
  FlagPV = (B | C) != 0;
  return FlagPV;
}

void Cpu::ExecED() {
  const auto operandWord = [this] { return ReadMem(PC + 1) + 256 * ReadMem(PC + 2); };
  // LD A,I and LD A,R
  const auto loadFlags = [this] {
    FlagS = A > 127;
    FlagZ = A == 0;
    FlagPV = static_cast<uint8_t>(IFF2 != 0);
    FlagH = 0;
    FlagN = 0;
  };

  switch (Opcode) {
    case 0x40: B = InPortC(); Done(12, 1, 1); break;  // IN B,(C)
    case 0x48: C = InPortC(); Done(12, 1, 1); break;  // IN C,(C)
    case 0x50: D = InPortC(); Done(12, 1, 1); break;  // IN D,(C)
    case 0x58: E = InPortC(); Done(12, 1, 1); break;  // IN E,(C)
    case 0x60: H = InPortC(); Done(12, 1, 1); break;  // IN H,(C)
    case 0x68: L = InPortC(); Done(12, 1, 1); break;  // IN L,(C)
    case 0x78: A = InPortC(); Done(12, 1, 1); break;  // IN A,(C)

    case 0x41: PortOut(C, B); Done(12, 1, 1); break;  // OUT (C),B
    case 0x49: PortOut(C, C); Done(12, 1, 1); break;  // OUT (C),C
    case 0x51: PortOut(C, D); Done(12, 1, 1); break;  // OUT (C),D
    case 0x59: PortOut(C, E); Done(12, 1, 1); break;  // OUT (C),E
    case 0x61: PortOut(C, H); Done(12, 1, 1); break;  // OUT (C),H
    case 0x69: PortOut(C, L); Done(12, 1, 1); break;  // OUT (C),L
    case 0x79: PortOut(C, A); Done(12, 1, 1); break;  // OUT (C),A

    case 0x42: SbcHL(B * 256 + C); Done(15, 1, 1); break;  // SBC HL,BC
    case 0x52: SbcHL(D * 256 + E); Done(15, 1, 1); break;  // SBC HL,DE
    case 0x62: SbcHL(H * 256 + L); Done(15, 1, 1); break;  // SBC HL,HL
    case 0x72: SbcHL(SP); Done(15, 1, 1); break;           // SBC HL,SP

    case 0x4A: AdcHL(B * 256 + C); Done(15, 1, 1); break;  // ADC HL,BC
    case 0x5A: AdcHL(D * 256 + E); Done(15, 1, 1); break;  // ADC HL,DE
    case 0x6A: AdcHL(H * 256 + L); Done(15, 1, 1); break;  // ADC HL,HL
    case 0x7A: AdcHL(SP); Done(15, 1, 1); break;           // ADC HL,SP

    // nn+1 is not wrapped: nn = 65535 reaches the entry above the address space.
    case 0x43: {  // LD (nn),BC
      const int32_t nn = operandWord();
      WriteMem(nn, C);
      WriteMem(nn + 1, B);
      Done(20, 3, 2);
      break;
    }
    case 0x53: {  // LD (nn),DE
      const int32_t nn = operandWord();
      WriteMem(nn, E);
      WriteMem(nn + 1, D);
      Done(20, 3, 2);
      break;
    }
    case 0x63: {  // LD (nn),HL
      const int32_t nn = operandWord();
      WriteMem(nn, L);
      WriteMem(nn + 1, H);
      Done(20, 3, 2);
      break;
    }
    case 0x73: {  // LD (nn),SP
      const int32_t nn = operandWord();
      WriteMem(nn, SP & 255);
      WriteMem(nn + 1, SP >> 8);
      Done(20, 3, 2);
      break;
    }

    case 0x4B: {  // LD BC,(nn)
      const int32_t nn = operandWord();
      C = ReadMem(nn);
      B = ReadMem(nn + 1);
      Done(20, 3, 1);
      break;
    }
    case 0x5B: {  // LD DE,(nn)
      const int32_t nn = operandWord();
      E = ReadMem(nn);
      D = ReadMem(nn + 1);
      Done(20, 3, 1);
      break;
    }
    case 0x6B: {  // LD HL,(nn)
      const int32_t nn = operandWord();
      L = ReadMem(nn);
      H = ReadMem(nn + 1);
      Done(20, 3, 1);
      break;
    }
    case 0x7B: {  // LD SP,(nn)
      const int32_t nn = operandWord();
      SP = ReadMem(nn) + 256 * ReadMem(nn + 1);
      Done(20, 3, 1);
      break;
    }

    case 0x44: {  // NEG
      const int32_t old = A;
      FlagC = old != 0;
      FlagPV = old == 128;
      A = (256 - old) & 255;
      FlagH = (A & 15) != 0;
      FlagS = A > 127;
      FlagZ = A == 0;
      FlagN = 1;
      Done(8, 1, 1);
      break;
    }

    case 0x45: IFF1 = IFF2; PopPC(); Done(14, 0, 1); break;  // RETN
    case 0x4D: PopPC(); Done(14, 0, 1); break;               // RETI

    case 0x46: IM = 0; Done(8, 1, 2); break;  // IM 0
    case 0x56: IM = 1; Done(8, 1, 2); break;  // IM 1
    case 0x5E: IM = 2; Done(8, 1, 2); break;  // IM 2

    case 0x47: I = A; Done(9, 1, 0); break;  // LD I,A
    // The loop wraps R after the step, so A = 255 leaves R at 0.
    case 0x4F: R = A + 1; Done(9, 1, 0); break;                // LD R,A
    case 0x57: A = I; loadFlags(); Done(9, 1, 1); break;       // LD A,I
    case 0x5F: A = R; loadFlags(); Done(9, 1, 2); break;       // LD A,R

    case 0x67: DigitRotateRight(); Done(18, 1, 5); break;  // RRD
    case 0x6F: DigitRotateLeft(); Done(18, 1, 5); break;   // RLD

    case 0xA0: BlockLoad(1); Done(16, 1, 1); break;   // LDI
    case 0xA8: BlockLoad(-1); Done(16, 1, 1); break;  // LDD
    case 0xB0:  // LDIR
      if (BlockLoad(1)) {
        Done(21, -1, 2);
      } else {
        Done(16, 1, 1);
      }
      break;
    case 0xB8:  // LDDR
      if (BlockLoad(-1)) {
        Done(21, -1, 1);
      } else {
        Done(16, 1, 1);
      }
      break;

    case 0xA1: {  // CPI
      const int32_t v = ReadMem(H * 256 + L);
      // S and H as the 8-bit compare gives them, the same as CPIR's CpA.
      FlagS = ((A - v) & 255) > 127;
      FlagH = (A & 15) < (v & 15);
      FlagZ = A == v;
      FlagN = 1;
      IncHL();
      DecBC();
      FlagPV = (B | C) != 0;
      Done(16, 1, 0);
      break;
    }
    case 0xB1: {  // CPIR
      const int32_t hl = H * 256 + L;
      CpA(ReadMem(hl));
      DecBC();
      const bool more = (B | C) != 0;
      const bool found = A == ReadMem(hl);
      IncHL();
      FlagPV = more;
      if (more && !found) {
        FlagC = 0;
        Done(21, -1, 1);
      } else {
        Done(16, 1, 1);
      }
      break;
    }

    case 0xA3: {  // OUTI
      const int32_t v = ReadMem(H * 256 + L);
      // PortIn has no latch for port 255; the store is dropped, the rest runs.
      if (static_cast<uint32_t>(C) < static_cast<uint32_t>(kPortCount)) PortIn[C] = static_cast<uint8_t>(v);
      B = DecByte(B);
      FlagZ = B == 0;
      FlagN = 1;
      IncHL();
      Done(16, 1, 0);
      break;
    }

    default:
      ReportMissing();
      return;
  }
  PrefixClass = Prefix::None;
}

}  // namespace primo
