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
#pragma once

#include "cpu/cpu.h"
#include "cpu/hot.h"

namespace primo {

// ---- LDI / LDD ---- one byte (HL) to (DE), both stepped by `delta`, BC
// counted down; true while BC has not reached 0 (the repeat condition).
template <class Hot>
[[gnu::always_inline]] inline bool Cpu::BlockLoad(int32_t delta) {
  Write<Hot>(D * 256 + E, Read<Hot>(H * 256 + L));
  detail::StepPair(D, E, delta);
  detail::StepPair(H, L, delta);
  DecBC();
  FlagH = 0;
  FlagN = 0;
  FlagPV = (B | C) != 0;
  return FlagPV;
}

// One ED instruction, h.pc on its second byte and h.op that byte. Inlined
// into the loop; ExecED runs it on the members.
template <class Hot>
PRIMO_LOOP_INLINE void Cpu::Ed(Hot& h) {
  const auto done = [&](int32_t t, int32_t pc, int32_t r) __attribute__((always_inline)) {
    h.t += t;
    h.pc += pc;
    h.r += r;
  };
  // OUT reaches the hooks, which see the state so far.
  const auto out = [&](int32_t value) __attribute__((always_inline)) {
    Store(h);
    PortOut(C, value);
    Load(h);
  };
  const auto popPC = [&]() __attribute__((always_inline)) { h.pc = PopWord<Hot>(); };
  const auto operandWord = [&]() __attribute__((always_inline)) { return ReadMem(h.pc + 1) + 256 * ReadMem(h.pc + 2); };
  // LD A,I and LD A,R
  const auto loadFlags = [this]() __attribute__((always_inline)) {
    FlagS = A > 127;
    FlagZ = A == 0;
    FlagPV = static_cast<uint8_t>(IFF2 != 0);
    FlagH = 0;
    FlagN = 0;
  };

  switch (h.op) {
    case 0x40: B = InPortC(h.t); done(12, 1, 1); break;  // IN B,(C)
    case 0x48: C = InPortC(h.t); done(12, 1, 1); break;  // IN C,(C)
    case 0x50: D = InPortC(h.t); done(12, 1, 1); break;  // IN D,(C)
    case 0x58: E = InPortC(h.t); done(12, 1, 1); break;  // IN E,(C)
    case 0x60: H = InPortC(h.t); done(12, 1, 1); break;  // IN H,(C)
    case 0x68: L = InPortC(h.t); done(12, 1, 1); break;  // IN L,(C)
    case 0x78: A = InPortC(h.t); done(12, 1, 1); break;  // IN A,(C)

    case 0x41: out(B); done(12, 1, 1); break;  // OUT (C),B
    case 0x49: out(C); done(12, 1, 1); break;  // OUT (C),C
    case 0x51: out(D); done(12, 1, 1); break;  // OUT (C),D
    case 0x59: out(E); done(12, 1, 1); break;  // OUT (C),E
    case 0x61: out(H); done(12, 1, 1); break;  // OUT (C),H
    case 0x69: out(L); done(12, 1, 1); break;  // OUT (C),L
    case 0x79: out(A); done(12, 1, 1); break;  // OUT (C),A

    case 0x42: SbcHL(B * 256 + C); done(15, 1, 1); break;  // SBC HL,BC
    case 0x52: SbcHL(D * 256 + E); done(15, 1, 1); break;  // SBC HL,DE
    case 0x62: SbcHL(H * 256 + L); done(15, 1, 1); break;  // SBC HL,HL
    case 0x72: SbcHL(SP); done(15, 1, 1); break;           // SBC HL,SP

    case 0x4A: AdcHL(B * 256 + C); done(15, 1, 1); break;  // ADC HL,BC
    case 0x5A: AdcHL(D * 256 + E); done(15, 1, 1); break;  // ADC HL,DE
    case 0x6A: AdcHL(H * 256 + L); done(15, 1, 1); break;  // ADC HL,HL
    case 0x7A: AdcHL(SP); done(15, 1, 1); break;           // ADC HL,SP

    // nn+1 is not wrapped: nn = 65535 reaches the entry above the address space.
    case 0x43: {  // LD (nn),BC
      const int32_t nn = operandWord();
      Write<Hot>(nn, C);
      Write<Hot>(nn + 1, B);
      done(20, 3, 2);
      break;
    }
    case 0x53: {  // LD (nn),DE
      const int32_t nn = operandWord();
      Write<Hot>(nn, E);
      Write<Hot>(nn + 1, D);
      done(20, 3, 2);
      break;
    }
    case 0x63: {  // LD (nn),HL
      const int32_t nn = operandWord();
      Write<Hot>(nn, L);
      Write<Hot>(nn + 1, H);
      done(20, 3, 2);
      break;
    }
    case 0x73: {  // LD (nn),SP
      const int32_t nn = operandWord();
      Write<Hot>(nn, SP & 255);
      Write<Hot>(nn + 1, SP >> 8);
      done(20, 3, 2);
      break;
    }

    case 0x4B: {  // LD BC,(nn)
      const int32_t nn = operandWord();
      C = Read<Hot>(nn);
      B = Read<Hot>(nn + 1);
      done(20, 3, 1);
      break;
    }
    case 0x5B: {  // LD DE,(nn)
      const int32_t nn = operandWord();
      E = Read<Hot>(nn);
      D = Read<Hot>(nn + 1);
      done(20, 3, 1);
      break;
    }
    case 0x6B: {  // LD HL,(nn)
      const int32_t nn = operandWord();
      L = Read<Hot>(nn);
      H = Read<Hot>(nn + 1);
      done(20, 3, 1);
      break;
    }
    case 0x7B: {  // LD SP,(nn)
      const int32_t nn = operandWord();
      SP = Read<Hot>(nn) + 256 * Read<Hot>(nn + 1);
      done(20, 3, 1);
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
      done(8, 1, 1);
      break;
    }

    case 0x45: IFF1 = IFF2; popPC(); done(14, 0, 1); break;  // RETN
    case 0x4D: popPC(); done(14, 0, 1); break;               // RETI

    case 0x46: IM = 0; done(8, 1, 2); break;  // IM 0
    case 0x56: IM = 1; done(8, 1, 2); break;  // IM 1
    case 0x5E: IM = 2; done(8, 1, 2); break;  // IM 2

    case 0x47: I = A; done(9, 1, 0); break;  // LD I,A
    // The loop wraps R after the step, so A = 255 leaves R at 0.
    case 0x4F: h.r = A + 1; done(9, 1, 0); break;                // LD R,A
    case 0x57: A = I; loadFlags(); done(9, 1, 1); break;       // LD A,I
    case 0x5F: A = h.r & 255; loadFlags(); done(9, 1, 2); break;       // LD A,R

    case 0x67: DigitRotateRight<Hot>(); done(18, 1, 5); break;  // RRD
    case 0x6F: DigitRotateLeft<Hot>(); done(18, 1, 5); break;   // RLD

    case 0xA0: BlockLoad<Hot>(1); done(16, 1, 1); break;   // LDI
    case 0xA8: BlockLoad<Hot>(-1); done(16, 1, 1); break;  // LDD
    case 0xB0:  // LDIR
      if (BlockLoad<Hot>(1)) {
        done(21, -1, 2);
      } else {
        done(16, 1, 1);
      }
      break;
    case 0xB8:  // LDDR
      if (BlockLoad<Hot>(-1)) {
        done(21, -1, 1);
      } else {
        done(16, 1, 1);
      }
      break;

    case 0xA1: {  // CPI
      const int32_t v = Read<Hot>(H * 256 + L);
      // S and H as the 8-bit compare gives them, the same as CPIR's CpA.
      FlagS = ((A - v) & 255) > 127;
      FlagH = (A & 15) < (v & 15);
      FlagZ = A == v;
      FlagN = 1;
      IncHL();
      DecBC();
      FlagPV = (B | C) != 0;
      done(16, 1, 0);
      break;
    }
    case 0xB1: {  // CPIR
      const int32_t hl = H * 256 + L;
      CpA(Read<Hot>(hl));
      DecBC();
      const bool more = (B | C) != 0;
      const bool found = A == Read<Hot>(hl);
      IncHL();
      FlagPV = more;
      if (more && !found) {
        FlagC = 0;
        done(21, -1, 1);
      } else {
        done(16, 1, 1);
      }
      break;
    }

    case 0xA3: {  // OUTI
      const int32_t v = Read<Hot>(H * 256 + L);
      // PortIn has no latch for port 255; the store is dropped, the rest runs.
      if (static_cast<uint32_t>(C) < static_cast<uint32_t>(kPortCount)) PortIn[C] = static_cast<uint8_t>(v);
      B = DecByte(B);
      FlagZ = B == 0;
      FlagN = 1;
      IncHL();
      done(16, 1, 0);
      break;
    }

    default:  // the report sees the prefix pending
      PrefixClass = Prefix::ED;
      Store(h);
      ReportMissing();
      Load(h);
      return;
  }
  PrefixClass = Prefix::None;
}

}  // namespace primo
