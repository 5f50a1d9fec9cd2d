// The .pss snapshot: registers and the RAM image 0x4045..0xFFFF in a fixed
// 49,702-byte layout. Flags are stored with FlagS in bit 0 up to FlagC in
// bit 7 (the reverse of the Z80 F register).
#include <array>

#include "machine/primo64a.h"
#include "platform/files.h"

namespace primo {

namespace {

using Image = std::array<uint8_t, kPssFileSize>;

uint8_t FlagsByte(uint8_t s, uint8_t z, uint8_t f5, uint8_t h, uint8_t f3, uint8_t pv, uint8_t n, uint8_t c) {
  const std::array<uint8_t, 8> flags{s, z, f5, h, f3, pv, n, c};
  int byte = 0;
  for (int i = 0; i < 8; ++i) byte |= (flags[i] ? 1 : 0) << i;
  return static_cast<uint8_t>(byte);
}

void PutWord(Image& image, int offset, int32_t value) {
  image[offset] = static_cast<uint8_t>(value & 255);
  image[offset + 1] = static_cast<uint8_t>((value >> 8) & 255);
}

}  // namespace

SnapshotResult SaveSnapshot(const Cpu& cpu, const std::string& path) {
  Image image{};
  image[0] = 'P';
  image[1] = 'S';
  image[2] = '0';
  image[3] = '1';
  const std::array<int32_t, 14> bytes{cpu.C,    cpu.B,    cpu.E,    cpu.D,    cpu.L,    cpu.H,    0,
                                      cpu.A,    cpu.AltC, cpu.AltB, cpu.AltE, cpu.AltD, cpu.AltL, cpu.AltH};
  for (int i = 0; i < 14; ++i) image[4 + i] = static_cast<uint8_t>(bytes[i] & 255);
  image[10] = FlagsByte(cpu.FlagS, cpu.FlagZ, cpu.Flag5, cpu.FlagH, cpu.Flag3, cpu.FlagPV, cpu.FlagN, cpu.FlagC);
  image[35] = FlagsByte(cpu.AltFlagS, cpu.AltFlagZ, cpu.AltFlag5, cpu.AltFlagH, cpu.AltFlag3, cpu.AltFlagPV,
                        cpu.AltFlagN, cpu.AltFlagC);
  image[36] = static_cast<uint8_t>(cpu.AltA & 255);
  PutWord(image, 20, cpu.PC);
  PutWord(image, 22, cpu.SP);
  PutWord(image, 26, cpu.IX);
  PutWord(image, 28, cpu.IY);
  for (int address = kPssMemFirst; address <= 65535; ++address) image[address - kPssAddressDelta] = cpu.Mem[address];

  // Written beside the target and renamed over it: a full disk or a failed
  // write never leaves a truncated snapshot behind.
  const std::string reason =
      ReplaceFile(path, std::string_view(reinterpret_cast<const char*>(image.data()), image.size()));
  if (!reason.empty()) return {false, "Cannot save the snapshot \"" + path + "\": " + reason};
  return {true, {}};
}

SnapshotResult LoadSnapshot(Cpu& cpu, const std::string& path) {
  const FileRead file = ReadInputFile(path, kSnapshotFile);
  if (!file.ok()) return {false, file.error};
  return LoadSnapshotImage(cpu, file.bytes, path);
}

SnapshotResult LoadSnapshotImage(Cpu& cpu, std::span<const uint8_t> data, const std::string& name) {
  if (data.size() < kPssDataEnd) {
    return {false, "The snapshot \"" + name + "\" is " + std::to_string(data.size()) + " bytes long; at least " +
                       std::to_string(kPssDataEnd) + " bytes are needed"};
  }

  cpu.IM = 1;
  cpu.IFF1 = 1;
  cpu.IFF2 = 1;
  cpu.I = 0;
  cpu.R = 0;
  cpu.TStates = 0;
  cpu.InstrCount = 0;

  cpu.C = data[4];
  cpu.B = data[5];
  cpu.E = data[6];
  cpu.D = data[7];
  cpu.L = data[8];
  cpu.H = data[9];
  cpu.A = data[11];
  cpu.AltC = data[12];
  cpu.AltB = data[13];
  cpu.AltE = data[14];
  cpu.AltD = data[15];
  cpu.AltL = data[16];
  cpu.AltH = data[17];
  cpu.AltA = data[36];

  const auto bit = [](uint8_t byte, int i) { return static_cast<uint8_t>((byte >> i) & 1); };
  const uint8_t f = data[10];
  cpu.FlagS = bit(f, 0);
  cpu.FlagZ = bit(f, 1);
  cpu.Flag5 = bit(f, 2);
  cpu.FlagH = bit(f, 3);
  cpu.Flag3 = bit(f, 4);
  cpu.FlagPV = bit(f, 5);
  cpu.FlagN = bit(f, 6);
  cpu.FlagC = bit(f, 7);
  const uint8_t af = data[35];
  cpu.AltFlagS = bit(af, 0);
  cpu.AltFlagZ = bit(af, 1);
  cpu.AltFlag5 = bit(af, 2);
  cpu.AltFlagH = bit(af, 3);
  cpu.AltFlag3 = bit(af, 4);
  cpu.AltFlagPV = bit(af, 5);
  cpu.AltFlagN = bit(af, 6);
  cpu.AltFlagC = bit(af, 7);

  const auto word = [&data](int offset) { return data[offset] + 256 * data[offset + 1]; };
  cpu.PC = word(20);
  cpu.InstrAddr = cpu.PC;
  cpu.SP = word(22);
  cpu.IX = word(26);
  cpu.IY = word(28);

  for (int offset = kPssMemOffset; offset < kPssDataEnd; ++offset) cpu.Mem[offset + kPssAddressDelta] = data[offset];
  return {true, {}};
}

}  // namespace primo
