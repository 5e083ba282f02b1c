#pragma once
// The document the PSD benchmarks save and open: 6000 x 4000 RGB, three layers of 16 bands.

#include "doc/document.hpp"
#include "raster/region.hpp"

namespace psd_bench {

inline constexpr std::int32_t kWidth = 6000;
inline constexpr std::int32_t kHeight = 4000;

inline doc::Layer banded_layer(const char *name, const geom::IntRect &rect, float shift) {
  raster::Surface surface =
      raster::new_surface(color::PixelFormat{color::ColorMode::Rgb, color::SampleFormat::U8, true});
  for (std::int32_t band = 0; band < 16; ++band) {
    const float grey = static_cast<float>(band) / 15.0F;
    const float values[] = {grey, 1 - grey, shift, band % 3 == 0 ? 0.5F : 1.0F};
    const std::int32_t step = rect.height() / 16;
    raster::fill_rect(
        surface, {rect.x0, rect.y0 + band * step, rect.x1, rect.y0 + (band + 1) * step}, values);
  }
  return doc::new_layer(name, doc::RasterContent{std::move(surface)});
}

inline const doc::Document &bench_document() {
  static const doc::Document document = [] {
    doc::Document d = doc::new_document("bench.psd", kWidth, kHeight, color::ColorMode::Rgb,
                                        color::SampleFormat::U8);
    d.layers.push_back(banded_layer("Base", {0, 0, kWidth, kHeight}, 0.2F));
    d.layers.push_back(banded_layer("Middle", {500, 400, 5500, 3600}, 0.6F));
    d.layers.push_back(banded_layer("Top", {2000, 1000, 4000, 3000}, 0.9F));
    return d;
  }();
  return document;
}

} // namespace psd_bench
