// The three render modes. VbPset and Picbits take the screen start from the
// Text1 field; DiBits always shows 0xE800, upside down.
#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>

#include "machine/primo64a.h"

namespace primo {

namespace {

// A base whose 6144 bytes would leave Mem is not drawn at all.
bool ScreenFits(int64_t base) { return base >= 0 && base + kScreenBytes - 1 <= kMemMask; }

// Two Picbits pixels (blue, green, red, unused each): lit green or black.
constexpr std::array<uint8_t, 8> kLitPair{0, 255, 0, 0, 0, 255, 0, 0};
constexpr std::array<uint8_t, 8> kDarkPair{};

}  // namespace

int64_t Primo64a::DisplayBase() const {
  std::string_view text = Text1;
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // Only a plain decimal number counts (no "inf", "nan" or a second sign).
  const bool startsWithNumber =
      !text.empty() && (std::isdigit(static_cast<unsigned char>(text.front())) ||
                        (text.front() == '.' && text.size() > 1 && std::isdigit(static_cast<unsigned char>(text[1]))));
  if (!startsWithNumber) return 0;
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  constexpr double kLimit = 1e12;  // far outside Mem; keeps the conversion defined
  if (error == std::errc::result_out_of_range) {
    // Too small for a double rounds to 0; too large is simply far away.
    const std::string_view number(text.data(), static_cast<size_t>(end - text.data()));
    const size_t e = number.find_first_of("eE");
    if (e != std::string_view::npos && e + 1 < number.size() && number[e + 1] == '-') return 0;
    return static_cast<int64_t>(negative ? -kLimit : kLimit);
  }
  if (error != std::errc()) return 0;
  value = std::clamp(std::nearbyint(value), -kLimit, kLimit);  // ties to even
  return static_cast<int64_t>(negative ? -value : value);
}

void Primo64a::PictureChanged() {
  ++PictureVersion;
  host_.Repaint(Window::Machine);
}

void Primo64a::DrawPset() {
  const int64_t base = DisplayBase();
  if (!ScreenFits(base)) return;
  std::fill(Picture1.begin(), Picture1.end(), kBlack);
  const auto* screen = cpu_.Mem.data() + base;
  for (int n = 0; n < kScreenBytes; ++n) {
    const int v = screen[n];
    if (v == 0) continue;
    uint32_t* row = Picture1.data() + (n / 32) * kPictureWidth + 8 * (n % 32);
    for (int b = 0; b < 8; ++b) {
      if (v & (1 << b)) row[7 - b] = kWhite;
    }
  }
  PictureChanged();
}

void Primo64a::DrawPicbits() {
  int64_t base = DisplayBase();
  if (cpu_.PortRead(63) & 8) base -= 8192;
  if (!ScreenFits(base)) return;

  // One buffer for the life of the window. The passes below store every
  // byte of the image (lit or not), which leaves the same result as
  // clearing it first; only the spare byte at the end needs zeroing.
  pixelBuffer.resize(size_t{kPicturePixels} * 4 + 1);
  pixelBuffer.back() = 0;
  uint8_t* buffer = pixelBuffer.data();
  const uint8_t* screen = cpu_.Mem.data() + base;

  // Each screen byte fills 16 pixels (64 bytes) of an even picture row, then
  // the same of the odd row below: green 2 x 2 blocks on black.
  int c = 0;
  for (int o0 : {0, 4 * kPictureWidth}) {
    int o = o0;
    for (int n = 0; n < kScreenBytes; ++n) {
      const int v = screen[n];
      for (int k = 0; k < 8; ++k) {
        const bool lit = (v >> (7 - k)) & 1;
        std::memcpy(buffer + o + 8 * k, lit ? kLitPair.data() : kDarkPair.data(), 8);
      }
      o += 64;
      if (++c == 32) {
        o += 4 * kPictureWidth;
        c = 0;
      }
    }
  }

  // Blue, green, red, unused bytes -> 0xFFRRGGBB.
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(Picture1.data(), buffer, size_t{kPicturePixels} * 4);
    for (uint32_t& pixel : Picture1) pixel |= 0xFF000000u;
  } else {
    for (int i = 0; i < kPicturePixels; ++i) {
      const uint8_t* p = buffer + 4 * i;
      Picture1[i] = 0xFF000000u | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
    }
  }
  PictureChanged();
}

void Primo64a::DrawDiBits() {
  // Bottom-up rows: the first screen row lands on the last picture row.
  const uint8_t* screen = cpu_.Mem.data() + kScreenBase;
  for (int r = 0; r < kScreenHeight; ++r) {
    uint32_t* row = Picture1.data() + (kScreenHeight - 1 - r) * kPictureWidth;
    for (int x = 0; x < 32; ++x) {
      const int v = screen[r * 32 + x];
      for (int k = 0; k < 8; ++k) row[8 * x + k] = (v & (0x80 >> k)) ? kDiBitsColour1 : kDiBitsColour0;
    }
  }
  PictureChanged();
}

}  // namespace primo
