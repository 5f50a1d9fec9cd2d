#include "program/png_writer.h"

#include <png.h>

#include <cstring>
#include <vector>

#include "platform/files.h"

namespace primo {

PngResult WritePng(const std::string& path, std::span<const uint32_t> image, int width, int height) {
  if (width <= 0 || height <= 0 || image.size() < static_cast<size_t>(width) * static_cast<size_t>(height)) {
    return {false, "Cannot write " + path + ": the picture size does not match its pixels"};
  }
  // 0xFFRRGGBB -> red, green, blue bytes, whatever the host byte order.
  const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
  std::vector<uint8_t> rgb(pixels * 3);
  for (size_t i = 0; i < pixels; ++i) {
    rgb[3 * i] = static_cast<uint8_t>(image[i] >> 16);
    rgb[3 * i + 1] = static_cast<uint8_t>(image[i] >> 8);
    rgb[3 * i + 2] = static_cast<uint8_t>(image[i]);
  }
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(width);
  png.height = static_cast<png_uint_32>(height);
  png.format = PNG_FORMAT_RGB;
  // Encoded in memory, then written by the one writer: a failure never
  // leaves a partial picture or removes the old one.
  const auto failed = [&] {
    std::string error = "Cannot write \"" + path + "\": " + png.message;
    png_image_free(&png);
    return PngResult{false, error};
  };
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&png, nullptr, &size, 0, rgb.data(), 0, nullptr)) return failed();
  std::vector<char> encoded(size);
  if (!png_image_write_to_memory(&png, encoded.data(), &size, 0, rgb.data(), 0, nullptr)) return failed();
  if (const std::string reason = ReplaceFile(path, std::string_view(encoded.data(), size)); !reason.empty())
    return {false, "Cannot write \"" + path + "\": " + reason};
  return {true, {}};
}

}  // namespace primo
