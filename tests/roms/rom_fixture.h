// Shared pieces of the firmware and sample tests: the images the build made,
// their pasmo symbol tables, and reading screen memory back.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cpu/cpu.h"
#include "platform/files.h"

namespace primo::romtest {

inline const std::string kRunDir = PRIMO_BUILD_DIR "/run/";
inline const std::string kFirmwarePath = kRunDir + "primo64a.rom";
inline const std::string kFirmwareSymbols = kRunDir + "primo64a.sym";
inline const std::string kLifePath = kRunDir + "life.obj";
inline const std::string kLifeSymbols = kRunDir + "life.sym";
inline const std::string kSamplePssPath = kRunDir + "sample.pss";

inline constexpr InputKind kRomImage{"ROM image", kMemSize, true};

inline constexpr int kScreen = 0xE800;
inline constexpr int kScreenBytes = 6144;

// The whole file, or nothing when it cannot be read.
inline std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return {};
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// A pasmo symbol table: one "name EQU 0ABCDH" per line.
inline std::map<std::string, int> ReadSymbols(const std::string& path) {
  std::map<std::string, int> symbols;
  std::ifstream file(path);
  std::string line;
  while (std::getline(file, line)) {
    std::istringstream words(line);
    std::string name, equ, value;
    if (!(words >> name >> equ >> value) || equ != "EQU" || value.size() < 2 || value.back() != 'H') continue;
    symbols[name] = std::stoi(value.substr(0, value.size() - 1), nullptr, 16);
  }
  return symbols;
}

inline int Word(const Cpu& cpu, int address) { return cpu.ReadMem(address) + 256 * cpu.ReadMem(address + 1); }

inline std::vector<uint8_t> Screen(const Cpu& cpu) {
  return {cpu.Mem.begin() + kScreen, cpu.Mem.begin() + kScreen + kScreenBytes};
}

// Runs whole instructions until `done` holds, at most `limit` of them.
template <typename Done>
bool StepUntil(Cpu& cpu, Done done, long limit = 20'000'000) {
  for (long n = 0; n < limit; ++n) {
    if (done()) return true;
    cpu.Step();
  }
  return done();
}

}  // namespace primo::romtest
