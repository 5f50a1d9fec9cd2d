// The emulated Z80: register file, memory, input latches and the executors.
// Create one `Cpu` per machine (it is large: keep it on the heap), attach the
// window logic through `CpuHooks`, then call `Step()` or `RunFrame()`.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace primo {

inline constexpr int32_t kMemSize = 131072;
// Every memory index is reduced to 17 bits, so no register, displacement or
// runaway PC can reach outside `Mem`; a negative sum lands near the top.
inline constexpr int32_t kMemMask = kMemSize - 1;
inline constexpr int32_t kPortCount = 255;
inline constexpr int32_t kFrameTStates = 75000;

// A data byte an instruction read or wrote, as `Cpu::StepWatched()` records
// it: the address reduced to 17 bits as the access was, and the byte.
struct DataAccess {
  int32_t address = 0;
  int32_t value = 0;
  bool write = false;
};
// The most one instruction makes: EX (SP),HL and EX (SP),IX/IY read two
// bytes and write two.
inline constexpr int kMaxDataAccesses = 4;

// The hot-register sets the executors run on (cpu/hot.h); only `Watched`
// records data accesses.
struct Locals;
struct Members;
struct Watched;
struct WatchedLocals;

// The pending prefix. The text form ("", "CB", ...) is what the mnemonic
// lookup keys on; the loop dispatches on the enumeration.
enum class Prefix : uint8_t { None, CB, ED, DD, FD, DDCB, FDCB };

// The prefix groups' names, in the enumeration's order: the one list the
// mnemonic lookup, the trace and the reports key on.
inline constexpr std::array<std::string_view, 7> kPrefixNames = {"", "CB", "ED", "DD", "FD", "DDCB", "FDCB"};

// "" / "CB" / "ED" / "DD" / "FD" / "DDCB" / "FDCB"; a value outside the
// enumeration (only reachable by forcing the state) gives its number in hex.
std::string PrefixText(Prefix p);

// What an instruction costs: T-states, PC advance, R increment, always in
// this order. Every group's reference table uses the same columns.
struct Cost {
  uint8_t t;
  int8_t pc;
  uint8_t r;
};

// Thrown by the core when the program must end (the unrecognised prefix
// report). The run loop catches it; nothing on the instruction path does.
struct ProgramEnd {};

// Thrown from the report path when kLivelockReports instructions in a row
// have completed without TStates moving. Every implemented instruction costs
// T-states, so only unimplemented-opcode reports can do that, and memory full
// of them would otherwise never end a frame. The state is between two
// complete instructions; `pc` is where the run stopped.
struct Livelock {
  int32_t pc;
};
inline constexpr int32_t kLivelockReports = 1000000;

// What the core needs from the windows. Called only on rare paths (OUT,
// unimplemented opcodes, frame ends), never per memory access.
class CpuHooks {
 public:
  virtual ~CpuHooks() = default;
  // Report an unimplemented opcode. Expected to clear `PrefixClass`; the core
  // clears it again afterwards in case a hook does not.
  virtual void MissingOP() = 0;
  // The frame yield: run pending host events, then the machine's ReDraw.
  virtual void FrameEnd() = 0;
  // The machine window's "Sound" check mark, which gates every OUT effect.
  virtual bool SoundChecked() = 0;
  // OUT to port 30: toggle and repaint the machine window background.
  virtual void ToggleBackground() = 0;
  // A modal message box with an OK button (empty title: the default one).
  virtual void Message(std::string_view text, std::string_view title) = 0;
};

// Used while no window is attached: "Sound" counts as checked, everything
// is recorded for inspection, reports go nowhere.
class DetachedHooks final : public CpuHooks {
 public:
  explicit DetachedHooks(class Cpu& cpu) : cpu_(cpu) {}
  void MissingOP() override;
  void FrameEnd() override { ++frameEnds; }
  bool SoundChecked() override { return true; }
  void ToggleBackground() override { ++backgroundToggles; }
  void Message(std::string_view text, std::string_view title) override;

  int missingReports = 0;
  int frameEnds = 0;
  int backgroundToggles = 0;
  std::string lastMessage;
  std::string lastTitle;

 private:
  Cpu& cpu_;
};

struct CpuState {
  int32_t A = 255, B = 255, C = 255, D = 255, E = 255, H = 255, L = 255;
  int32_t AltA = 255, AltB = 255, AltC = 255, AltD = 255, AltE = 255, AltH = 255, AltL = 255;
  int32_t IX = 65535, IY = 65535, SP = 65535, PC = 0;
  int32_t I = 0, R = 0, IM = 0, IFF1 = 0, IFF2 = 0;

  uint8_t FlagS = 1, FlagZ = 1, Flag5 = 1, FlagH = 1, Flag3 = 1, FlagPV = 1, FlagN = 1, FlagC = 1;
  uint8_t AltFlagS = 1, AltFlagZ = 1, AltFlag5 = 1, AltFlagH = 1, AltFlag3 = 1, AltFlagPV = 1,
          AltFlagN = 1, AltFlagC = 1;

  uint8_t Opcode = 0;
  Prefix PrefixClass = Prefix::None;
  int32_t Disp = 0;
  int32_t TStates = 0;
  float FrameCount = 0;
  int32_t InstrAddr = 0;
  int32_t InstrCount = 0;
  std::array<int32_t, 16> BitMask{};

  bool operator==(const CpuState&) const = default;
};

// The register a 3-bit operand field names: B C D E H L - A (6 is the
// memory operand, handled by the caller).
template <int kField>
int32_t& RegisterOperand(CpuState& s) {
  static_assert(kField >= 0 && kField < 8 && kField != 6);
  if constexpr (kField == 0) return s.B;
  if constexpr (kField == 1) return s.C;
  if constexpr (kField == 2) return s.D;
  if constexpr (kField == 3) return s.E;
  if constexpr (kField == 4) return s.H;
  if constexpr (kField == 5) return s.L;
  if constexpr (kField == 7) return s.A;
}

class Cpu : public CpuState {
 public:
  Cpu();
  Cpu(const Cpu&) = delete;
  Cpu& operator=(const Cpu&) = delete;

  std::array<uint8_t, kMemSize> Mem{};
  std::array<uint8_t, kPortCount> PortIn{};
  int32_t SpeakerCount = 0;

  // Hooks stay owned by the caller; nullptr re-attaches the detached set.
  void AttachHooks(CpuHooks* hooks) { hooks_ = hooks ? hooks : &detached_; }
  CpuHooks& Hooks() { return *hooks_; }
  DetachedHooks& Detached() { return detached_; }

  // ---- memory and ports ----
  int32_t ReadMem(int32_t address) const { return Mem[static_cast<uint32_t>(address) & kMemMask]; }
  void WriteMem(int32_t address, int32_t value) {
    Mem[static_cast<uint32_t>(address) & kMemMask] = static_cast<uint8_t>(value);
  }
  // The executors' data accesses: ReadMem/WriteMem themselves, and for the
  // recording step (Hot = Watched) also the record. Not for fetches.
  template <class Hot>
  [[gnu::always_inline]] int32_t Read(int32_t address) {
    const int32_t value = ReadMem(address);
    if constexpr (std::is_same_v<Hot, Watched> || std::is_same_v<Hot, WatchedLocals>) Record(address, value, false);
    return value;
  }
  template <class Hot>
  [[gnu::always_inline]] void Write(int32_t address, int32_t value) {
    WriteMem(address, value);
    if constexpr (std::is_same_v<Hot, Watched> || std::is_same_v<Hot, WatchedLocals>)
      Record(address, value & 255, true);
  }
  int32_t PortRead(int32_t port) const { return PortValue(port, TStates); }
  void PortOut(int32_t port, int32_t value);
  void CpuReset();

  // ---- loop and interrupt ----
  // One complete instruction: every prefix pass, the R wrap, the frame
  // check. Returns true when it ended a frame.
  bool Step();
  // Step() with the instruction's data reads and writes recorded, for
  // watchpoints; the plain loops never record (a separate instantiation).
  bool StepWatched();
  // What the last StepWatched() recorded, in order, and where its instruction began.
  std::span<const DataAccess> StepAccesses() const { return {accesses_.data(), static_cast<size_t>(accessCount_)}; }
  int32_t StepAddress() const { return stepAddress_; }
  // Runs until a frame has ended, or `count` instructions. Both end in the
  // state the same number of Step() calls gives; between instructions they
  // keep PC, TStates and R in registers, so hooks see the members current
  // only at frame ends, OUTs and reports.
  void RunFrame();
  void RunInstructions(int64_t count);
  // The breakpoint loop: at most `count` instructions, but it stops before
  // one whose address is marked in `marks` (a bit per address of Mem) and
  // after a frame end. A loop of its own, so the plain loops test nothing.
  enum class RunEnd { Count, FrameEnd, Mark, Watched };
  using AddressMarks = std::span<const uint64_t, kMemSize / 64>;
  RunEnd RunToMark(AddressMarks marks, int64_t count, int64_t& done);
  // The watch loop: RunToMark recording every instruction's data accesses;
  // it also stops after an instruction that read a byte marked in `reads`
  // or wrote one marked in `writes` (RunEnd::Watched, the record as
  // StepWatched leaves it; `frameEnded` says whether it also ended a frame).
  RunEnd RunWatchedToMark(AddressMarks marks, AddressMarks reads, AddressMarks writes, int64_t count,
                          int64_t& done, bool& frameEnded);
  void Nmi();

  // ---- executors ----
  void ExecMain();
  void ExecCB();
  void ExecED();
  void ExecDD();
  void ExecFD();
  void ExecDDCB();
  void ExecFDCB();

  // ---- ALU, flag and stack helpers ----
  // Bytes and byte sums up to 383 (an operand plus a carry): v - 256 from 128.
  static int32_t SignedByte(int32_t v) { return static_cast<int8_t>(static_cast<uint8_t>(v)); }
  static int32_t SignedWord(int32_t w) { return w < 32768 ? w : w - 65536; }
  static int32_t Parity(int32_t v) { return __builtin_parity(static_cast<uint32_t>(v) & 255) ^ 1; }
  int32_t TestBit(int32_t value, int32_t i) const { return (value & BitMask[i & 15]) != 0; }

  void AddA(int32_t n);
  void AdcA(int32_t n);
  void SubA(int32_t n);
  void SbcA(int32_t n);
  void AndA(int32_t n);
  void XorA(int32_t n);
  void OrA(int32_t n);
  void CpA(int32_t n);
  int32_t IncByte(int32_t v);
  int32_t DecByte(int32_t v);
  void AddHL(int32_t w);
  void AddIX(int32_t w);
  void AddIY(int32_t w);
  void AdcHL(int32_t w);
  void SbcHL(int32_t w);
  void IncBC();
  void IncDE();
  void IncHL();
  void DecBC();
  void DecDE();
  void DecHL();
  void IncSP() { SP = SP == 65535 ? 0 : SP + 1; }
  void DecSP() { SP = SP == 0 ? 65535 : SP - 1; }
  template <class Hot = Members>
  void PushPair(int32_t high, int32_t low);
  template <class Hot = Members>
  void PushWord(int32_t w) { PushPair<Hot>(w >> 8, w & 255); }
  // The word POP and RET read: low byte, then high, SP wrapped after each.
  template <class Hot = Members>
  int32_t PopWord();
  // CALL and RST: the address `length` bytes on from `pc` pushed, then the jump.
  template <class Hot = Members>
  void Call(int32_t& pc, int32_t target, int32_t length) {
    PushWord<Hot>(pc + length);
    pc = target;
  }
  // JR and DJNZ; not wrapped here, PC is reduced where it is stored.
  static int32_t RelativeTarget(int32_t pc, int32_t e) { return pc + 2 + SignedByte(e); }
  int32_t InPortC() { return InPortC(TStates); }
  int32_t InPortC(int32_t tstates);  // as it reads at `tstates`
  void DecimalAdjust();
  template <class Hot>
  void DigitRotateRight();  // RRD
  template <class Hot>
  void DigitRotateLeft();   // RLD
  template <class Hot>
  bool BlockLoad(int32_t delta);  // LDI, LDD and their repeats

  // ---- byte rotate, shift and bit helpers (CB and indexed bit groups) ----
  int32_t RlcByte(int32_t v);
  int32_t RrcByte(int32_t v);
  int32_t RlByte(int32_t v);
  int32_t RrByte(int32_t v);
  int32_t SlaByte(int32_t v);
  int32_t SraByte(int32_t v);
  int32_t SrlByte(int32_t v);
  int32_t ShiftResult(int32_t r, int32_t carry);
  void BitFlags(int32_t value, int32_t b);
  int32_t ResBit(int32_t value, int32_t b) const { return value & (255 - BitMask[b & 7]); }
  int32_t SetBit(int32_t value, int32_t b) const { return value | BitMask[b & 7]; }

  void ExchangeAF();    // EX AF,AF'
  void ExchangeMain();  // EXX

  // F as PUSH AF composes it (bits 5 and 3 always 0) and as POP AF splits it.
  int32_t ComposeF() const;
  void DecomposeF(int32_t f);

  // The report path shared by every group: hook, then make sure the loop goes
  // on with an unprefixed fetch.
  void ReportMissing();
  [[noreturn]] void UnknownPrefix();

 private:
  // The unprefixed group runs on a set of PC, TStates, R, instruction
  // address and opcode: locals in the loops (stored back before anything
  // outside them can look), the members themselves for a single step.
  template <class Hot>
  void Store(const Hot& h);
  template <class Hot>
  void Load(Hot& h);
  template <class Hot>
  Hot EndFrameFrom(Hot h);
  int32_t PortValue(int32_t port, int32_t tstates) const {
    if (static_cast<uint32_t>(port) > 63) return 0;
    return (PortIn[port] & ~0x20) | (tstates < 250 ? 0x20 : 0);
  }
  enum class Loop { Step, Count, Frame };
  template <Loop kLoop, class Hot>
  bool Run(int64_t count);
  template <bool kHandOver, class Hot, size_t... kOps>
  void Dispatch(int32_t op, Hot& h, std::index_sequence<kOps...>);
  template <int kOp, bool kHandOver, class Hot>
  void Main(Hot& h);
  template <Prefix kClass, class Hot>
  void Group(Hot& h);
  template <Prefix kClass, class Hot>
  void Index(Hot& h);
  template <Prefix kClass, int kOp, class Hot>
  void IndexOperation(Hot& h, int32_t& xy, int32_t ea);
  template <Prefix kClass, class Hot>
  void IndexBit(Hot& h);
  template <int kOp, class Hot>
  void CbOperation(Hot& h);
  template <class Hot, size_t... kOps>
  void Cb(Hot& h, std::index_sequence<kOps...>);
  template <class Hot>
  void Ed(Hot& h);
  [[gnu::always_inline]] void Record(int32_t address, int32_t value, bool write) {
    // The bound covers every instruction; the test keeps it from dropping one.
    if (accessCount_ < kMaxDataAccesses) {
      accesses_[accessCount_++] = {static_cast<int32_t>(static_cast<uint32_t>(address) & kMemMask), value, write};
    }
  }
  bool FinishStep();
  template <int kOp>
  static bool StepOperation(Cpu& cpu);
  template <size_t... kOps>
  static constexpr std::array<bool (*)(Cpu&), 256> StepOperations(std::index_sequence<kOps...>);
  void StepPrefixed();
  void EndFrame();

  DetachedHooks detached_{*this};
  CpuHooks* hooks_ = &detached_;
  // The livelock guard: reports since TStates (or the frame) last moved.
  int32_t reportsInARow_ = 0;
  int32_t lastReportTStates_ = -1;
  float lastReportFrame_ = -1;
  std::array<DataAccess, kMaxDataAccesses> accesses_{};
  int32_t accessCount_ = 0;
  int32_t stepAddress_ = 0;
};

}  // namespace primo

#include "cpu/alu_inl.h"
