// ALU, flag and stack helpers, inline because nearly every instruction uses
// one. Included by cpu.h; not meant to be included on its own.
//
// Flag conventions of this machine: flags are separate 0/1 bytes; Flag5 and
// Flag3 are never written here; P/V overflow is "the signed result differs
// from the signed reference sum formed before the operation".
#pragma once

namespace primo {

// ---- ADD A,n ----
[[gnu::always_inline]] inline void Cpu::AddA(int32_t n) {
  FlagH = ((A & 15) + (n & 15)) > 15;
  const int32_t reference = SignedByte(n) + SignedByte(A);
  A += n;
  if (A > 255) {
    A -= 256;
    FlagC = 1;
  } else {
    FlagC = 0;
  }
  FlagZ = A == 0;
  FlagS = (A >> 7) & 1;
  FlagPV = SignedByte(A) != reference;
  FlagN = 0;
}

// ---- ADC A,n ----
[[gnu::always_inline]] inline void Cpu::AdcA(int32_t n) {
  const int32_t c = FlagC;
  const int32_t lowNibble = A & 15;
  const int32_t reference = SignedByte(A) + SignedByte(n) + c;
  A = A + c + n;
  if (A > 255) {
    A -= 256;
    FlagC = 1;
  } else {
    FlagC = 0;
  }
  FlagZ = A == 0;
  FlagH = (A & 15) < lowNibble;
  FlagS = (A >> 7) & 1;
  FlagN = 0;
  FlagPV = SignedByte(A) != reference;
}

// ---- SUB n ----
[[gnu::always_inline]] inline void Cpu::SubA(int32_t n) {
  FlagH = (A & 15) - (n & 15) < 0;
  const int32_t reference = SignedByte(A) - SignedByte(n);
  A -= n;
  if (A < 0) {
    A += 256;
    FlagC = 1;
  } else {
    FlagC = 0;
  }
  FlagPV = SignedByte(A) != reference;
  FlagZ = A == 0;
  FlagS = A > 127;
  FlagN = 1;
}

// ---- SBC A,n ----  (the carry is folded into the operand before the
// signed conversion, so 127+1 counts as -128 and 255+1 as 0)
[[gnu::always_inline]] inline void Cpu::SbcA(int32_t n) {
  const int32_t c = FlagC;
  const int32_t reference = SignedByte(A) - SignedByte(n + c);
  FlagH = (A & 15) - c - (n & 15) < 0;
  A -= n + c;
  if (A < 0) {
    A += 256;
    FlagC = 1;
  } else {
    FlagC = 0;
  }
  FlagZ = A == 0;
  FlagS = A > 127;
  FlagN = 1;
  FlagPV = SignedByte(A) != reference;
}

// ---- CP n ----
[[gnu::always_inline]] inline void Cpu::CpA(int32_t n) {
  FlagH = (A & 15) - (n & 15) < 0;
  int32_t r = A - n;
  if (r < 0) {
    r += 256;
    FlagC = 1;
  } else {
    FlagC = 0;
  }
  FlagZ = r == 0;
  FlagS = r > 127;
  FlagN = 1;
  FlagPV = SignedByte(r) != SignedByte(A) - SignedByte(n);
  if (n == 0) {
    FlagH = 0;
    FlagC = 0;
  }
}

// ---- AND / XOR / OR n ----
[[gnu::always_inline]] inline void Cpu::AndA(int32_t n) {
  A &= n;
  FlagS = A > 127;
  FlagZ = A == 0;
  FlagH = 1;
  FlagPV = static_cast<uint8_t>(Parity(A));
  FlagN = 0;
  FlagC = 0;
}

[[gnu::always_inline]] inline void Cpu::XorA(int32_t n) {
  A ^= n;
  FlagS = A > 127;
  FlagZ = A == 0;
  FlagH = 0;
  FlagPV = static_cast<uint8_t>(Parity(A));
  FlagN = 0;
  FlagC = 0;
}

[[gnu::always_inline]] inline void Cpu::OrA(int32_t n) {
  A |= n;
  FlagS = A > 127;
  FlagZ = A == 0;
  FlagH = 0;
  FlagPV = static_cast<uint8_t>(Parity(A));
  FlagN = 0;
  FlagC = 0;
}

// ---- INC r / DEC r ---- (carry untouched)
[[gnu::always_inline]] inline int32_t Cpu::IncByte(int32_t v) {
  FlagPV = v == 127;
  int32_t r = v + 1;
  if (r == 256) r = 0;
  FlagS = r > 127;
  FlagZ = r == 0;
  FlagN = 0;
  FlagH = (r & 15) == 0;
  return r;
}

[[gnu::always_inline]] inline int32_t Cpu::DecByte(int32_t v) {
  FlagPV = v == 128;
  int32_t r = v - 1;
  if (r == -1) r = 255;
  FlagS = r > 127;
  FlagZ = r == 0;
  FlagN = 1;
  FlagH = (r & 15) == 15;
  return r;
}

// ---- ADD HL/IX/IY,rr ---- (S, Z, P/V untouched)
namespace detail {
[[gnu::always_inline]] inline int32_t Add16(CpuState& s, int32_t acc, int32_t w) {
  s.FlagH = static_cast<uint8_t>(((acc & 4095) + (w & 4095)) >> 12);
  int32_t sum = acc + w;
  if (sum > 65535) {
    sum -= 65536;
    s.FlagC = 1;
  } else {
    s.FlagC = 0;
  }
  s.FlagN = 0;
  return sum;
}
}  // namespace detail

[[gnu::always_inline]] inline void Cpu::AddHL(int32_t w) {
  const int32_t sum = detail::Add16(*this, H * 256 + L, w);
  H = sum >> 8;
  L = sum & 255;
}
[[gnu::always_inline]] inline void Cpu::AddIX(int32_t w) { IX = detail::Add16(*this, IX, w); }
[[gnu::always_inline]] inline void Cpu::AddIY(int32_t w) { IY = detail::Add16(*this, IY, w); }

// ---- ADC HL,rr ---- (N left as it was)
[[gnu::always_inline]] inline void Cpu::AdcHL(int32_t w) {
  const int32_t c = FlagC;
  const int32_t hl = H * 256 + L;
  FlagH = ((((c + w) & 4095) + (hl & 4095)) >> 12) & 1;
  const int32_t reference = SignedWord(hl) + SignedWord(w) + c;
  int32_t sum = hl + c + w;
  if (sum > 65535) {
    sum -= 65536;
    FlagC = 1;
  } else {
    FlagC = 0;
  }
  FlagPV = SignedWord(sum) != reference;
  FlagS = sum > 32767;
  FlagZ = sum == 0;
  H = sum >> 8;
  L = sum & 255;
}

// ---- SBC HL,rr ---- (H copies the borrow out of bit 15)
[[gnu::always_inline]] inline void Cpu::SbcHL(int32_t w) {
  const int32_t c = FlagC;
  const int32_t hl = H * 256 + L;
  FlagN = 1;
  const int32_t reference = SignedWord(hl) - c - SignedWord(w);
  int32_t d = hl - w - c;
  if (d < 0) {
    d += 65536;
    FlagC = 1;
    FlagH = 1;
  } else {
    FlagC = 0;
    FlagH = 0;
  }
  FlagS = d > 32767;
  FlagZ = d == 0;
  FlagPV = SignedWord(d) != reference;
  H = d >> 8;
  L = d & 255;
}

// ---- INC rr / DEC rr ---- (16-bit wrap, no flags)
namespace detail {
// Registers hold bytes, so only a low byte running over touches the high one.
[[gnu::always_inline]] inline void StepPair(int32_t& high, int32_t& low, int32_t delta) {
  low += delta;
  if (static_cast<uint32_t>(low) > 255) [[unlikely]] {
    low &= 255;
    high = (high + delta) & 255;
  }
}
}  // namespace detail

[[gnu::always_inline]] inline void Cpu::IncBC() { detail::StepPair(B, C, 1); }
[[gnu::always_inline]] inline void Cpu::IncDE() { detail::StepPair(D, E, 1); }
[[gnu::always_inline]] inline void Cpu::IncHL() { detail::StepPair(H, L, 1); }
[[gnu::always_inline]] inline void Cpu::DecBC() { detail::StepPair(B, C, -1); }
[[gnu::always_inline]] inline void Cpu::DecDE() { detail::StepPair(D, E, -1); }
[[gnu::always_inline]] inline void Cpu::DecHL() { detail::StepPair(H, L, -1); }

// ---- stack and calls ----
template <class Hot>
[[gnu::always_inline]] inline void Cpu::PushPair(int32_t high, int32_t low) {
  DecSP();
  Write<Hot>(SP, high);
  DecSP();
  Write<Hot>(SP, low);
}

template <class Hot>
[[gnu::always_inline]] inline int32_t Cpu::PopWord() {
  const int32_t low = Read<Hot>(SP);
  IncSP();
  const int32_t high = Read<Hot>(SP);
  IncSP();
  return low + 256 * high;
}

// ---- IN r,(C) ----
[[gnu::always_inline]] inline int32_t Cpu::InPortC(int32_t tstates) {
  const int32_t v = PortValue(C, tstates);
  FlagS = v > 127;
  FlagZ = v == 0;
  FlagH = 0;
  FlagN = 0;
  FlagPV = static_cast<uint8_t>(Parity(v));
  return v;
}

// ---- CB rotates and shifts ---- (S, Z, P/V from the result, H and N
// cleared, C the bit shifted out)
[[gnu::always_inline]] inline int32_t Cpu::ShiftResult(int32_t r, int32_t carry) {
  FlagC = static_cast<uint8_t>(carry);
  FlagS = r >> 7;
  FlagZ = r == 0;
  FlagH = 0;
  FlagPV = static_cast<uint8_t>(Parity(r));
  FlagN = 0;
  return r;
}

[[gnu::always_inline]] inline int32_t Cpu::RlcByte(int32_t v) { return ShiftResult(((v << 1) | (v >> 7)) & 255, (v >> 7) & 1); }
[[gnu::always_inline]] inline int32_t Cpu::RrcByte(int32_t v) { return ShiftResult((v >> 1) | ((v & 1) << 7), v & 1); }
[[gnu::always_inline]] inline int32_t Cpu::RlByte(int32_t v) { return ShiftResult(((v << 1) | FlagC) & 255, (v >> 7) & 1); }
[[gnu::always_inline]] inline int32_t Cpu::RrByte(int32_t v) { return ShiftResult((v >> 1) | (FlagC << 7), v & 1); }
[[gnu::always_inline]] inline int32_t Cpu::SlaByte(int32_t v) { return ShiftResult((v << 1) & 255, (v >> 7) & 1); }
[[gnu::always_inline]] inline int32_t Cpu::SraByte(int32_t v) { return ShiftResult((v >> 1) + (v & 128), v & 1); }
[[gnu::always_inline]] inline int32_t Cpu::SrlByte(int32_t v) { return ShiftResult(v >> 1, v & 1); }

// ---- BIT b ----
[[gnu::always_inline]] inline void Cpu::BitFlags(int32_t value, int32_t b) {
  const int32_t set = TestBit(value, b);
  FlagS = (b == 7) && set;
  FlagZ = !set;
  FlagH = 1;
  FlagPV = !set;
  FlagN = 0;
}

}  // namespace primo
