#pragma once
// The per-kind branches of adjust_rgb_pixels and the Lab and CMYK forms the routing uses.

#include "compose/adjust.hpp"

#include <array>
#include <vector>

namespace compose::detail {

void tone_rgb(const doc::BrightnessContrast &a, PixelRun run, const ToneSettings &tone);
void tone_rgb(const doc::Levels &a, PixelRun run, const ToneSettings &tone);
void tone_rgb(const doc::Curves &a, PixelRun run, const ToneSettings &tone);
void exposure_rgb(const doc::Exposure &a, PixelRun run, const ToneSettings &tone);
void invert_rgb(PixelRun run);
void posterize_rgb(const doc::Posterize &a, PixelRun run, std::uint8_t sample);
void threshold_rgb(const doc::Threshold &a, PixelRun run, std::uint8_t sample);
void vibrance_rgb(const doc::Vibrance &a, PixelRun run, const ToneSettings &tone);
void hue_saturation_rgb(const doc::HueSaturation &a, PixelRun run);
void color_balance_rgb(const doc::ColorBalance &a, PixelRun run);
void black_white_rgb(const doc::BlackWhite &a, PixelRun run, std::uint8_t sample);
void photo_filter_rgb(const doc::PhotoFilter &a, PixelRun run, const ToneSettings &tone);
void channel_mixer_rgb(const doc::ChannelMixer &a, PixelRun run, std::uint8_t sample);
void selective_color_rgb(const doc::SelectiveColor &a, PixelRun run);
void gradient_map_rgb(const doc::GradientMap &a, PixelRun run);
void color_lookup_rgb(const doc::ColorLookup &a, PixelRun run);

// Lab documents.
void brightness_contrast_lab(const doc::BrightnessContrast &a, PixelRun run);
void native_lab(const doc::Adjustment &a, PixelRun run, std::uint8_t sample);
void threshold_lab(const doc::Threshold &a, PixelRun run);
void gradient_map_lab(const doc::GradientMap &a, PixelRun run);

// CMYK documents.
void native_cmyk(const doc::Adjustment &a, PixelRun run, std::uint8_t sample);
void brightness_contrast_cmyk(const doc::BrightnessContrast &a, PixelRun run);
void inverted_cmy_run(const doc::Adjustment &a, PixelRun run);

} // namespace compose::detail

namespace compose::detail {

// The gradient map's colour at u (shared by the RGB and Lab routes).
std::array<float, 3> gradient_map_color(const std::vector<doc::GradientMapStop> &stops,
                                        float u) noexcept;

} // namespace compose::detail
