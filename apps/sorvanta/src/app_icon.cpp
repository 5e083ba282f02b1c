/*
 * Turns the encoded icon into tightly packed 8-bit RGBA whatever its channel layout, answering
 * null with a logged warning when decoding fails.
 */
#include "app/app_icon.hpp"

#include "app/app_logger.hpp"
#include "codecs/decode_bytes.hpp"

#include <fmt/format.h>

namespace app {

std::shared_ptr<const WindowIcon> decode_window_icon(std::span<const std::uint8_t> png) {
  auto image = codecs::decode_bytes(png);
  if (!image) {
    log(LogLevel::Warn, "sorvanta::app_icon", fmt::format("app icon: {}", image.error().display()));
    return nullptr;
  }
  WindowIcon icon{{}, image->width, image->height};
  const std::size_t pixels = std::size_t(image->width) * image->height;
  const auto samples = codecs::samples_to_f32(*image);
  const int channels = codecs::channel_count(image->layout);
  const bool grey =
      image->layout == codecs::ChannelLayout::Gray || image->layout == codecs::ChannelLayout::GrayA;
  // Filling with 255 leaves pixels opaque when the picture has no alpha channel.
  icon.rgba.resize(pixels * 4, 255);
  // Adding 0.5 rounds to nearest: 0.5 becomes 128, where plain truncation would give 127.
  const auto byte = [](float v) { return std::uint8_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
  for (std::size_t i = 0; i < pixels; ++i) {
    const float *px = samples.data() + i * std::size_t(channels);
    // Grey plus alpha has two channels, so px[0] fills all three colours and px[1] the alpha.
    for (int c = 0; c < 3; ++c)
      icon.rgba[i * 4 + std::size_t(c)] = byte(grey ? px[0] : px[c]);
    if (codecs::has_alpha(image->layout))
      icon.rgba[i * 4 + 3] = byte(px[channels - 1]);
  }
  return std::make_shared<const WindowIcon>(std::move(icon));
}

} // namespace app
