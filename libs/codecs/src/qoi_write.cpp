// QOI writing: the whole format is a handful of byte codes over the previous pixel and a
// 64-entry table of recently seen pixels.

#include "byte_order.hpp"
#include "simple_writers.hpp"
#include "writer_support.hpp"

#include <array>

namespace codecs::detail {
namespace {

struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
  friend bool operator==(const Rgba &, const Rgba &) = default;
};

int slot(const Rgba &p) { return (p.r * 3 + p.g * 5 + p.b * 7 + p.a * 11) % 64; }

void put_pixel(ByteBlock &out, const Rgba &px, const Rgba &prev) {
  if (px.a != prev.a) {
    out.insert(out.end(), {0xFF, px.r, px.g, px.b, px.a});
    return;
  }
  const auto vr = static_cast<std::int8_t>(px.r - prev.r);
  const auto vg = static_cast<std::int8_t>(px.g - prev.g);
  const auto vb = static_cast<std::int8_t>(px.b - prev.b);
  const int vg_r = vr - vg, vg_b = vb - vg;
  if (vr >= -2 && vr <= 1 && vg >= -2 && vg <= 1 && vb >= -2 && vb <= 1)
    out.push_back(static_cast<std::uint8_t>(0x40 | (vr + 2) << 4 | (vg + 2) << 2 | (vb + 2)));
  else if (vg >= -32 && vg <= 31 && vg_r >= -8 && vg_r <= 7 && vg_b >= -8 && vg_b <= 7)
    out.insert(out.end(), {static_cast<std::uint8_t>(0x80 | (vg + 32)),
                           static_cast<std::uint8_t>((vg_r + 8) << 4 | (vg_b + 8))});
  else
    out.insert(out.end(), {0xFE, px.r, px.g, px.b});
}

} // namespace

CodecResult<ByteBlock> encode_qoi(const FlatImage &source, SampleType type, ChannelLayout layout,
                                  const SaveOptions &) {
  std::optional<FlatImage> converted;
  const FlatImage &image = in_target(source, type, layout, converted);
  const int channels = channel_count(image.layout);
  ByteBlock out = {'q', 'o', 'i', 'f', 0, 0, 0, 0, 0, 0, 0, 0, static_cast<std::uint8_t>(channels),
                   0};
  write_bytes(out.data() + 4, image.width, 4, true);
  write_bytes(out.data() + 8, image.height, 4, true);
  std::array<Rgba, 64> seen{};
  for (auto &s : seen)
    s.a = 0;
  Rgba prev;
  int run = 0;
  const std::size_t n = std::size_t{image.width} * image.height;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t *p = image.samples.data() + i * channels;
    const Rgba px{p[0], p[1], p[2], channels == 4 ? p[3] : std::uint8_t{255}};
    if (px == prev) {
      if (++run == 62 || i + 1 == n) {
        out.push_back(static_cast<std::uint8_t>(0xC0 | (run - 1)));
        run = 0;
      }
      continue;
    }
    if (run > 0) {
      out.push_back(static_cast<std::uint8_t>(0xC0 | (run - 1)));
      run = 0;
    }
    const int at = slot(px);
    if (seen[at] == px) {
      out.push_back(static_cast<std::uint8_t>(at));
    } else {
      seen[at] = px;
      put_pixel(out, px, prev);
    }
    prev = px;
  }
  out.insert(out.end(), {0, 0, 0, 0, 0, 0, 0, 1});
  return out;
}

} // namespace codecs::detail
