// The three render modes. VbPset and Picbits take the screen start from the
// Text1 field; DiBits always shows 0xE800, upside down. A draw saves the
// screen bytes; the conversion into pixels waits until the picture is used,
// one table lookup per screen byte.
#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>

#include "machine/primo64a.h"

namespace primo {

namespace {

// A base whose 6144 bytes would leave Mem is not drawn at all.
bool ScreenFits(int64_t base) { return base >= 0 && base + kScreenBytes - 1 <= kMemMask; }

// A screen byte's eight pixels, bit 7 leftmost, in the colours of a mode.
using ByteTable = std::array<std::array<uint32_t, 8>, 256>;
constexpr ByteTable MakeByteTable(uint32_t lit, uint32_t unlit) {
  ByteTable table{};
  for (int v = 0; v < 256; ++v)
    for (int k = 0; k < 8; ++k) table[v][k] = (v >> (7 - k)) & 1 ? lit : unlit;
  return table;
}
constexpr ByteTable kPicbitsTable = MakeByteTable(kGreen, kBlack);
constexpr ByteTable kPsetTable = MakeByteTable(kWhite, kBlack);
constexpr ByteTable kDiBitsTable = MakeByteTable(kDiBitsColour1, kDiBitsColour0);

// The 256 x 192 image at twice its size, filling the 512 x 384 picture.
void Double(std::span<const uint32_t> image, std::span<uint32_t> picture) {
  for (int r = 0; r < kScreenHeight; ++r) {
    const uint32_t* in = image.data() + r * kScreenWidth;
    uint32_t* out = picture.data() + 2 * r * kPictureWidth;
    for (int x = 0; x < kScreenWidth; ++x) out[2 * x] = out[2 * x + 1] = in[x];
    std::memcpy(out + kPictureWidth, out, kPictureWidth * sizeof(uint32_t));
  }
}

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

void Primo64a::DrawPset() { SaveScreen(RenderMode::VbPset, DisplayBase()); }

void Primo64a::DrawPicbits() {
  int64_t base = DisplayBase();
  if (cpu_.PortRead(63) & 8) base -= 8192;
  SaveScreen(RenderMode::Picbits, base);
}

void Primo64a::DrawDiBits() { SaveScreen(RenderMode::DiBits, kScreenBase); }

void Primo64a::SaveScreen(RenderMode mode, int64_t base) {
  if (!ScreenFits(base)) return;
  if (savedMode_ && *savedMode_ != mode) ConvertSavedScreen();
  std::memcpy(savedScreen_.data(), cpu_.Mem.data() + base, kScreenBytes);
  savedMode_ = mode;
  ++PictureVersion;
  repaintDue_ = true;
}

void Primo64a::ConvertSavedScreen() {
  pixelBuffer.resize(size_t{kScreenWidth} * kScreenHeight);  // whatever a caller did to it
  if (!savedMode_) return;
  const RenderMode mode = *savedMode_;
  savedMode_.reset();
  if (mode == RenderMode::DiBits && scale_ == 2) {
    // The doubled image stays visible around the corner DiBits draws.
    backdrop_.resize(kPicturePixels);
    Double(pixelBuffer, backdrop_);
  } else if (mode == RenderMode::VbPset) {
    backdrop_.clear();  // VbPset clears the picture first
  }
  scale_ = mode == RenderMode::Picbits ? 2 : 1;

  const ByteTable& table = mode == RenderMode::Picbits ? kPicbitsTable
                           : mode == RenderMode::VbPset ? kPsetTable
                                                        : kDiBitsTable;
  for (int r = 0; r < kScreenHeight; ++r) {
    // DiBits rows are bottom-up: the first screen row is the last one shown.
    const int shown = mode == RenderMode::DiBits ? kScreenHeight - 1 - r : r;
    uint32_t* out = pixelBuffer.data() + shown * kScreenWidth;
    const uint8_t* in = savedScreen_.data() + r * (kScreenWidth / 8);
    for (int x = 0; x < kScreenWidth / 8; ++x) std::memcpy(out + 8 * x, table[in[x]].data(), sizeof(table[0]));
  }
  pictureStale_ = true;
}

const PictureLayers& Primo64a::Layers() {
  ConvertSavedScreen();
  layers_.screen = pixelBuffer;
  layers_.scale = scale_;
  layers_.backdrop = scale_ == 1 ? std::span<const uint32_t>(backdrop_) : std::span<const uint32_t>();
  return layers_;
}

const std::vector<uint32_t>& Primo64a::Picture1() {
  ConvertSavedScreen();
  if (!pictureStale_) return picture_;
  pictureStale_ = false;
  picture_.resize(kPicturePixels);
  if (scale_ == 2) {
    Double(pixelBuffer, picture_);
    return picture_;
  }
  if (backdrop_.empty()) {
    std::fill(picture_.begin(), picture_.end(), kBlack);
  } else {
    std::copy(backdrop_.begin(), backdrop_.end(), picture_.begin());
  }
  for (int r = 0; r < kScreenHeight; ++r)
    std::memcpy(picture_.data() + r * kPictureWidth, pixelBuffer.data() + r * kScreenWidth,
                kScreenWidth * sizeof(uint32_t));
  return picture_;
}

}  // namespace primo
