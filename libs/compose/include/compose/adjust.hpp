#pragma once
// Applying one adjustment to a run of composited pixels. This is the single entry through which
// adjustment layers and directly applied adjustments change pixels.
//
// A run is a flat list of straight-alpha display-RGB floats, four per pixel (r, g, b, a), in
// row-major order over `rect`; the rectangle only places pixels for the ordered dither. Every
// function here changes the run in place, never fails, never changes alpha and leaves every
// pixel whose alpha is 0 or less bit for bit as it was (a NaN alpha is not transparent).
// Out-of-range or non-finite adjustment values give defined pixels. Runs are spread over the
// worker pool internally, each band carrying the caller's thread flags and CMYK context.

#include "compose/rgba_image.hpp"
#include "doc/adjustment.hpp"
#include "geom/rect.hpp"

#include <array>
#include <cstdint>
#include <span>

namespace compose {

// Sample format bytes: color::SampleFormat's index, or kSampleNone.
inline constexpr std::uint8_t kSampleU8 = 0;
inline constexpr std::uint8_t kSampleU16 = 1;
inline constexpr std::uint8_t kSampleF32 = 2;
inline constexpr std::uint8_t kSampleNone = 255;
// Colour mode bytes (color::ColorMode's index) that change the routing.
inline constexpr std::uint8_t kModeCmyk = 4;
inline constexpr std::uint8_t kModeLab = 5;

struct PixelRun {
  std::span<float> values; // 4 floats per pixel
  geom::IntRect rect;      // where the pixels lie, row-major; width taken as 1 when x1 <= x0

  // A run of colours without a place: the rectangle (0, 0, n, 1).
  [[nodiscard]] static PixelRun unplaced(std::span<float> values) noexcept;
  // The pixels of a rendering buffer.
  [[nodiscard]] static PixelRun of(RgbaImage &image) noexcept;
  [[nodiscard]] std::size_t size() const noexcept { return values.size() / 4; }
};

// The tone settings that come with every run (from the render context or the command).
struct ToneSettings {
  bool gamma_mode = false; // linear-light kinds use x^gamma instead of the sRGB transfer
  float gamma = 1.0f;
  std::uint8_t sample = kSampleNone;
};

// The entry: routes CMYK and Lab documents' kinds to their native forms, everything else to
// adjust_rgb_pixels. `mode` is the document's colour mode byte.
void apply_adjustment_to_pixels(const doc::Adjustment &adjustment, PixelRun run,
                                const ToneSettings &tone, std::uint8_t mode);

// The per-kind core on display RGB.
void adjust_rgb_pixels(const doc::Adjustment &adjustment, PixelRun run, const ToneSettings &tone);

// Applies the kind to ink values (c, m, y, k), four floats each, by treating (1 - c, 1 - m,
// 1 - y) as an RGB colour; black is left as it was.
void adjust_via_inverted_cmy(const doc::Adjustment &adjustment, std::span<float> inks);

// The ordered-dither offset of document pixel (x, y): a value in (-1/510, +1/510).
[[nodiscard]] float dither_offset(std::int64_t x, std::int64_t y) noexcept;

} // namespace compose
