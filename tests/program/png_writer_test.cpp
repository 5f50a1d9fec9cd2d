/*
 * Writes a small image with WritePng and reads it back through libpng's simplified API, checking
 * the size and every pixel, then checks that a pixel count that disagrees with the size, a zero or
 * negative size, and a path in a missing directory are all refused with ok false, the last with
 * the path named in its error.
 */
#include "program/png_writer.h"

#include <png.h>

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "support/scratch_dir.h"

namespace primo {
namespace {

TEST(PngWriterTest, WritesPixelsThatReadBack) {
  ScratchDir scratch;
  // Six opaque pixels in 0xAARRGGBB form fill 3 x 2; 0xFF102030, for one, should come back as the
  // RGB bytes 10 20 30.
  const std::vector<uint32_t> image{0xFF102030, 0xFFFFFFFF, 0xFF000000, 0xFF20FFFF, 0xFF00FF00, 0xFFABCDEF};
  const PngResult r = WritePng("shot.png", image, 3, 2);
  ASSERT_TRUE(r.ok) << r.error;

  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&png, "shot.png"));
  EXPECT_EQ(png.width, 3u);
  EXPECT_EQ(png.height, 2u);
  png.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(png));
  ASSERT_TRUE(png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr));
  // Three bytes per pixel in PNG_FORMAT_RGB: 3 x 2 x 3 = 18.
  ASSERT_EQ(rgb.size(), 18u);
  for (size_t i = 0; i < image.size(); ++i) {
    // Alpha is dropped by the RGB read, so it is put back as 0xFF before comparing with the source
    // pixel.
    const uint32_t back = 0xFF000000u | uint32_t{rgb[3 * i]} << 16 | uint32_t{rgb[3 * i + 1]} << 8 | rgb[3 * i + 2];
    EXPECT_EQ(back, image[i]) << i;
  }
}

TEST(PngWriterTest, RefusesBadSizesAndUnwritablePaths) {
  ScratchDir scratch;
  const std::vector<uint32_t> image(4, 0xFF000000);
  // Four pixels cannot fill 3 x 2 = 6.
  EXPECT_FALSE(WritePng("a.png", image, 3, 2).ok);
  EXPECT_FALSE(WritePng("a.png", image, 0, 2).ok);
  EXPECT_FALSE(WritePng("a.png", image, -2, -2).ok);
  const PngResult r = WritePng("no/such/dir/a.png", image, 2, 2);
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("no/such/dir/a.png"), std::string::npos);
}

}  // namespace
}  // namespace primo
