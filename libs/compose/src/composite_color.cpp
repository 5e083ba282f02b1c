#include "compose/composite_color.hpp"

#include "color/mode_conversion.hpp"
#include "raster/region.hpp"
#include "raster/surface_bounds.hpp"

#include <algorithm>
#include <cmath>

namespace compose {

std::size_t mode_channels(color::ColorMode mode) noexcept {
  using color::ColorMode;
  switch (mode) {
  case ColorMode::Bitmap:
  case ColorMode::Grayscale:
  case ColorMode::Duotone:
    return 1;
  case ColorMode::Cmyk:
    return 4;
  default:
    return 3;
  }
}

void rgba_to_document_pixels(std::span<const Pixel> pixels, std::span<float> out,
                             const color::PixelFormat &format,
                             std::span<const float> default_pixel) {
  using color::ColorMode;
  const std::size_t channels = mode_channels(format.mode);
  const std::size_t stride = channels + (format.alpha ? 1 : 0);
  const std::size_t n = std::min(pixels.size(), out.size() / stride);
  for (std::size_t i = 0; i < n; ++i) {
    const Pixel &p = pixels[i];
    float *o = out.data() + i * stride;
    if (format.alpha && !(p[3] > 0) && default_pixel.size() == stride) {
      std::copy(default_pixel.begin(), default_pixel.end(), o);
      continue;
    }
    switch (format.mode) {
    case ColorMode::Bitmap:
    case ColorMode::Grayscale:
    case ColorMode::Duotone:
      o[0] = 0.299f * p[0] + 0.587f * p[1] + 0.114f * p[2];
      break;
    case ColorMode::Cmyk: {
      const color::Cmyk ink = color::rgb_to_cmyk_thread(p[0], p[1], p[2]);
      std::copy(ink.begin(), ink.end(), o);
      break;
    }
    case ColorMode::Lab: {
      const color::Lab lab = color::rgb_to_lab(p[0], p[1], p[2]);
      o[0] = lab[0] / 100;
      o[1] = (lab[1] + 128) / 255;
      o[2] = (lab[2] + 128) / 255;
      break;
    }
    default:
      std::copy_n(p.begin(), 3, o);
      break;
    }
    if (format.alpha)
      o[channels] = p[3];
  }
}

std::array<std::uint8_t, 4> rgba8_from_f32(const Pixel &pixel) noexcept {
  std::array<std::uint8_t, 4> out{};
  for (int k = 0; k < 4; ++k) {
    const float x = pixel[k];
    if (std::isnan(x))
      continue;
    const float v = std::min(std::max(x, 0.0f), 1.0f) * 255.0f + 0.5f;
    out[k] = static_cast<std::uint8_t>(std::clamp(static_cast<int>(v), 0, 255));
  }
  return out;
}

RgbaImage render_channel_inks(const doc::Document &document, const geom::IntRect &rect) {
  RgbaImage image = new_rgba_image(rect, {1, 1, 1, 1});
  if (image.pixels.empty())
    return image;
  std::vector<float> values;
  for (const doc::Channel &channel : document.channels) {
    color::Rgb ink{0, 0, 0};
    float solidity = 0;
    if (channel.spot) {
      ink = color::to_display_rgb(channel.spot->first);
      solidity = channel.spot->second;
    }
    const geom::IntRect painted = raster::content_bounds(channel.surface);
    const bool meets = std::max(painted.x0, rect.x0) < std::min(painted.x1, rect.x1) &&
                       std::max(painted.y0, rect.y0) < std::min(painted.y1, rect.y1);
    const std::vector<float> def = raster::default_pixel_f32(channel.surface);
    if (!meets && !(def.empty() ? false : def.front() > 0))
      continue;
    const std::size_t stride = def.empty() ? 1 : def.size();
    values.resize(image.pixels.size() * stride);
    raster::read_rect_f32_into(channel.surface, rect, values);
    const float s = std::isnan(solidity) ? 0.0f : std::clamp(solidity, 0.0f, 1.0f);
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
      const float density = values[i * stride];
      const float v = std::isnan(density) ? 0.0f : std::clamp(density, 0.0f, 1.0f);
      if (!(v > 0))
        continue;
      const float w = s * v;
      Pixel &p = image.pixels[i];
      for (int k = 0; k < 3; ++k)
        p[k] = w * ink[k] + (1 - v + v * ink[k]) * (1 - w) * p[k];
    }
  }
  return image;
}

} // namespace compose
