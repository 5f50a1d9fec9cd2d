// The registers the loop keeps hot: PC, TStates, R, and the address and
// opcode of the instruction being run. For the loop's private use.
#pragma once

#include <type_traits>

#include "cpu/cpu.h"

// The loops are built by forcing each operation inline, which an
// unoptimised build would spend minutes compiling; there it stays a hint.
#if defined(__OPTIMIZE__)
#define PRIMO_LOOP_INLINE [[gnu::always_inline]] inline
#else
#define PRIMO_LOOP_INLINE inline
#endif

namespace primo {

// As locals, which the loops keep in registers ...
struct Locals {
  int32_t pc, t, r, at, op;
};
// ... or as the members themselves, for one step at a time.
struct Members {
  int32_t& pc;
  int32_t& t;
  int32_t& r;
  int32_t& at;
  uint8_t& op;
};
// ... or the members for the recording step, whose data accesses go to the
// record (Cpu::Read/Write).
struct Watched {
  int32_t& pc;
  int32_t& t;
  int32_t& r;
  int32_t& at;
  uint8_t& op;
};

// ... or as locals for the watch loop, recording like Watched.
struct WatchedLocals {
  int32_t pc, t, r, at, op;
};

// PC and R are reduced where they are stored (the instruction's address
// already was, at its fetch).
template <class Hot>
[[gnu::always_inline]] inline void Cpu::Store(const Hot& h) {
  PC = h.pc & kMemMask;
  TStates = h.t;
  R = h.r & 255;
  if constexpr (std::is_same_v<Hot, Locals> || std::is_same_v<Hot, WatchedLocals>) {
    InstrAddr = h.at;
    Opcode = static_cast<uint8_t>(h.op);
  }
}

template <class Hot>
[[gnu::always_inline]] inline void Cpu::Load(Hot& h) {
  h.pc = PC;
  h.t = TStates;
  h.r = R;
  h.at = InstrAddr;
  h.op = Opcode;
}

}  // namespace primo
