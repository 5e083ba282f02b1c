/*
 * Converts interleaved float RGBA samples into a palette-indexed GIF frame. The delay and the
 * sample count are checked first, then bands of rows become bytes in parallel, and the quantizer
 * builds the frame from the complete byte buffer.
 */
#include "engine/gif_frame.hpp"

#include "base/parallel.hpp"
#include "codecs/gif_quantize.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

// Bands cover separate rows and write to separate parts of the buffer, so they need no lock.
constexpr std::int64_t kBandRows = 64;

std::uint8_t to_byte(float value) {
  // Written as a negation so that NaN gives 0 as well, instead of reaching lround.
  if (!(value > 0))
    return 0;
  return static_cast<std::uint8_t>(std::lround(std::min(value, 1.0f) * 255));
}

} // namespace

EngineResult<codecs::IndexedGifFrame>
gif_frame_from_rgba(std::span<const float> rgba, std::uint32_t width, std::uint32_t delay_cs) {
  // This range makes the later cast to 16 bits lossless.
  if (delay_cs < 1 || delay_cs > 65535)
    return std::unexpected(
        EngineError::message(fmt::format("GIF frame delay {} is outside 1..=65535", delay_cs)));
  const std::size_t row = std::size_t{width} * 4;
  // The zero width test must come first, or the remainder would divide by zero.
  if (width == 0 || rgba.empty() || rgba.size() % row != 0)
    return std::unexpected(EngineError::message(fmt::format(
        "GIF frame of {} samples does not fill rows of {} pixels", rgba.size(), width)));
  const auto height = static_cast<std::int64_t>(rgba.size() / row);
  std::vector<std::uint8_t> bytes(rgba.size());
  (void)base::parallel_bands(0, height, kBandRows, [&](std::int64_t first, std::int64_t end) {
    for (std::size_t i = std::size_t(first) * row; i < std::size_t(end) * row; i += 4) {
      for (std::size_t c = 0; c < 3; ++c)
        bytes[i + c] = to_byte(rgba[i + c]);
      // GIF pixels are either opaque or transparent, so alpha is cut at one half: 0.49 gives 0,
      // 0.5 gives 255.
      bytes[i + 3] = rgba[i + 3] < 0.5f ? 0 : 255; // NaN alpha is not below one half
    }
  });
  auto frame = codecs::quantize_gif_frame(width, static_cast<std::uint32_t>(height), bytes,
                                          static_cast<std::uint16_t>(delay_cs));
  if (!frame)
    return std::unexpected(EngineError::message(frame.error().display()));
  return std::move(*frame);
}

} // namespace engine
