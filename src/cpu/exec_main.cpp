// Unprefixed instructions and the loop that runs them. Costs are this
// machine's own; the grids below hold every one, and a '*' marks those that
// differ from the published Z80 figures:
//
//   op        instruction      T     PC  R   (published T / R)
//   E3        EX (SP),HL       19    1   2   (19 / 1)
//   F9        LD SP,HL         10    1   1   (6)
//   DE        SBC A,n           4    2   1   (7)
//   E6 EE F6  AND/XOR/OR n      2    2   1   (7)
//   27        DAA               7    1   1   (4)
//   CA..FA    JP cc,nn         10/6  3   1   (10/10; JP NZ keeps 10/10)
//   C0..F8    RET cc           10/5  1   2   (11/5, R 1)
//   C7..F7    RST 00h..30h     11    -   2   (R 1; RST 38h keeps 1)
//   DB        IN A,(n)         11    2   3   (R 1)
//   CB DD ED FD  prefix         0    1   0   (the completing group pays)
//
// The operations are decoded from their bit fields at compile time (x = bits
// 7-6, y = 5-3, z = 2-0, p = 5-4, q = 3), as the CB group is; the 256 of
// them form one switch, so the loop keeps PC, TStates and R in registers.
#include <string_view>
#include <type_traits>
#include <utility>

#include "cpu/cpu.h"
#include "cpu/exec_cb_inl.h"
#include "cpu/exec_ed_inl.h"
#include "cpu/exec_index_bit_inl.h"
#include "cpu/exec_index_inl.h"
#include "cpu/hot.h"

namespace primo {
namespace {

// T-states by opcode, row = high digit, column = low digit. "a/b": a when
// the branch is taken, b when it falls through. ":n": R + n (otherwise 1).
// '-': a prefix byte, which costs nothing itself.
constexpr std::string_view kMainTGrid[16] = {
    //      x0      x1      x2      x3      x4      x5      x6      x7      x8      x9      xA      xB      xC      xD      xE      xF
    /* 0x */ "4       10      7       6       4       4       7       4       4       11      7       6       4       4       7       4",
    /* 1x */ "13/8    10      7       6       4       4       7       4       12      11      7       6       4       4       7       4",
    /* 2x */ "12/7    10      16      6       4       4       7       7*      12/7    11      16      6       4       4       7       4",
    /* 3x */ "12/7    10      13      6       11      11      10      4       12/7    11      13      6       4       4       7       4",
    /* 4x */ "4       4       4       4       4       4       7       4       4       4       4       4       4       4       7       4",
    /* 5x */ "4       4       4       4       4       4       7       4       4       4       4       4       4       4       7       4",
    /* 6x */ "4       4       4       4       4       4       7       4       4       4       4       4       4       4       7       4",
    /* 7x */ "7       7       7       7       7       7       4       7       4       4       4       4       4       4       7       4",
    /* 8x */ "4       4       4       4       4       4       7       4       4       4       4       4       4       4       7       4",
    /* 9x */ "4       4       4       4       4       4       7       4       4       4       4       4       4       4       7       4",
    /* Ax */ "4       4       4       4       4       4       7       4       4       4       4       4       4       4       7       4",
    /* Bx */ "4       4       4       4       4       4       7       4       4       4       4       4       4       4       7       4",
    /* Cx */ "10/5:2* 10      10/10   10      17/10   11      7       11:2*   10/5:2* 10      10/6*   -       17/10   17      7       11:2*",
    /* Dx */ "10/5:2* 10      10/6*   11      17/10   11      7       11:2*   10/5:2* 4       10/6*   11:3*   17/10   -       4*      11:2*",
    /* Ex */ "10/5:2* 10      10/6*   19:2*   17/10   11      2*      11:2*   10/5:2* 4       10/6*   4       17/10   -       2*      11:2*",
    /* Fx */ "10/5:2* 10      10/6*   4       17/10   11      2*      11:2*   10/5:2* 10*     10/6*   4       17/10   -       7       11",
};

// PC advance when the instruction does not jump (0: it always does).
constexpr std::string_view kMainPcGrid[16] = {
    //        0 1 2 3 4 5 6 7 8 9 A B C D E F
    /* 0x */ "1 3 1 1 1 1 2 1 1 1 1 1 1 1 2 1",
    /* 1x */ "2 3 1 1 1 1 2 1 0 1 1 1 1 1 2 1",
    /* 2x */ "2 3 3 1 1 1 2 1 2 1 3 1 1 1 2 1",
    /* 3x */ "2 3 3 1 1 1 2 1 2 1 3 1 1 1 2 1",
    /* 4x */ "1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1",
    /* 5x */ "1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1",
    /* 6x */ "1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1",
    /* 7x */ "1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1",
    /* 8x */ "1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1",
    /* 9x */ "1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1",
    /* Ax */ "1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1",
    /* Bx */ "1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1",
    /* Cx */ "1 1 3 0 3 1 2 0 1 0 3 1 3 0 2 0",
    /* Dx */ "1 1 3 2 3 1 2 0 1 1 3 2 3 1 2 0",
    /* Ex */ "1 1 3 1 3 1 2 0 1 0 3 1 3 1 2 0",
    /* Fx */ "1 1 3 1 3 1 2 0 1 1 3 1 3 1 2 0",
};

struct MainCosts {
  std::array<Cost, 256> plain;  // the instruction, or its branch falling through
  std::array<Cost, 256> taken;  // a conditional branch taken; t = 0 otherwise
};

constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }

constexpr int ReadNumber(std::string_view s, size_t& i) {
  int n = 0;
  while (i < s.size() && IsDigit(s[i])) n = n * 10 + (s[i++] - '0');
  return n;
}

constexpr MainCosts BuildMainCosts() {
  MainCosts c{};
  for (int row = 0; row < 16; ++row) {
    const std::string_view t = kMainTGrid[row];
    const std::string_view pc = kMainPcGrid[row];
    size_t i = 0;
    for (int column = 0; column < 16; ++column) {
      const int op = row * 16 + column;
      while (t[i] == ' ') ++i;
      const int8_t advance = static_cast<int8_t>(pc[column * 2] - '0');
      if (t[i] == '-') {
        c.plain[op] = {0, advance, 0};
        ++i;
        continue;
      }
      const int first = ReadNumber(t, i);
      const bool branches = i < t.size() && t[i] == '/';
      const int fallThrough = branches ? ReadNumber(t, ++i) : first;
      int r = 1;
      if (i < t.size() && t[i] == ':') r = ReadNumber(t, ++i);
      if (i < t.size() && t[i] == '*') ++i;
      if (first == 0 || (i < t.size() && t[i] != ' ')) throw "malformed cost grid";
      c.plain[op] = {static_cast<uint8_t>(fallThrough), advance, static_cast<uint8_t>(r)};
      if (branches) c.taken[op] = {static_cast<uint8_t>(first), 0, static_cast<uint8_t>(r)};
    }
    if (i != t.size()) throw "a cost grid row has more than 16 cells";
  }
  return c;
}

constexpr MainCosts kMainCosts = BuildMainCosts();


// The condition named by y: NZ Z NC C PO PE P M.
template <int kY>
[[gnu::always_inline]] inline bool Condition(const CpuState& s) {
  if constexpr (kY == 0) return s.FlagZ == 0;
  if constexpr (kY == 1) return s.FlagZ != 0;
  if constexpr (kY == 2) return s.FlagC == 0;
  if constexpr (kY == 3) return s.FlagC != 0;
  if constexpr (kY == 4) return s.FlagPV == 0;
  if constexpr (kY == 5) return s.FlagPV != 0;
  if constexpr (kY == 6) return s.FlagS == 0;
  if constexpr (kY == 7) return s.FlagS != 0;
}

// The 8-bit ALU operation named by y: ADD ADC SUB SBC AND XOR OR CP.
template <int kY>
[[gnu::always_inline]] inline void Alu(Cpu& cpu, int32_t n) {
  if constexpr (kY == 0) cpu.AddA(n);
  if constexpr (kY == 1) cpu.AdcA(n);
  if constexpr (kY == 2) cpu.SubA(n);
  if constexpr (kY == 3) cpu.SbcA(n);
  if constexpr (kY == 4) cpu.AndA(n);
  if constexpr (kY == 5) cpu.XorA(n);
  if constexpr (kY == 6) cpu.OrA(n);
  if constexpr (kY == 7) cpu.CpA(n);
}

// The register pair named by p for loads and arithmetic: BC DE HL SP.
template <int kP>
[[gnu::always_inline]] inline int32_t Pair(const CpuState& s) {
  if constexpr (kP == 0) return s.B * 256 + s.C;
  if constexpr (kP == 1) return s.D * 256 + s.E;
  if constexpr (kP == 2) return s.H * 256 + s.L;
  if constexpr (kP == 3) return s.SP;
}

// The high and low halves of the pair named by p (BC DE HL; 3 is SP or AF).
template <int kP>
[[gnu::always_inline]] inline int32_t& High(CpuState& s) {
  if constexpr (kP == 0) return s.B;
  if constexpr (kP == 1) return s.D;
  if constexpr (kP == 2) return s.H;
}
template <int kP>
[[gnu::always_inline]] inline int32_t& Low(CpuState& s) {
  if constexpr (kP == 0) return s.C;
  if constexpr (kP == 1) return s.E;
  if constexpr (kP == 2) return s.L;
}

}  // namespace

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

// The rest of a prefixed instruction, on the hot set: h.pc moves onto the
// second byte, which becomes h.op; the indexed bit forms follow their index
// step with d and then the operation byte.
template <Prefix kClass, class Hot>
PRIMO_LOOP_INLINE void Cpu::Group(Hot& h) {
  h.pc += 1;
  h.op = ReadMem(h.pc);
  if constexpr (kClass == Prefix::CB) Cb(h, std::make_index_sequence<256>{});
  if constexpr (kClass == Prefix::ED) Ed(h);
  if constexpr (kClass == Prefix::DD || kClass == Prefix::FD) {
    Index<kClass>(h);
    if (PrefixClass != Prefix::None) {
      constexpr Prefix kBitClass = kClass == Prefix::DD ? Prefix::DDCB : Prefix::FDCB;
      h.op = ReadMem(h.pc + (kClass == Prefix::DD ? 1 : 2));
      IndexBit<kBitClass>(h);
    }
  }
}

// One unprefixed operation. h.pc is the address of its first byte; the
// costs come from the grids. With kHandOver the prefix bytes also run the
// rest of their instruction.
template <int kOp, bool kHandOver, class Hot>
PRIMO_LOOP_INLINE void Cpu::Main(Hot& h) {
  constexpr int x = kOp >> 6;
  constexpr int y = (kOp >> 3) & 7;
  constexpr int z = kOp & 7;
  constexpr int p = y >> 1;
  constexpr int q = y & 1;
  constexpr Cost cost = kMainCosts.plain[kOp];
  constexpr Cost taken = kMainCosts.taken[kOp];
  const auto done = [&](Cost c) __attribute__((always_inline)) {
    h.t += c.t;
    h.pc += c.pc;
    h.r += c.r;
  };
  const auto n = [&]() __attribute__((always_inline)) { return ReadMem(h.pc + 1); };
  const auto nn = [&]() __attribute__((always_inline)) { return ReadMem(h.pc + 1) + 256 * ReadMem(h.pc + 2); };
  const auto hl = [&]() __attribute__((always_inline)) { return H * 256 + L; };
  // A branch: taken, it sets PC itself; otherwise it falls through.
  const auto branch = [&](bool go, auto&& jump) __attribute__((always_inline)) {
    if (go) {
      jump();
      done(taken);
    } else {
      done(cost);
    }
  };
  const auto call = [&](int32_t target, int32_t length) __attribute__((always_inline)) {
    Call<Hot>(h.pc, target, length);
  };
  const auto popPC = [&]() __attribute__((always_inline)) { h.pc = PopWord<Hot>(); };
  const auto jumpRelative = [&]() __attribute__((always_inline)) { h.pc = RelativeTarget(h.pc, n()); };

  if constexpr (kOp == 0xCB || kOp == 0xDD || kOp == 0xED || kOp == 0xFD) {
    constexpr Prefix kClass = kOp == 0xCB   ? Prefix::CB
                              : kOp == 0xDD ? Prefix::DD
                              : kOp == 0xED ? Prefix::ED
                                            : Prefix::FD;
    if constexpr (!kHandOver) {  // only the class is recorded
      PrefixClass = kClass;
      done(cost);
    } else {
      // The rest of the instruction runs inline on the same registers (for
      // the recording step too, so that its accesses are seen).
      Group<kClass>(h);
    }
  } else if constexpr (x == 1) {
    if constexpr (kOp == 0x76) {  // HALT
    } else if constexpr (z == 6) {  // LD r,(HL)
      RegisterOperand<y>(*this) = Read<Hot>(hl());
    } else if constexpr (y == 6) {  // LD (HL),r
      Write<Hot>(hl(), RegisterOperand<z>(*this));
    } else {  // LD r,r'
      RegisterOperand<y>(*this) = RegisterOperand<z>(*this);
    }
    done(cost);
  } else if constexpr (x == 2) {  // ALU A,r
    if constexpr (z == 6) {
      Alu<y>(*this, Read<Hot>(hl()));
    } else {
      Alu<y>(*this, RegisterOperand<z>(*this));
    }
    done(cost);
  } else if constexpr (x == 0 && z == 0) {
    if constexpr (y == 0) {  // NOP
      done(cost);
    } else if constexpr (y == 1) {  // EX AF,AF'
      ExchangeAF();
      done(cost);
    } else if constexpr (y == 2) {  // DJNZ e
      if (B == 1) {
        B = 0;
        done(cost);
      } else {
        B = B == 0 ? 255 : B - 1;
        jumpRelative();
        done(taken);
      }
    } else if constexpr (y == 3) {  // JR e
      jumpRelative();
      done(cost);
    } else {  // JR cc,e
      branch(Condition<y - 4>(*this), jumpRelative);
    }
  } else if constexpr (x == 0 && z == 1) {
    if constexpr (q == 0 && p == 3) {  // LD SP,nn
      SP = nn();
    } else if constexpr (q == 0) {  // LD rr,nn
      High<p>(*this) = ReadMem(h.pc + 2);
      Low<p>(*this) = ReadMem(h.pc + 1);
    } else {  // ADD HL,rr
      AddHL(Pair<p>(*this));
    }
    done(cost);
  } else if constexpr (x == 0 && z == 2) {
    if constexpr (kOp == 0x02 || kOp == 0x12) {  // LD (BC),A / LD (DE),A
      Write<Hot>(Pair<p>(*this), A);
    } else if constexpr (kOp == 0x0A || kOp == 0x1A) {  // LD A,(BC) / LD A,(DE)
      A = Read<Hot>(Pair<p>(*this));
    } else if constexpr (kOp == 0x22) {  // LD (nn),HL
      const int32_t address = nn();
      Write<Hot>(address, L);
      Write<Hot>(address + 1, H);
    } else if constexpr (kOp == 0x2A) {  // LD HL,(nn)
      const int32_t address = nn();
      L = Read<Hot>(address);
      H = Read<Hot>(address + 1);
    } else if constexpr (kOp == 0x32) {  // LD (nn),A
      Write<Hot>(nn(), A);
    } else {  // LD A,(nn)
      A = Read<Hot>(nn());
    }
    done(cost);
  } else if constexpr (x == 0 && z == 3) {  // INC rr / DEC rr
    if constexpr (kOp == 0x03) IncBC();
    if constexpr (kOp == 0x13) IncDE();
    if constexpr (kOp == 0x23) IncHL();
    if constexpr (kOp == 0x33) IncSP();
    if constexpr (kOp == 0x0B) DecBC();
    if constexpr (kOp == 0x1B) DecDE();
    if constexpr (kOp == 0x2B) DecHL();
    if constexpr (kOp == 0x3B) DecSP();
    done(cost);
  } else if constexpr (x == 0 && (z == 4 || z == 5)) {  // INC r / DEC r
    const auto step = [this](int32_t v) __attribute__((always_inline)) {
      if constexpr (z == 4) return IncByte(v);
      if constexpr (z == 5) return DecByte(v);
    };
    if constexpr (y == 6) {
      Write<Hot>(hl(), step(Read<Hot>(hl())));
    } else {
      RegisterOperand<y>(*this) = step(RegisterOperand<y>(*this));
    }
    done(cost);
  } else if constexpr (x == 0 && z == 6) {  // LD r,n
    if constexpr (y == 6) {
      Write<Hot>(hl(), n());
    } else {
      RegisterOperand<y>(*this) = n();
    }
    done(cost);
  } else if constexpr (x == 0 && z == 7) {
    if constexpr (y == 0) {  // RLCA
      A *= 2;
      if (A > 255) {
        A -= 255;
        FlagC = 1;
      } else {
        FlagC = 0;
      }
    } else if constexpr (y == 1) {  // RRCA
      FlagC = A & 1;
      A = (A >> 1) + 128 * FlagC;
    } else if constexpr (y == 2) {  // RLA
      const uint8_t carry = A > 127;
      A = ((A * 2) & 255) + FlagC;
      FlagC = carry;
    } else if constexpr (y == 3) {  // RRA
      const uint8_t carry = A & 1;
      A = (A >> 1) + 128 * FlagC;
      FlagC = carry;
    } else if constexpr (y == 4) {  // DAA (may report through a hook)
      Store(h);
      DecimalAdjust();
    } else if constexpr (y == 5) {  // CPL
      A ^= 255;
    } else if constexpr (y == 6) {  // SCF
      FlagC = 1;
    } else {  // CCF
      FlagH = FlagC;
      FlagC = 1 - FlagC;
    }
    // H and N after the accumulator rotates, CPL, SCF and CCF (DAA keeps them).
    if constexpr (y != 4 && y != 7) FlagH = y == 5;
    if constexpr (y != 4) FlagN = y == 5;
    done(cost);
  } else if constexpr (z == 0) {  // RET cc
    branch(Condition<y>(*this), popPC);
  } else if constexpr (z == 1) {
    if constexpr (q == 0 && p == 3) {  // POP AF
      const int32_t f = Read<Hot>(SP);
      IncSP();
      A = Read<Hot>(SP);
      IncSP();
      DecomposeF(f);
    } else if constexpr (q == 0) {  // POP rr
      Low<p>(*this) = Read<Hot>(SP);
      IncSP();
      High<p>(*this) = Read<Hot>(SP);
      IncSP();
    } else if constexpr (p == 0) {  // RET
      popPC();
    } else if constexpr (p == 1) {  // EXX
      ExchangeMain();
    } else if constexpr (p == 2) {  // JP (HL)
      h.pc = hl();
    } else {  // LD SP,HL
      SP = hl();
    }
    done(cost);
  } else if constexpr (z == 2) {  // JP cc,nn
    branch(Condition<y>(*this), [&]() __attribute__((always_inline)) { h.pc = nn(); });
  } else if constexpr (z == 3) {
    if constexpr (y == 0) {  // JP nn
      h.pc = nn();
    } else if constexpr (y == 2) {  // OUT (n),A: the hooks see the state so far
      Store(h);
      PortOut(n(), A);
      Load(h);
    } else if constexpr (y == 3) {  // IN A,(n)
      A = PortValue(n(), h.t);
    } else if constexpr (y == 4) {  // EX (SP),HL; SP+1 is not wrapped
      const int32_t low = Read<Hot>(SP);
      const int32_t high = Read<Hot>(SP + 1);
      Write<Hot>(SP, L);
      Write<Hot>(SP + 1, H);
      L = low;
      H = high;
    } else if constexpr (y == 5) {  // EX DE,HL
      std::swap(D, H);
      std::swap(E, L);
    } else if constexpr (y == 6) {  // DI
      IFF1 = 0;
      IFF2 = 0;
    } else {  // EI
      IFF1 = 1;
      IFF2 = 1;
    }
    done(cost);
  } else if constexpr (z == 4) {  // CALL cc,nn
    branch(Condition<y>(*this), [&]() __attribute__((always_inline)) { call(nn(), 3); });
  } else if constexpr (z == 5) {
    if constexpr (q == 0 && p == 3) {  // PUSH AF
      PushPair<Hot>(A, ComposeF());
    } else if constexpr (q == 0) {  // PUSH rr
      PushPair<Hot>(High<p>(*this), Low<p>(*this));
    } else {  // CALL nn (the other three are the prefixes)
      call(nn(), 3);
    }
    done(cost);
  } else if constexpr (z == 6) {  // ALU A,n
    Alu<y>(*this, n());
    done(cost);
  } else {  // RST y*8
    call(y * 8, 1);
    done(cost);
  }
}

// The 256 operations as one switch: gcc turns the chain of comparisons
// into a single jump table.
template <bool kHandOver, class Hot, size_t... kOps>
PRIMO_LOOP_INLINE void Cpu::Dispatch(int32_t op, Hot& h, std::index_sequence<kOps...>) {
  (void)((op == static_cast<int32_t>(kOps) && (Main<static_cast<int>(kOps), kHandOver, Hot>(h), true)) || ...);
}

void Cpu::ExecMain() {
  Locals h{PC, TStates, R, InstrAddr, Opcode};
  Dispatch<false>(Opcode, h, std::make_index_sequence<256>{});
  PC = h.pc;
  TStates = h.t;
  R = h.r;
}

// The frame end, out of the loop's way: the registers are stored, the frame
// yield runs, and the loop goes on with what it left.
template <class Hot>
[[gnu::noinline]] Hot Cpu::EndFrameFrom(Hot h) {
  Store(h);
  EndFrame();
  Load(h);
  return h;
}

// The loops: a single step on the members, the frame and counted loops on
// locals. PC is reduced to 17 bits once per fetch (operand indices are
// reduced where they are read); R is wrapped at 256 only where stored.
template <Cpu::Loop kLoop, class Hot>
PRIMO_LOOP_INLINE bool Cpu::Run(int64_t count) {
  Hot h{PC, TStates, R, InstrAddr, Opcode};
  for (;;) {
    // One reduction serves the fetch and the instruction's address.
    h.pc &= kMemMask;
    h.at = h.pc;
    h.op = Mem[h.pc];
    Dispatch<true>(h.op, h, std::make_index_sequence<256>{});
    if (h.t > kFrameTStates) [[unlikely]] {
      if constexpr (std::is_same_v<Hot, Locals> || std::is_same_v<Hot, WatchedLocals>) {
        h = EndFrameFrom(h);
      } else {
        Store(h);
        EndFrame();
      }
      if constexpr (kLoop != Loop::Count) return true;
    }
    if constexpr (kLoop == Loop::Step) break;
    if constexpr (kLoop == Loop::Count) {
      if (--count == 0) break;
    }
  }
  Store(h);
  return false;
}

// The end of a step: R wrap, PC bound, frame check.
PRIMO_LOOP_INLINE bool Cpu::FinishStep() {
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

// One operation as a single step runs it, fetched already: a function of
// its own, on the members, which the step reaches by a tail call. Only the
// operations that need saved registers pay for saving them, and the
// prefixed groups run inline like the rest.
template <int kOp>
[[gnu::noinline]] bool Cpu::StepOperation(Cpu& cpu) {
  Members h{cpu.PC, cpu.TStates, cpu.R, cpu.InstrAddr, cpu.Opcode};
  cpu.Main<kOp, true>(h);
  return cpu.FinishStep();
}

template <size_t... kOps>
constexpr std::array<bool (*)(Cpu&), 256> Cpu::StepOperations(std::index_sequence<kOps...>) {
  return {&StepOperation<static_cast<int>(kOps)>...};
}

// No prefix is pending between complete instructions, so the loops do not
// test for one; a pending class forced from outside is finished first.
bool Cpu::Step() {
  if (PrefixClass != Prefix::None) [[unlikely]] {
    StepPrefixed();
    return FinishStep();
  }
  static constexpr std::array<bool (*)(Cpu&), 256> kOperations = StepOperations(std::make_index_sequence<256>{});
  // PC is left as it is: the operation reduces it where it stores it, and
  // every index it forms from it is reduced where it is read.
  const uint64_t at = static_cast<uint64_t>(static_cast<uint32_t>(PC)) & kMemMask;
  InstrAddr = static_cast<int32_t>(at);
  const uint8_t op = Mem[at];
  Opcode = op;
  return kOperations[op](*this);
}

// A pending class forced from outside runs through the member executors,
// unrecorded; between complete instructions none is pending.
bool Cpu::StepWatched() {
  accessCount_ = 0;
  stepAddress_ = PC & kMemMask;
  if (PrefixClass != Prefix::None) [[unlikely]] return Step();
  return Run<Loop::Step, Watched>(1);
}

void Cpu::RunFrame() {
  if (PrefixClass != Prefix::None) {
    if (Step()) return;
  }
  Run<Loop::Frame, Locals>(0);
}

Cpu::RunEnd Cpu::RunWatchedToMark(AddressMarks marks, AddressMarks reads, AddressMarks writes, int64_t count,
                                   int64_t& done, bool& frameEnded) {
  done = 0;
  frameEnded = false;
  if (count <= 0) return RunEnd::Count;
  const auto marked = [](AddressMarks bits, int32_t a) __attribute__((always_inline)) {
    return (bits[static_cast<uint32_t>(a) >> 6] >> (a & 63)) & 1;
  };
  if (PrefixClass != Prefix::None) {
    done = 1;
    frameEnded = StepWatched();
    for (const DataAccess& a : StepAccesses())
      if (marked(a.write ? writes : reads, a.address)) return RunEnd::Watched;
    if (frameEnded) return RunEnd::FrameEnd;
    if (count == 1) return RunEnd::Count;
  }
  WatchedLocals h{PC, TStates, R, InstrAddr, Opcode};
  for (;;) {
    h.pc &= kMemMask;
    if (marked(marks, h.pc)) [[unlikely]] {
      Store(h);
      return RunEnd::Mark;
    }
    h.at = h.pc;
    h.op = Mem[h.pc];
    accessCount_ = 0;
    stepAddress_ = h.pc;
    Dispatch<true>(h.op, h, std::make_index_sequence<256>{});
    ++done;
    bool hit = false;
    for (int i = 0; i < accessCount_; ++i) hit |= marked(accesses_[i].write ? writes : reads, accesses_[i].address);
    if (h.t > kFrameTStates) [[unlikely]] {
      h = EndFrameFrom(h);
      frameEnded = true;
      return hit ? RunEnd::Watched : RunEnd::FrameEnd;
    }
    if (hit) [[unlikely]] {
      Store(h);
      return RunEnd::Watched;
    }
    if (done == count) break;
  }
  Store(h);
  return RunEnd::Count;
}

Cpu::RunEnd Cpu::RunToMark(AddressMarks marks, int64_t count, int64_t& done) {
  done = 0;
  if (count <= 0) return RunEnd::Count;
  if (PrefixClass != Prefix::None) {
    done = 1;
    if (Step()) return RunEnd::FrameEnd;
    if (count == 1) return RunEnd::Count;
  }
  Locals h{PC, TStates, R, InstrAddr, Opcode};
  for (;;) {
    h.pc &= kMemMask;
    if ((marks[static_cast<uint32_t>(h.pc) >> 6] >> (h.pc & 63)) & 1) [[unlikely]] {
      Store(h);
      return RunEnd::Mark;
    }
    h.at = h.pc;
    h.op = Mem[h.pc];
    Dispatch<true>(h.op, h, std::make_index_sequence<256>{});
    ++done;
    if (h.t > kFrameTStates) [[unlikely]] {
      h = EndFrameFrom(h);
      return RunEnd::FrameEnd;
    }
    if (done == count) break;
  }
  Store(h);
  return RunEnd::Count;
}

void Cpu::RunInstructions(int64_t count) {
  if (count <= 0) return;
  if (PrefixClass != Prefix::None) {
    Step();
    --count;
  }
  if (count > 0) Run<Loop::Count, Locals>(count);
}

}  // namespace primo
