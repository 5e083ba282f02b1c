#include "codecs/encode_estimate.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace codecs {
namespace {

// Position in natural order of the i-th entry in zig-zag order.
constexpr std::array<std::uint8_t, 64> kZigzag = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// The example luminance and chrominance tables of the JPEG standard, natural order.
constexpr std::array<std::uint16_t, 64> kLuminance = {
    16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
    14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
    18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
    49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
constexpr std::array<std::uint16_t, 64> kChrominance = {
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99,
    99, 99, 47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

void read_dqt(Bytes payload, std::array<std::optional<JpegQuantTable>, 4> &tables) {
  std::size_t pos = 0;
  while (pos < payload.size()) {
    const std::uint8_t pq_tq = payload[pos];
    if (pq_tq > 31)
      return;
    const bool wide = pq_tq >= 16;
    const std::size_t need = 1 + (wide ? 128 : 64);
    if (payload.size() - pos < need)
      return;
    JpegQuantTable t;
    t.sixteen_bit = wide;
    for (std::size_t i = 0; i < 64; ++i) {
      const std::size_t at = pos + 1 + (wide ? 2 * i : i);
      t.entries[kZigzag[i]] =
          wide ? static_cast<std::uint16_t>(payload[at] << 8 | payload[at + 1]) : payload[at];
    }
    if ((pq_tq & 0x0F) < 4)
      tables[pq_tq & 0x0F] = t;
    pos += need;
  }
}

// The boolean entropy decoder of VP8 frame headers; bytes past the end read as 0.
class BoolDecoder {
public:
  explicit BoolDecoder(Bytes data) noexcept : data_(data) { value_ = next() << 8 | next(); }

  bool bit(std::uint32_t prob = 128) noexcept {
    const std::uint32_t split = 1 + (((range_ - 1) * prob) >> 8);
    const std::uint32_t big_split = split << 8;
    bool one = false;
    if (value_ >= big_split) {
      one = true;
      range_ -= split;
      value_ -= big_split;
    } else {
      range_ = split;
    }
    while (range_ < 128) {
      value_ <<= 1;
      range_ <<= 1;
      if (++shift_ == 8) {
        shift_ = 0;
        value_ |= next();
      }
    }
    return one;
  }
  std::uint32_t literal(int bits) noexcept {
    std::uint32_t v = 0;
    while (bits-- > 0)
      v = v << 1 | static_cast<std::uint32_t>(bit());
    return v;
  }
  // A present flag, then the magnitude and its sign; 0 when absent.
  int optional_signed(int bits) noexcept {
    if (!bit())
      return 0;
    const int magnitude = static_cast<int>(literal(bits));
    return bit() ? -magnitude : magnitude;
  }

private:
  std::uint32_t next() noexcept { return pos_ < data_.size() ? data_[pos_++] : 0; }
  Bytes data_;
  std::size_t pos_ = 0;
  std::uint32_t value_ = 0;
  std::uint32_t range_ = 255;
  int shift_ = 0;
};

// The quantiser index the encoder picks for a quality 0-100.
int quantiser_for_quality(int q) noexcept {
  const double scaled = std::round(std::pow((100.0 - q) / 100.0, 1.1) * 127.0);
  return std::clamp(static_cast<int>(scaled), 0, 127);
}

// The median of the qualities whose quantiser index lies closest to `index`.
std::uint8_t quality_for_quantiser(int index) noexcept {
  std::array<std::uint8_t, 101> closest{};
  std::size_t count = 0;
  int best = std::numeric_limits<int>::max();
  for (int q = 0; q <= 100; ++q) {
    const int d = std::abs(quantiser_for_quality(q) - index);
    if (d < best) {
      best = d;
      count = 0;
    }
    if (d == best)
      closest[count++] = static_cast<std::uint8_t>(q);
  }
  return closest[count / 2];
}

// A "VP8 " chunk, header included, cut to the data that is present.
WebpEncoding lossy_quality(Bytes chunk) noexcept {
  constexpr WebpEncoding unknown{WebpEncoding::Kind::LossyUnknownQuality, 0};
  const std::size_t c = chunk.size();
  if (c <= 10 || (chunk[8] & 1) != 0 || c < 14 || chunk[11] != 0x9D || chunk[12] != 0x01 ||
      chunk[13] != 0x2A || c <= 17)
    return unknown;
  BoolDecoder d(chunk.subspan(18));
  d.literal(2); // colour space, clamping type
  bool segment_data = false, absolute = false;
  int segment_sum = 0;
  if (d.bit()) { // segmentation enabled
    const bool update_map = d.bit();
    segment_data = d.bit();
    if (segment_data) {
      absolute = d.bit();
      for (int i = 0; i < 4; ++i)
        segment_sum += d.optional_signed(7);
      for (int i = 0; i < 4; ++i)
        d.optional_signed(6); // loop-filter levels
    }
    if (update_map)
      for (int i = 0; i < 3; ++i)
        if (d.bit())
          d.literal(8);
  }
  d.literal(1 + 6 + 3);   // filter type, loop-filter level, sharpness
  if (d.bit() && d.bit()) // loop-filter adjustments, with a delta update
    for (int i = 0; i < 8; ++i)
      d.optional_signed(6);
  d.literal(2); // partition count
  const int base = static_cast<int>(d.literal(7));
  int index = base;
  if (segment_data) {
    const int mean = segment_sum / 4; // truncates toward zero
    index = absolute ? mean : base + mean;
  }
  return {WebpEncoding::Kind::Lossy, quality_for_quantiser(std::clamp(index, 0, 127))};
}

} // namespace

WebpEncoding estimate_webp_encoding(Bytes chunks, bool nested) noexcept {
  std::size_t pos = 0;
  while (chunks.size() - pos >= 8) {
    const std::uint8_t *head = chunks.data() + pos;
    const std::uint32_t size = static_cast<std::uint32_t>(head[4]) | head[5] << 8 | head[6] << 16 |
                               static_cast<std::uint32_t>(head[7]) << 24;
    const std::size_t span =
        static_cast<std::size_t>(std::min<std::uint64_t>(8ull + size, chunks.size() - pos));
    const Bytes chunk = chunks.subspan(pos, span);
    if (std::memcmp(head, "ANMF", 4) == 0 && !nested && span > 23) {
      const WebpEncoding inner = estimate_webp_encoding(chunk.subspan(24), true);
      if (inner.kind != WebpEncoding::Kind::NoImageChunk)
        return inner;
    } else if (std::memcmp(head, "VP8L", 4) == 0) {
      return {WebpEncoding::Kind::Lossless, 0};
    } else if (std::memcmp(head, "VP8 ", 4) == 0) {
      return lossy_quality(chunk);
    }
    pos += span;
    if ((size & 1) != 0 && pos < chunks.size())
      ++pos;
  }
  return {};
}

std::uint64_t jpeg_quality_distance(const JpegQuantTable &table,
                                    const std::array<std::uint16_t, 64> &example,
                                    unsigned quality) {
  const unsigned q = std::clamp(quality, 1u, 100u);
  const std::uint64_t scale = q < 50 ? 5000 / q : 200 - 2 * q;
  const std::uint64_t top = table.sixteen_bit ? 32767 : 255;
  std::uint64_t distance = 0;
  for (std::size_t i = 0; i < 64; ++i) {
    const std::uint64_t expected =
        std::clamp<std::uint64_t>((example[i] * scale + 50) / 100, 1, top);
    const std::uint64_t entry = table.entries[i];
    distance += entry > expected ? entry - expected : expected - entry;
  }
  return distance;
}

std::optional<std::uint8_t> estimate_jpeg_quality(Bytes bytes) {
  if (bytes.size() < 3 || bytes[0] != 0xFF || bytes[1] != 0xD8)
    return std::nullopt;
  std::array<std::optional<JpegQuantTable>, 4> tables;
  std::size_t pos = 2;
  while (bytes.size() - pos >= 2 && bytes[pos] == 0xFF) {
    const std::uint8_t marker = bytes[pos + 1];
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
      pos += 2;
      continue;
    }
    if (marker == 0xD9 || marker == 0xDA)
      break;
    if (marker == 0xFF) {
      pos += 1;
      continue;
    }
    if (bytes.size() - pos < 4)
      break;
    const std::size_t length = static_cast<std::size_t>(bytes[pos + 2] << 8 | bytes[pos + 3]);
    if (length <= 1 || length > bytes.size() - pos - 2)
      break;
    if (marker == 0xDB && length > 2)
      read_dqt(bytes.subspan(pos + 4, length - 2), tables);
    pos += 2 + length;
  }
  if (!tables[0])
    return std::nullopt;
  std::uint8_t best = 1;
  std::uint64_t best_distance = std::numeric_limits<std::uint64_t>::max();
  for (unsigned q = 1; q <= 100; ++q) {
    std::uint64_t d = jpeg_quality_distance(*tables[0], kLuminance, q);
    if (tables[1]) {
      const std::uint64_t c = jpeg_quality_distance(*tables[1], kChrominance, q);
      d = d > std::numeric_limits<std::uint64_t>::max() - c
              ? std::numeric_limits<std::uint64_t>::max()
              : d + c;
    }
    if (d < best_distance) {
      best_distance = d;
      best = static_cast<std::uint8_t>(q);
    }
  }
  return best;
}

} // namespace codecs
