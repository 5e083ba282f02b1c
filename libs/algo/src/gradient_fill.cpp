/*
 * Paints a gradient over a rectangle of a surface, blending it with the pixels already there. The
 * rectangle is cut along tile borders, and the pieces are computed in parallel into separate
 * buffers and written back afterwards. For each covered pixel the position along the gradient is
 * found, looked up in the colour stops, optionally dithered, and composited with the backdrop,
 * weighted by opacity and mask.
 */
#include "algo/gradient_fill.hpp"

#include "algo/filter_context.hpp"
#include "base/parallel.hpp"
#include "color/blend.hpp"
#include "color/mode_conversion.hpp"
#include "raster/pixel_conversion.hpp"
#include "raster/region.hpp"
#include "raster/tile.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

namespace algo {
namespace {

using Rgba = std::array<float, 4>;

float parameter(const GradientFill &g, std::int32_t x, std::int32_t y) {
  const float dx = g.end[0] - g.start[0], dy = g.end[1] - g.start[1];
  // The floor avoids dividing by zero when start and end coincide; the axis is then zero, and a
  // linear fill has position 0 everywhere.
  const float len = std::max(std::sqrt(dx * dx + dy * dy), 1e-6f);
  const float kx = dx / len, ky = dy / len;
  const float px = static_cast<float>(x) + 0.5f - g.start[0];
  const float py = static_cast<float>(y) + 0.5f - g.start[1];
  const float along = px * kx + py * ky, across = kx * py - ky * px;
  float t = 0;
  switch (g.style) {
  case GradientStyle::Linear:
    t = along / len;
    break;
  case GradientStyle::Radial:
    t = std::sqrt(px * px + py * py) / len;
    break;
  case GradientStyle::Angle:
    // atan2 covers minus half a turn to half a turn, so negative results move up by one: a quarter
    // turn back is 0.75.
    t = std::fmod(std::atan2(across, along) / (2 * std::numbers::pi_v<float>), 1.0f);
    if (t < 0)
      t += 1;
    break;
  case GradientStyle::Reflected:
    t = std::fabs(along) / len;
    break;
  case GradientStyle::Diamond:
    t = (std::fabs(across) + std::fabs(along)) / len;
    break;
  }
  // Clamping makes pixels beyond either end take the end colour, and must precede the reversal to
  // keep it within 0 to 1.
  t = std::clamp(t, 0.0f, 1.0f);
  return g.reverse ? 1 - t : t;
}

// Expects stops in ascending position. Stops at 0.2 and 0.6 with t = 0.3 mix a quarter of the way.
// Two stops at one position make a hard edge, with t exactly there taking the first. No stops give
// transparent black.
Rgba ramp(const std::vector<RampStop> &stops, float t) {
  const auto rgba = [](const RampStop &s) { return Rgba{s.red, s.green, s.blue, s.alpha}; };
  if (stops.empty())
    return {0, 0, 0, 0};
  if (stops.size() == 1 || t <= stops.front().position)
    return rgba(stops.front());
  for (std::size_t i = 1; i < stops.size(); ++i) {
    if (stops[i].position < t)
      continue;
    const RampStop &a = stops[i - 1], &b = stops[i];
    const float f = b.position > a.position ? (t - a.position) / (b.position - a.position) : 0;
    const Rgba pa = rgba(a), pb = rgba(b);
    Rgba out;
    for (std::size_t c = 0; c < 4; ++c)
      out[c] = pa[c] + (pb[c] - pa[c]) * f;
    return out;
  }
  return rgba(stops.back());
}

// Offset of at most half an 8-bit step either way, hashed from the coordinates alone, so the
// pattern does not depend on tiling or thread order. Unsigned arithmetic lets negative coordinates
// wrap predictably.
float dither_offset(std::int32_t x, std::int32_t y) {
  std::uint32_t h =
      (static_cast<std::uint32_t>(y) * 0x85EBCA77u) ^ (static_cast<std::uint32_t>(x) * 0x9E3779B1u);
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  return (static_cast<float>(h % 65536) / 65535.0f - 0.5f) / 255.0f;
}

// Source-over with a blend mode on unpremultiplied colours. The sum weighs source alone, backdrop
// alone and their overlap, where the blended colour applies, and dividing by ar undoes the alpha
// weighting. Over an empty backdrop the result is the source colour itself.
Rgba composite(const GradientFill &g, const Rgba &backdrop, Rgba src, float v) {
  const float as = src[3] * v;
  if (as <= 0)
    return backdrop;
  const float ab = backdrop[3];
  const color::RgbF cb{backdrop[0], backdrop[1], backdrop[2]}, cs{src[0], src[1], src[2]};
  const color::RgbF mixed = color::blend_nonseparable(g.blend, cb, cs, 1.0f);
  const float ar = as + (1 - as) * ab;
  if (ar <= 0)
    return {0, 0, 0, 0};
  Rgba out;
  for (std::size_t c = 0; c < 3; ++c)
    out[c] = ((1 - ab) * as * cs[c] + (1 - as) * ab * cb[c] + as * ab * mixed[c]) / ar;
  out[3] = ar;
  return out;
}

float coverage(const raster::Surface *mask, std::int32_t x, std::int32_t y, float opacity) {
  if (!mask)
    return opacity;
  float s = 0;
  raster::read_pixel_f32(*mask, x, y, {&s, 1});
  return s * opacity;
}

// Reads the surface but never writes it, which lets pieces run side by side. Returns nullopt if no
// pixel has coverage, so such a tile is neither read nor written.
std::optional<FilterPiece> fill_piece(const raster::Surface &surface, const geom::IntRect &piece,
                                      const GradientFill &g, const raster::Surface *mask) {
  const color::PixelFormat &fmt = surface.format;
  const std::size_t c = fmt.samples_per_pixel();
  std::vector<float> buffer;
  float values[8];
  for (std::int32_t y = piece.y0; y < piece.y1; ++y)
    for (std::int32_t x = piece.x0; x < piece.x1; ++x) {
      const float v = coverage(mask, x, y, g.opacity);
      if (!(v > 0))
        continue;
      // Loaded at the first covered pixel. Pixels skipped later keep the values read here, which
      // matters because the whole piece is written back.
      if (buffer.empty())
        raster::read_rect_f32_reuse(surface, piece, buffer);
      float *px = buffer.data() + (static_cast<std::size_t>(y - piece.y0) *
                                       static_cast<std::size_t>(piece.width()) +
                                   static_cast<std::size_t>(x - piece.x0)) *
                                      c;
      const Rgba backdrop = raster::pixel_to_display_rgba(fmt, {px, c});
      Rgba src = ramp(g.stops, parameter(g, x, y));
      if (g.dither) {
        const float n = dither_offset(x, y);
        for (std::size_t k = 0; k < 3; ++k)
          src[k] = std::clamp(src[k] + n, 0.0f, 1.0f);
      }
      Rgba result = composite(g, backdrop, src, v);
      // Restores the backdrop's alpha after blending, so the colour changes but the transparency
      // does not.
      if (g.keep_alpha)
        result[3] = backdrop[3];
      const std::size_t n = color::rgb_to_pixel_values_into(fmt, result, values);
      // Samples beyond those the conversion produces keep what was read from the surface.
      std::copy(values, values + std::min(n, c), px);
    }
  if (buffer.empty())
    return std::nullopt;
  return FilterPiece{piece, std::move(buffer)};
}

} // namespace

// Each worker fills its own result slots, and the surface is written after all have finished, so
// no piece reads pixels that another has already changed.
void gradient_fill_region(raster::Surface &surface, const geom::IntRect &rect,
                          const GradientFill &fill, const raster::Surface *mask) {
  if (rect.empty())
    return;
  std::vector<geom::IntRect> pieces;
  const raster::TileRange range = raster::tile_range(rect);
  for (std::int32_t ty = range.ty0; ty <= range.ty1; ++ty)
    for (std::int32_t tx = range.tx0; tx <= range.tx1; ++tx)
      if (const geom::IntRect p = raster::intersect(raster::tile_rect(tx, ty), rect); !p.empty())
        pieces.push_back(p);
  std::vector<std::optional<FilterPiece>> results(pieces.size());
  // Every piece is wanted: no cancel check.
  (void)base::parallel_bands(
      0, static_cast<std::int64_t>(pieces.size()), 1, [&](std::int64_t b, std::int64_t e) {
        for (std::int64_t i = b; i < e; ++i)
          results[static_cast<std::size_t>(i)] =
              fill_piece(surface, pieces[static_cast<std::size_t>(i)], fill, mask);
      });
  for (const std::optional<FilterPiece> &r : results)
    if (r)
      raster::write_rect_f32(surface, r->rect, r->samples);
}

} // namespace algo
