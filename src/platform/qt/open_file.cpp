/*
 * Decides whether a path given to the program can be opened and routes it by suffix.
 * CheckFileToOpen checks, in order, that the path exists, is a regular file, has a known suffix,
 * fits in memory and reads fully, returning the kind or a message naming the file. OpenFile runs
 * that check first and, on failure, only shows the message.
 */
#include "platform/qt/open_file.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "program/emulator.h"

namespace primo {

namespace {

struct Extension {
  const char* suffix;
  FileKind kind;
};
constexpr Extension kExtensions[] = {
    {".pss", FileKind::Snapshot},
    {".obj", FileKind::Program},
    {".rom", FileKind::Rom},
};

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

FileCheck Fail(const std::string& path, const std::string& what) {
  return {std::nullopt, "Cannot open \"" + path + "\": " + what};
}

}  // namespace

FileCheck CheckFileToOpen(const std::string& path) {
  namespace fs = std::filesystem;
  // Lowercased so that ".OBJ" or ".Rom" match the table's lowercase suffixes.
  const std::string suffix = Lower(fs::path(path).extension().string());
  const auto known = std::find_if(std::begin(kExtensions), std::end(kExtensions),
                                  [&suffix](const Extension& e) { return suffix == e.suffix; });
  std::error_code error;
  // The error_code overload keeps a missing path from throwing; its status then fails the exists
  // test below.
  const fs::file_status status = fs::status(path, error);
  if (!fs::exists(status)) return Fail(path, "there is no such file.");
  if (!fs::is_regular_file(status)) return Fail(path, "it is not a file.");
  if (known == std::end(kExtensions))
    return Fail(path, "it is not a snapshot (.pss), a program (.obj) or a ROM image (.rom).");
  const auto size = fs::file_size(path, error);
  if (error) return Fail(path, error.message() + ".");
  if (size > static_cast<uintmax_t>(kMemSize))
    return Fail(path, "it is " + std::to_string(size) + " bytes, more than the " + std::to_string(kMemSize) +
                          " bytes of memory.");
  // Read it whole once: a file we may not read is reported now, not halfway.
  errno = 0;
  std::ifstream file(path, std::ios::binary);
  // One byte more than the file so a complete read ends at end of file: a 100-byte file reads 100
  // of 101 bytes and sets eof, which the test below accepts as success.
  std::vector<char> bytes(static_cast<size_t>(size) + 1);
  if (file) file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!file && !file.eof()) {
    const std::string reason = errno ? std::strerror(errno) : "it cannot be read";
    return Fail(path, reason + ".");
  }
  return {known->kind, {}};
}

void OpenFile(Emulator& emulator, Host& host, const std::string& path) {
  const FileCheck check = CheckFileToOpen(path);
  if (!check.kind) {
    host.MessageBox(check.error, "");
    return;
  }
  switch (*check.kind) {
    case FileKind::Snapshot: emulator.machine().OpenSnapshot(path); break;
    case FileKind::Program: emulator.monitor().File1_Click(path); break;
    case FileKind::Rom:
      // Text4 is set before Command3_Click, which takes no path of its own.
      emulator.monitor().Text4 = path;
      emulator.monitor().Command3_Click();
      break;
  }
}

}  // namespace primo
