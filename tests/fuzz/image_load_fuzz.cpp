// ROM and program loading through the one image reader. The first input
// byte picks a small size limit and whether a longer file is cut or refused,
// so every path is reached with short inputs: what was read sits at address
// 0 and nothing else changed, or memory is exactly as it was.
#include <algorithm>
#include <array>

#include "fuzz_support.h"
#include "platform/files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace primo;
  if (size == 0) return 0;
  const size_t limit = data[0] & 0x7F;
  const InputKind kind{"image", limit, (data[0] & 0x80) != 0};
  const std::string_view content = fuzz::AsText(data + 1, size - 1);
  const std::string path = fuzz::PutFile("in.img", content);

  static std::array<uint8_t, 256> memory;
  memory.fill(0xA5);
  const FileRead read = LoadImage(path, kind, memory);
  if (content.size() > limit && !kind.cutLonger) {
    FUZZ_CHECK(!read.ok() && read.error.find("longer than") != std::string::npos);
    FUZZ_CHECK(std::all_of(memory.begin(), memory.end(), [](uint8_t b) { return b == 0xA5; }));
    return 0;
  }
  FUZZ_CHECK(read.ok());
  const size_t loaded = std::min(content.size(), limit);
  FUZZ_CHECK(read.bytes.size() == loaded);
  FUZZ_CHECK(read.note.empty() == (content.size() <= limit));
  FUZZ_CHECK(std::equal(memory.begin(), memory.begin() + static_cast<std::ptrdiff_t>(loaded), data + 1));
  FUZZ_CHECK(std::all_of(memory.begin() + static_cast<std::ptrdiff_t>(loaded), memory.end(),
                         [](uint8_t b) { return b == 0xA5; }));
  return 0;
}
