#include "codecs/gif_quantize.hpp"

#include <gif_lib.h>

#include <unordered_map>

namespace codecs {
namespace {

constexpr std::uint8_t kOpaqueFrom = 128;

std::uint32_t colour_key(const std::uint8_t *px) {
  return std::uint32_t{px[0]} << 16 | std::uint32_t{px[1]} << 8 | px[2];
}

// Every opaque pixel's exact colour, when few enough occur.
bool exact_palette(std::span<const std::uint8_t> rgba, std::size_t limit, IndexedGifFrame &frame) {
  std::unordered_map<std::uint32_t, std::uint8_t> index_of;
  const std::size_t n = frame.indices.size();
  // Neighbours mostly share a colour, so the last one found is tried before the table.
  std::uint32_t last_key = 0xFFFFFFFF;
  std::uint8_t last_index = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t *px = rgba.data() + 4 * i;
    if (px[3] < kOpaqueFrom)
      continue;
    const std::uint32_t key = colour_key(px);
    if (key != last_key) {
      const auto [it, fresh] = index_of.emplace(key, static_cast<std::uint8_t>(index_of.size()));
      if (fresh) {
        if (index_of.size() > limit)
          return false;
        frame.palette.insert(frame.palette.end(), px, px + 3);
      }
      last_key = key;
      last_index = it->second;
    }
    frame.indices[i] = last_index;
  }
  return true;
}

bool median_cut_palette(std::uint32_t width, std::uint32_t height,
                        std::span<const std::uint8_t> rgba, int limit, IndexedGifFrame &frame) {
  const std::size_t n = frame.indices.size();
  std::vector<GifByteType> r(n), g(n), b(n);
  for (std::size_t i = 0; i < n; ++i)
    r[i] = rgba[4 * i], g[i] = rgba[4 * i + 1], b[i] = rgba[4 * i + 2];
  int colours = limit;
  std::vector<GifColorType> map(256);
  if (GifQuantizeBuffer(static_cast<int>(width), static_cast<int>(height), &colours, r.data(),
                        g.data(), b.data(), frame.indices.data(), map.data()) == GIF_ERROR)
    return false;
  frame.palette.clear();
  for (int i = 0; i < colours; ++i)
    frame.palette.insert(frame.palette.end(), {map[i].Red, map[i].Green, map[i].Blue});
  return true;
}

} // namespace

CodecResult<IndexedGifFrame> quantize_gif_frame(std::uint32_t width, std::uint32_t height,
                                                std::span<const std::uint8_t> rgba,
                                                std::uint16_t delay_cs) {
  if (width < 1 || width > 65535 || height < 1 || height > 65535 ||
      rgba.size() != std::size_t{width} * height * 4)
    return fail(CodecError::invalid("GIF frame size must be 1..=65535 and match the pixel data"));
  IndexedGifFrame frame;
  frame.delay_cs = delay_cs;
  frame.indices.assign(std::size_t{width} * height, 0);
  bool transparent = false;
  for (std::size_t i = 3; i < rgba.size() && !transparent; i += 4)
    transparent = rgba[i] < kOpaqueFrom;
  const std::size_t limit = transparent ? 255 : 256;
  if (!exact_palette(rgba, limit, frame)) {
    frame.palette.clear();
    if (!median_cut_palette(width, height, rgba, static_cast<int>(limit), frame))
      return fail(CodecError::encode(ImageFormat::Gif, "colour quantisation failed"));
  }
  if (frame.palette.empty())
    frame.palette = {0, 0, 0};
  if (transparent) {
    const auto clear = static_cast<std::uint8_t>(frame.palette.size() / 3);
    frame.palette.insert(frame.palette.end(), {0, 0, 0});
    frame.transparent = clear;
    for (std::size_t i = 0; i < frame.indices.size(); ++i)
      if (rgba[4 * i + 3] < kOpaqueFrom)
        frame.indices[i] = clear;
  }
  return frame;
}

} // namespace codecs
