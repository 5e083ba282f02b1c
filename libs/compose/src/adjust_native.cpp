// Kinds that CMYK and Lab documents apply to the pixel's own colour values.

#include "adjust_bands.hpp"
#include "adjust_kinds.hpp"
#include "adjust_space.hpp"
#include "compose/point_adjust.hpp"
#include "compose/tone_table.hpp"

#include <vector>

namespace compose::detail {

void native_cmyk(const doc::Adjustment &a, PixelRun run, std::uint8_t sample) {
  for_visible_pixels(run, [&](float *px, std::size_t) {
    color::Cmyk inks = color::rgb_to_cmyk_thread(px[0], px[1], px[2]);
    adjust_channels_native(a, kModeCmyk, sample, inks.data(), 4);
    store_rgb(px, color::cmyk_to_rgb_cached(inks));
  });
}

void brightness_contrast_cmyk(const doc::BrightnessContrast &a, PixelRun run) {
  const ToneLut table = brightness_contrast_lut(a.brightness, a.contrast, a.legacy);
  for_visible_pixels(run, [&](float *px, std::size_t) {
    color::Cmyk inks = color::rgb_to_cmyk_thread(px[0], px[1], px[2]);
    for (float &ink : inks)
      ink = 1 - lut_lookup(table, 1 - ink);
    store_rgb(px, color::cmyk_to_rgb_cached(inks));
  });
}

void inverted_cmy_run(const doc::Adjustment &a, PixelRun run) {
  const std::size_t n = run.size();
  std::vector<float> inks(n * 4);
  for_adjust_bands(n, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      const float *px = run.values.data() + 4 * i;
      const color::Cmyk c = color::rgb_to_cmyk_thread(px[0], px[1], px[2]);
      std::copy(c.begin(), c.end(), inks.begin() + static_cast<std::ptrdiff_t>(4 * i));
    }
  });
  adjust_via_inverted_cmy(a, inks);
  for_visible_pixels(run, [&](float *px, std::size_t i) {
    const color::Cmyk c{inks[4 * i], inks[4 * i + 1], inks[4 * i + 2], inks[4 * i + 3]};
    store_rgb(px, color::cmyk_to_rgb_cached(c));
  });
}

void brightness_contrast_lab(const doc::BrightnessContrast &a, PixelRun run) {
  ToneLut table;
  if (!a.legacy)
    table = brightness_contrast_curve_lut(a.brightness, a.contrast);
  for_visible_pixels(run, [&](float *px, std::size_t) {
    const color::Lab before = color::rgb_to_lab(px[0], px[1], px[2]);
    const float l = before[0] / 100;
    const float l2 =
        a.legacy ? std::clamp(legacy_contrast_value(l, a.brightness, a.contrast, 128.0f / 255),
                              0.0f, 1.0f)
                 : lut_lookup(table, l);
    lab_difference(px, before, {l2 * 100, before[1], before[2]});
  });
}

void native_lab(const doc::Adjustment &a, PixelRun run, std::uint8_t sample) {
  for_visible_pixels(run, [&](float *px, std::size_t) {
    Lab3 v = normalise_lab(color::rgb_to_lab(px[0], px[1], px[2]));
    adjust_channels_native(a, kModeLab, sample, v.data(), 3);
    const color::Lab lab = denormalise_lab(v);
    store_rgb(px, color::lab_to_rgb(lab[0], lab[1], lab[2]));
  });
}

void threshold_lab(const doc::Threshold &a, PixelRun run) {
  const float t = round_half_away(finite_or(a.level, 0) * 255);
  for_visible_pixels(run, [&](float *px, std::size_t) {
    const float l = color::rgb_to_lab(px[0], px[1], px[2])[0] / 100;
    const float v = t <= round_half_away(std::clamp(l, 0.0f, 1.0f) * 255) ? 1.0f : 0.0f;
    store_rgb(px, {v, v, v});
  });
}

void gradient_map_lab(const doc::GradientMap &a, PixelRun run) {
  for_visible_pixels(run, [&](float *px, std::size_t i) {
    float u = std::clamp(color::rgb_to_lab(px[0], px[1], px[2])[0] / 100, 0.0f, 1.0f);
    if (a.reverse)
      u = 1 - u;
    std::array<float, 3> c = gradient_map_color(a.stops, u);
    if (a.dither) {
      const float d = run_dither(run, i);
      for (float &v : c)
        v = std::clamp(v + d, 0.0f, 1.0f);
    }
    store_rgb(px, c);
  });
}

} // namespace compose::detail
