// Writes a 32-bit picture (0xFFRRGGBB pixels, rows top to bottom, as in
// `Primo64a::Picture1`) to a PNG file. Used by the headless runner for
// screenshots.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace primo {

struct PngResult {
  bool ok = false;
  std::string error;  // names the file when !ok
};

// `image` must hold width * height pixels.
PngResult WritePng(const std::string& path, std::span<const uint32_t> image, int width, int height);

}  // namespace primo
