#include "compose/merged.hpp"

#include "compose/cmyk_composite.hpp"
#include "compose/composite_color.hpp"
#include "compose/lab_composite.hpp"
#include "compose/render_driver.hpp"
#include "compose/render_entry.hpp"

#include "base/parallel.hpp"
#include "raster/region.hpp"

#include <algorithm>

namespace compose {
namespace {

constexpr std::size_t kChunkPixels = 0x4000;

void lay_onto(std::span<Pixel> pixels, const std::array<float, 3> &c) {
  for (Pixel &p : pixels) {
    const float a = p[3];
    p = {c[0] * (1 - a) + p[0] * a, c[1] * (1 - a) + p[1] * a, c[2] * (1 - a) + p[2] * a, 1};
  }
}

// The band's pixels laid onto the background and turned into document samples. Where the
// conversion writes every sample of a pixel, in chunks on the pool, each chunk with the
// document's CMYK transform installed on its thread; otherwise in one pass over zeroed values.
void to_document_values(std::span<Pixel> pixels, std::vector<float> &values,
                        const color::PixelFormat &format, std::span<const float> zero,
                        const Background &background, const color::ProfileContextPtr &cmyk) {
  const std::size_t spp = format.samples_per_pixel();
  if (mode_channels(format.mode) != format.color_channels()) {
    if (background)
      lay_onto(pixels, *background);
    values.assign(pixels.size() * spp, 0.0f);
    color::with_thread_cmyk_transform(
        cmyk, [&] { rgba_to_document_pixels(pixels, values, format, zero); });
    return;
  }
  values.resize(pixels.size() * spp);
  const auto chunks = static_cast<std::int64_t>((pixels.size() + kChunkPixels - 1) / kChunkPixels);
  // No cancel check, so every band runs: the result is always true.
  (void)base::parallel_bands(0, chunks, 1, [&](std::int64_t begin, std::int64_t end) {
    const std::size_t first = static_cast<std::size_t>(begin) * kChunkPixels;
    const std::size_t last = std::min(pixels.size(), static_cast<std::size_t>(end) * kChunkPixels);
    const std::span<Pixel> part = pixels.subspan(first, last - first);
    if (background)
      lay_onto(part, *background);
    color::with_thread_cmyk_transform(cmyk, [&] {
      rgba_to_document_pixels(
          part, std::span<float>(values).subspan(first * spp, part.size() * spp), format, zero);
    });
  });
}

} // namespace

raster::Surface flatten_to_surface(const doc::Document &document, const geom::IntRect &rect,
                                   const color::PixelFormat &format, const Background &background) {
  if (!background || *background == std::array<float, 3>{1, 1, 1}) {
    if (auto native = flatten_native_cmyk(document, rect, format, background.has_value()))
      return std::move(*native);
    if (auto native = flatten_native_lab(document, rect, format, background.has_value()))
      return std::move(*native);
  }
  raster::Surface result = raster::new_surface(format);
  if (rect.empty())
    return result;
  const color::ProfileContextPtr cmyk = document_color_context(document);
  const std::vector<float> zero(format.samples_per_pixel(), 0.0f);
  const std::unique_ptr<CompositeContext> context = new_render_context(document);
  const std::int32_t rows = band_rows(rect.width());
  std::vector<float> values;
  for (std::int64_t top = rect.y0; top < rect.y1; top += rows) {
    const geom::IntRect band{
        rect.x0, static_cast<std::int32_t>(top), rect.x1,
        static_cast<std::int32_t>(std::min<std::int64_t>(top + rows, rect.y1))};
    RgbaImage pixels = render_core(document, band, kDefaultRenderTile, *context);
    if (pixels.pixels.empty())
      continue;
    to_document_values(pixels.pixels, values, format, zero, background, cmyk);
    raster::write_rect_f32(result, band, values);
  }
  raster::prune_default_tiles(result);
  return result;
}

raster::Surface stamp_visible(const doc::Document &document, const color::PixelFormat &format,
                              const Background &background) {
  return flatten_to_surface(document, doc::canvas_rect(document), format, background);
}

RgbaImage render_rgb8_for_output(const RgbaImage &image, const std::array<float, 3> &colour) {
  RgbaImage out = image;
  lay_onto(out.pixels, colour);
  return out;
}

Rgba8Image rgba_f32_to_rgba8(const RgbaImage &image) {
  Rgba8Image out;
  out.width = static_cast<std::uint32_t>(image.width());
  out.height = static_cast<std::uint32_t>(image.height());
  const std::size_t count = std::size_t{out.width} * out.height;
  out.bytes.assign(count * 4, 0);
  const std::size_t n = std::min(count, image.pixels.size());
  const auto chunks = static_cast<std::int64_t>((n + kChunkPixels - 1) / kChunkPixels);
  // No cancel check, so every band runs: the result is always true.
  (void)base::parallel_bands(0, chunks, 1, [&](std::int64_t begin, std::int64_t end) {
    for (std::size_t i = static_cast<std::size_t>(begin) * kChunkPixels;
         i < std::min(n, static_cast<std::size_t>(end) * kChunkPixels); ++i) {
      const std::array<std::uint8_t, 4> b = rgba8_from_f32(image.pixels[i]);
      std::copy(b.begin(), b.end(), out.bytes.begin() + static_cast<std::ptrdiff_t>(i * 4));
    }
  });
  return out;
}

} // namespace compose
