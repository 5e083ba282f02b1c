#include "compose/adjust.hpp"

#include "adjust_bands.hpp"
#include "adjust_kinds.hpp"

#include <algorithm>
#include <limits>
#include <type_traits>
#include <vector>

namespace compose {

namespace {

template <class... F> struct Overload : F... { using F::operator()...; };

constexpr std::array<std::array<std::uint8_t, 4>, 4> kBayer{
    {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}}};

// Colorize and ColorBalance act on inverted inks; so does Hue/Saturation without colorize.
bool uses_inverted_cmy(const doc::Adjustment &a) {
  if (std::holds_alternative<doc::ColorBalance>(a))
    return true;
  const auto *hs = std::get_if<doc::HueSaturation>(&a);
  return hs && !hs->colorize;
}

bool is_native_point_kind(const doc::Adjustment &a) {
  return std::holds_alternative<doc::Invert>(a) || std::holds_alternative<doc::Posterize>(a) ||
         std::holds_alternative<doc::Threshold>(a);
}

void route_cmyk(const doc::Adjustment &a, PixelRun run, const ToneSettings &tone) {
  if (is_native_point_kind(a))
    return detail::native_cmyk(a, run, tone.sample);
  if (const auto *bc = std::get_if<doc::BrightnessContrast>(&a))
    return detail::brightness_contrast_cmyk(*bc, run);
  if (uses_inverted_cmy(a))
    return detail::inverted_cmy_run(a, run);
  adjust_rgb_pixels(a, run, tone);
}

void route_lab(const doc::Adjustment &a, PixelRun run, const ToneSettings &tone) {
  if (const auto *bc = std::get_if<doc::BrightnessContrast>(&a))
    return detail::brightness_contrast_lab(*bc, run);
  if (const auto *t = std::get_if<doc::Threshold>(&a))
    return detail::threshold_lab(*t, run);
  if (const auto *gm = std::get_if<doc::GradientMap>(&a))
    return detail::gradient_map_lab(*gm, run);
  if (is_native_point_kind(a))
    return detail::native_lab(a, run, tone.sample);
  adjust_rgb_pixels(a, run, tone);
}

} // namespace

PixelRun PixelRun::unplaced(std::span<float> values) noexcept {
  const std::size_t n =
      std::min<std::size_t>(values.size() / 4, std::numeric_limits<std::int32_t>::max());
  return {values, {0, 0, static_cast<std::int32_t>(n), 1}};
}

PixelRun PixelRun::of(RgbaImage &image) noexcept {
  // Pixels are arrays of four floats with no padding, so the buffer is one float run.
  static_assert(sizeof(psblend::Pixel) == 4 * sizeof(float));
  return {{image.pixels.empty() ? nullptr : image.pixels.front().data(), image.pixels.size() * 4},
          image.rect};
}

float dither_offset(std::int64_t x, std::int64_t y) noexcept {
  const auto b = kBayer[static_cast<std::size_t>(y & 3)][static_cast<std::size_t>(x & 3)];
  return ((static_cast<float>(b) + 0.5f) / 16 - 0.5f) / 255;
}

float detail::run_dither(const PixelRun &run, std::size_t i) noexcept {
  const std::int64_t w =
      run.rect.x1 > run.rect.x0 ? std::int64_t{run.rect.x1} - std::int64_t{run.rect.x0} : 1;
  const auto index = static_cast<std::int64_t>(i);
  return dither_offset(run.rect.x0 + index % w, run.rect.y0 + index / w);
}

void apply_adjustment_to_pixels(const doc::Adjustment &adjustment, PixelRun run,
                                const ToneSettings &tone, std::uint8_t mode) {
  if (run.size() == 0 || std::holds_alternative<doc::UnsupportedAdjustment>(adjustment))
    return;
  if (mode == kModeCmyk)
    return route_cmyk(adjustment, run, tone);
  if (mode == kModeLab)
    return route_lab(adjustment, run, tone);
  adjust_rgb_pixels(adjustment, run, tone);
}

void adjust_rgb_pixels(const doc::Adjustment &adjustment, PixelRun run, const ToneSettings &tone) {
  if (run.size() == 0)
    return;
  using namespace detail;
  std::visit(Overload{
                 [&](const doc::BrightnessContrast &a) { tone_rgb(a, run, tone); },
                 [&](const doc::Levels &a) { tone_rgb(a, run, tone); },
                 [&](const doc::Curves &a) { tone_rgb(a, run, tone); },
                 [&](const doc::Exposure &a) { exposure_rgb(a, run, tone); },
                 [&](const doc::Vibrance &a) { vibrance_rgb(a, run, tone); },
                 [&](const doc::HueSaturation &a) { hue_saturation_rgb(a, run); },
                 [&](const doc::ColorBalance &a) { color_balance_rgb(a, run); },
                 [&](const doc::BlackWhite &a) { black_white_rgb(a, run, tone.sample); },
                 [&](const doc::PhotoFilter &a) { photo_filter_rgb(a, run, tone); },
                 [&](const doc::ChannelMixer &a) { channel_mixer_rgb(a, run, tone.sample); },
                 [&](const doc::ColorLookup &a) { color_lookup_rgb(a, run); },
                 [&](const doc::Invert &) { invert_rgb(run); },
                 [&](const doc::Posterize &a) { posterize_rgb(a, run, tone.sample); },
                 [&](const doc::Threshold &a) { threshold_rgb(a, run, tone.sample); },
                 [&](const doc::GradientMap &a) { gradient_map_rgb(a, run); },
                 [&](const doc::SelectiveColor &a) { selective_color_rgb(a, run); },
                 [&](const doc::UnsupportedAdjustment &) {},
             },
             adjustment);
}

void adjust_via_inverted_cmy(const doc::Adjustment &adjustment, std::span<float> inks) {
  const std::size_t n = inks.size() / 4;
  if (n == 0)
    return;
  std::vector<float> rgba(n * 4);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t c = 0; c < 3; ++c)
      rgba[4 * i + c] = 1 - inks[4 * i + c];
    rgba[4 * i + 3] = 1;
  }
  adjust_rgb_pixels(adjustment, PixelRun::unplaced(rgba), ToneSettings{});
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t c = 0; c < 3; ++c)
      inks[4 * i + c] = std::clamp(1 - rgba[4 * i + c], 0.0f, 1.0f);
}

} // namespace compose
