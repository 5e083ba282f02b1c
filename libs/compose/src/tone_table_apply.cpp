// Brightness/Contrast, Levels and Curves on display RGB, and Levels and Curves in the Cmyk and
// Lab spaces with the difference rule.

#include "adjust_bands.hpp"
#include "adjust_kinds.hpp"
#include "adjust_space.hpp"
#include "compose/tone_table.hpp"

#include "color/levels.hpp"
#include "color/levels_contrast.hpp"

namespace compose::detail {

namespace {

// The values are passed by position, so their order here has to follow the member order of
// color::LevelsChannel.
color::LevelsChannel to_color(const doc::LevelsChannel &c) {
  return {c.in_black, c.in_white, c.gamma, c.out_black, c.out_white};
}

// Evaluates the Levels formula per band instead of reading a table; tone_rgb sends only 32-bit
// float runs in the Rgb space here. When the master and all three channels are identities it
// returns before touching a pixel.
void levels_float(const doc::Levels &a, PixelRun run) {
  color::LevelsParams p;
  p.master = to_color(a.master);
  for (std::size_t k = 0; k < 3; ++k)
    p.channels[k] = to_color(a.per_channel[k]);
  p.master_identity = p.master == color::LevelsChannel{};
  p.channel_identity = color::levels_identity_flags(p.channels);
  if (p.master_identity && p.channel_identity == std::array<bool, 3>{true, true, true})
    return;
  // Band limits count pixels while run.values holds four floats per pixel, so pixels 10 to 20 are
  // the 40 floats starting at index 40.
  for_adjust_bands(run.size(), [&](std::size_t b, std::size_t e) {
    color::apply_levels_rgba(run.values.subspan(4 * b, 4 * (e - b)), p);
  });
}

// Builds the four tables once per run, then maps visible pixels. Rgb stores the table result
// directly; Cmyk and Lab convert the pixel, map the converted channels and hand both versions to
// the difference helper, which updates px.
void apply_tables(const doc::Adjustment &a, doc::AdjustmentSpace space, PixelRun run,
                  std::uint8_t sample) {
  const ToneLutSet t = tone_lut_set(a, sample);
  // Channels whose table is the identity keep their value exactly, so unchanged inks and Lab
  // values leave the pixel untouched instead of drifting by float error.
  const ToneLut identity = identity_lut();
  std::array<bool, 4> active{};
  for (std::size_t c = 0; c < 4; ++c)
    active[c] = t[c] != identity;
  switch (space) {
  case doc::AdjustmentSpace::Rgb: {
    // The Rgb path takes its own mask, where a set bit c means channel c is left alone; active
    // serves only the other two spaces.
    const std::uint8_t skip = curves_identity_channels(a, sample);
    for_visible_pixels(run, [&](float *px, std::size_t) {
      for (std::size_t c = 0; c < 3; ++c)
        if (!(skip & (1u << c)))
          px[c] = lut_lookup(t[c], px[c]);
    });
    return;
  }
  case doc::AdjustmentSpace::Cmyk:
    for_visible_pixels(run, [&](float *px, std::size_t) {
      const color::Cmyk before = color::rgb_to_cmyk_thread(px[0], px[1], px[2]);
      color::Cmyk after = before;
      // The tables work on inverted ink: an ink of 0.3 is looked up at 0.7, and a result of 0.8 is
      // stored as ink 0.2.
      for (std::size_t c = 0; c < 4; ++c)
        if (active[c])
          after[c] = 1 - lut_lookup(t[c], 1 - before[c]);
      cmyk_difference(px, before, after);
    });
    return;
  case doc::AdjustmentSpace::Lab:
    for_visible_pixels(run, [&](float *px, std::size_t) {
      const color::Lab before = color::rgb_to_lab(px[0], px[1], px[2]);
      Lab3 v = normalise_lab(before);
      for (std::size_t c = 0; c < 3; ++c)
        v[c] = lut_lookup(t[c], std::clamp(v[c], 0.0f, 1.0f));
      const color::Lab mapped = denormalise_lab(v);
      color::Lab after = before;
      // Only active channels take the mapped value. The others keep the number from before, free
      // of the clamp and of the normalising round trip.
      for (std::size_t c = 0; c < 3; ++c)
        if (active[c])
          after[c] = mapped[c];
      lab_difference(px, before, after);
    });
    return;
  }
}

} // namespace

void tone_rgb(const doc::BrightnessContrast &a, PixelRun run, const ToneSettings &tone) {
  if (!a.legacy) {
    const ToneLut t = brightness_contrast_curve_lut(a.brightness, a.contrast);
    for_visible_pixels(run, [&](float *px, std::size_t) {
      for (int c = 0; c < 3; ++c)
        px[c] = lut_lookup(t, px[c]);
    });
    return;
  }
  // The cap at 99 keeps the divisor below from reaching zero: 99 gives a gain of about 100, 50
  // gives 2, -50 gives 0.5 and -100 gives 0.
  const float c = std::clamp(finite_or(a.contrast, 0), -100.0f, 99.0f);
  const float b = finite_or(a.brightness, 0) / 255;
  // Brightness goes into exactly one of the two slots, picked by the sign of the contrast; the
  // other stays 0.
  const float offset = c >= 0 ? b : 0, shift = c >= 0 ? 0 : b;
  const float gain = c >= 0 ? 1 / (1 - c / 100) : 1 + c / 100;
  const bool unbounded = tone.sample == kSampleF32;
  for_adjust_bands(run.size(), [&](std::size_t begin, std::size_t end) {
    const auto band = run.values.subspan(4 * begin, 4 * (end - begin));
    if (unbounded)
      color::contrast_mid_rgba(band, offset, gain, shift);
    else
      color::contrast_pivot_rgba(band, offset, 128.0f / 255, gain, shift);
  });
}

void tone_rgb(const doc::Levels &a, PixelRun run, const ToneSettings &tone) {
  // Float runs in Cmyk or Lab still go through the tables; only Rgb has the direct formula.
  if (tone.sample == kSampleF32 && a.space == doc::AdjustmentSpace::Rgb)
    return levels_float(a, run);
  apply_tables(a, a.space, run, tone.sample);
}

void tone_rgb(const doc::Curves &a, PixelRun run, const ToneSettings &tone) {
  apply_tables(a, a.space, run, tone.sample);
}

} // namespace compose::detail
