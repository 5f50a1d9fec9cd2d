// Power-on state, ports, the NMI entry and the rare report paths.
#include <climits>
#include <cstdio>

#include "cpu/cpu.h"

namespace primo {

std::string PrefixText(Prefix p) {
  if (static_cast<size_t>(p) < kPrefixNames.size()) return std::string(kPrefixNames[static_cast<size_t>(p)]);
  char text[8];
  std::snprintf(text, sizeof text, "%02X", static_cast<unsigned>(p));
  return text;
}

void DetachedHooks::MissingOP() {
  ++missingReports;
  cpu_.PrefixClass = Prefix::None;
}

void DetachedHooks::Message(std::string_view text, std::string_view title) {
  lastMessage = text;
  lastTitle = title;
}

Cpu::Cpu() { CpuReset(); }

void Cpu::CpuReset() {
  Mem.fill(0);
  for (int i = 0; i < 16; ++i) BitMask[i] = 1 << i;
  InstrAddr = 0;
  H = L = B = C = D = E = 255;
  AltH = AltL = AltB = AltC = AltD = AltE = 255;
  A = AltA = 255;
  SP = 65535;
  I = 0;
  R = 0;
  PC = 0;
  IX = 65535;
  IY = 65535;
  IFF1 = IFF2 = 0;
  IM = 0;
  FlagS = FlagZ = Flag5 = FlagH = Flag3 = FlagPV = FlagN = FlagC = 1;
  AltFlagS = AltFlagZ = AltFlag5 = AltFlagH = AltFlag3 = AltFlagPV = AltFlagN = AltFlagC = 1;
  PortIn.fill(0);
  Opcode = 0;
  TStates = 0;
  PrefixClass = Prefix::None;
  InstrCount = 0;
  reportsInARow_ = 0;
}

void Cpu::PortOut(int32_t port, int32_t value) {
  if (static_cast<uint32_t>(port) > 63) return;
  if (!hooks_->SoundChecked()) return;
  // Saturate: a headless run that never plays the tones must not overflow.
  if ((value & 0x10) && SpeakerCount < INT32_MAX) ++SpeakerCount;
  if (port == 30) hooks_->ToggleBackground();
}

void Cpu::Nmi() {
  IFF1 = 0;
  PushWord(PC & 65535);
  PC = 0x66;
}

int32_t Cpu::ComposeF() const {
  return 128 * FlagS + 64 * FlagZ + 16 * FlagH + 4 * FlagPV + 2 * FlagN + FlagC;
}

void Cpu::DecomposeF(int32_t f) {
  FlagS = (f >> 7) & 1;
  FlagZ = (f >> 6) & 1;
  Flag5 = (f >> 5) & 1;
  FlagH = (f >> 4) & 1;
  Flag3 = (f >> 3) & 1;
  FlagPV = (f >> 2) & 1;
  FlagN = (f >> 1) & 1;
  FlagC = f & 1;
}

// ---- DAA ----  The published decision table, first matching row wins;
// a combination it does not list leaves A and the carry alone.
void Cpu::DecimalAdjust() {
  struct Row {
    int hiLo, hiHi, loLo, loHi, c, h, correction, carry;
  };
  static constexpr Row kAfterAdd[] = {
      {0, 9, 0, 9, 0, 0, 0x00, 0},     {0, 8, 10, 15, 0, 0, 0x06, 0},
      {0, 9, 0, 3, 0, 1, 0x06, 0},     {10, 15, 0, 9, 0, 0, 0x60, 1},
      {9, 15, 10, 15, 0, 0, 0x66, 1},  {10, 15, 0, 3, 0, 1, 0x66, 1},
      {0, 2, 0, 9, 1, 0, 0x60, 1},     {0, 2, 10, 15, 1, 0, 0x66, 1},
      {0, 3, 0, 3, 1, 1, 0x66, 1},
  };
  static constexpr Row kAfterSub[] = {
      {0, 9, 0, 9, 0, 0, 0x00, 0},
      {0, 8, 6, 15, 0, 1, 0xFA, 0},
      {7, 15, 0, 9, 1, 0, 0xA0, 1},
      {6, 15, 6, 15, 1, 1, 0x9A, 1},
  };
  const int hi = (A >> 4) & 15;
  const int lo = A & 15;
  const auto pick = [&](const auto& table) {
    for (const Row& row : table) {
      if (hi >= row.hiLo && hi <= row.hiHi && lo >= row.loLo && lo <= row.loHi && FlagC == row.c &&
          FlagH == row.h) {
        FlagC = static_cast<uint8_t>(row.carry);
        return row.correction;
      }
    }
    return 0;
  };
  const int correction = FlagN ? pick(kAfterSub) : pick(kAfterAdd);
  A += correction;
  for (int pass = 0; pass < 2; ++pass) {
    if (A > 255) A -= 256;
    if (A < 0) A += 256;
  }
  if (A > 255) hooks_->Message("hibaaa+", "");
  if (A < 0) hooks_->Message("hibaaa-", "");
  FlagS = (A >> 7) & 1;
  FlagZ = A == 0;
  FlagPV = static_cast<uint8_t>(Parity(A));
}

void Cpu::ReportMissing() {
  hooks_->MissingOP();
  PrefixClass = Prefix::None;
  // Counted here, not per instruction: a report is the only instruction that
  // costs nothing, so "TStates has not moved since the last report" means
  // "nothing but reports since then".
  if (TStates != lastReportTStates_ || FrameCount != lastReportFrame_) {
    reportsInARow_ = 0;
    lastReportTStates_ = TStates;
    lastReportFrame_ = FrameCount;
  }
  if (++reportsInARow_ >= kLivelockReports) {
    reportsInARow_ = 0;
    R &= 255;
    PC &= kMemMask;
    throw Livelock{PC};
  }
}

void Cpu::UnknownPrefix() {
  hooks_->Message(PrefixText(PrefixClass) + "=Unknown prefix", "CPU ERROR!");
  throw ProgramEnd{};
}

}  // namespace primo
