#include "program/png_writer.h"

#include <png.h>

#include <cstring>
#include <vector>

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
  if (!png_image_write_to_file(&png, path.c_str(), 0, rgb.data(), 0, nullptr)) {
    std::string error = "Cannot write " + path + ": " + png.message;
    png_image_free(&png);
    return {false, error};
  }
  return {true, {}};
}

}  // namespace primo
