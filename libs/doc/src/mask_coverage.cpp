#include "doc/mask_coverage.hpp"

#include "pixel/sample_encoding.hpp"
#include "raster/region.hpp"

namespace doc {
namespace {

float weaken(float v, float density) { return 1.0f - (1.0f - v) * density; }

} // namespace

void mask_coverage(const Mask &mask, const geom::IntRect &rect, std::vector<float> &out) {
  const auto n = static_cast<std::size_t>(rect.width() * rect.height());
  if (!mask.enabled) {
    out.assign(n, 1.0f);
    return;
  }
  const std::size_t c = mask.surface.format.samples_per_pixel();
  out.assign(n * c, 0.0f);
  raster::read_rect_f32_into(mask.surface, rect, out);
  if (c > 1) {
    for (std::size_t i = 0; i < n; ++i)
      out[i] = out[i * c];
    out.resize(n);
  }
  if (mask.density < 1.0f)
    for (float &v : out)
      v = weaken(v, mask.density);
}

float mask_value_at(const Mask &mask, std::int32_t x, std::int32_t y) {
  if (!mask.enabled)
    return 1.0f;
  const auto &format = mask.surface.format;
  const std::uint8_t *pixel = mask.surface.default_pixel.data();
  if (const raster::Tile *tile = raster::find_tile(mask.surface, raster::tile_key_of(x, y)))
    pixel = tile->bytes().data() + raster::pixel_index_in_tile(x, y) * format.bytes_per_pixel();
  return weaken(color::load_sample(pixel, format.sample, 0), mask.density);
}

} // namespace doc
