#include "doc/mask.hpp"

#include "pixel/sample_encoding.hpp"

#include <array>

namespace doc {
namespace {

constexpr color::PixelFormat kMaskFormat{color::ColorMode::Grayscale, color::SampleFormat::U8,
                                         false};

Mask mask_with_default(float value) {
  Mask mask;
  mask.surface = raster::new_surface(kMaskFormat);
  const std::array<float, 1> sample{value};
  color::encode_samples(kMaskFormat, sample, mask.surface.default_pixel);
  return mask;
}

} // namespace

Mask new_mask() { return mask_with_default(0.0f); }

Mask new_mask_reveal_all() { return mask_with_default(1.0f); }

} // namespace doc
