/*
 * Recolours the pixels under a run of dabs where they are close enough to a reference colour. Each
 * dab is stamped to a mask, matched against the snapshot, optionally cut down to the region
 * connected to its centre, and applied to the working surface. The target is then rebuilt from
 * snapshot and working, so opacity limits the whole stroke instead of piling up dab by dab. One
 * state, made from the target before the first dab, must serve the whole stroke.
 */
#include "paint/color_replacement.hpp"

#include "paint/dab_stamp.hpp"
#include "paint/stroke_composite.hpp"

#include "color/blend.hpp"
#include "raster/pixel_conversion.hpp"
#include "raster/region.hpp"
#include "raster/tile.hpp"

#include <algorithm>
#include <cmath>

namespace paint {
namespace {

// Offset of the fill's visited mark: 0.25 becomes -1 - 0.25 = -1.25, and the same subtraction
// turns it back into 0.25.
constexpr float kMarked = -1.0f;

std::int32_t floor_i32(double v) {
  // A NaN would pass through the clamp, and converting it to an integer is undefined; the clamp
  // does the same duty for values out of range.
  if (std::isnan(v))
    return 0;
  return static_cast<std::int32_t>(std::clamp(std::floor(v), double{INT32_MIN}, double{INT32_MAX}));
}

std::array<float, 3> display_rgb_at(const raster::Surface &surface, std::int32_t x,
                                    std::int32_t y) {
  // Room for five samples, so a surface format may not have more than that per pixel.
  std::array<float, 5> values{};
  raster::read_pixel_f32(surface, x, y, values);
  const color::Rgba rgba = raster::pixel_to_display_rgba(
      surface.format, std::span(values.data(), surface.format.samples_per_pixel()));
  return {rgba[0], rgba[1], rgba[2]};
}

std::array<float, 3> reference_for(const ColorReplacementOptions &options,
                                   ColorReplacementState &state, std::int32_t cx, std::int32_t cy) {
  // Colours are read from the snapshot, so recolouring by earlier dabs cannot shift the reference.
  // With Once, the first dab that gets here fixes the colour for as long as the state lives.
  switch (options.sampling) {
  case ReplaceSampling::BackgroundSwatch:
    return {options.background[0], options.background[1], options.background[2]};
  case ReplaceSampling::Once:
    if (!state.once_reference)
      state.once_reference = display_rgb_at(state.snapshot, cx, cy);
    return *state.once_reference;
  case ReplaceSampling::Continuous:
    break;
  }
  return display_rgb_at(state.snapshot, cx, cy);
}

// The tolerance value of every pixel of the area the dab covers, from the snapshot.
void tolerance_mask(const ColorReplacementOptions &options, ColorReplacementState &state,
                    const geom::IntRect &area, const std::array<float, 3> &ref) {
  const color::PixelFormat &format = state.snapshot.format;
  const std::size_t n = format.samples_per_pixel();
  raster::read_rect_f32_reuse(state.snapshot, area, state.base);
  const float tol = options.tolerance;
  // The ramp needs a tolerance above 0, since it is a divisor; at tolerance 0 only exact matches
  // pass.
  const bool soft = options.limits != ReplaceLimits::FindEdges && options.anti_alias && tol > 0;
  const float ramp = 0.25f * tol;
  state.tolerance.assign(state.mask.size(), 0.0f);
  for (std::size_t i = 0; i < state.mask.size(); ++i) {
    // Pixels outside the dab stay at 0, which also stops the later fill from spreading past the
    // dab's shape.
    if (!(state.mask[i] > 0))
      continue;
    const color::Rgba px = raster::pixel_to_display_rgba(format, std::span(&state.base[i * n], n));
    if (!(px[3] > 0))
      continue;
    // The distance is the largest difference of the three display channels, not their sum.
    float d = 0;
    for (std::size_t k = 0; k < 3; ++k) {
      const float diff = std::abs(px[k] - ref[k]);
      if (diff > d)
        d = diff;
    }
    // Full strength up to three quarters of the tolerance, then a fall to 0 at the tolerance: with
    // 0.2 and a distance of 0.175, (0.2 - 0.175) / 0.05 = 0.5.
    if (soft && d <= tol)
      state.tolerance[i] = std::clamp((tol - d) / ramp, 0.0f, 1.0f);
    else
      state.tolerance[i] = d <= tol ? 1.0f : 0.0f;
  }
}

void replace_in_working(const ColorReplacementOptions &options, ColorReplacementState &state,
                        const geom::IntRect &area) {
  const color::PixelFormat &format = state.working.format;
  const std::size_t n = format.samples_per_pixel();
  raster::read_rect_f32_reuse(state.working, area, state.pixels);
  // Relies on the replacement modes having the same order as the blend modes that start at value
  // 24; reordering either enum changes the result.
  const auto mode = static_cast<color::BlendMode>(24 + static_cast<int>(options.mode));
  for (std::size_t i = 0; i < state.mask.size(); ++i) {
    const float a = state.mask[i] * state.tolerance[i];
    if (!(a > 0))
      continue;
    float *px = &state.pixels[i * n];
    // The colour comes from the working surface, not the snapshot, so overlapping soft dabs carry
    // a pixel further toward its replacement.
    color::Rgba rgba = raster::pixel_to_display_rgba(format, std::span(px, n));
    const color::RgbF b =
        color::blend_nonseparable(mode, {rgba[0], rgba[1], rgba[2]}, options.color, 1.0f);
    for (std::size_t k = 0; k < 3; ++k)
      rgba[k] += (b[k] - rgba[k]) * a;
    std::array<float, 5> values{};
    dab_color_values(format, rgba, values.data());
    const std::size_t colours = format.color_channels();
    std::copy_n(values.data(), colours, px); // alpha stays as it is
  }
  raster::write_rect_f32(state.working, area, state.pixels);
}

// target = base + (working − base) × min(1, opacity × selection) over the area.
void blend_into_target(raster::Surface &target, ColorReplacementState &state,
                       const geom::IntRect &area, float opacity, const raster::Surface *selection) {
  const std::size_t n = target.format.samples_per_pixel();
  raster::read_rect_f32_reuse(state.snapshot, area, state.base);
  raster::read_rect_f32_reuse(state.working, area, state.pixels);
  std::size_t mask_n = 0;
  if (selection) {
    raster::read_rect_f32_reuse(*selection, area, state.selection);
    mask_n = selection->format.samples_per_pixel();
  }
  // The divisor is kept at 1 or more so that a format without samples cannot divide by zero.
  const std::size_t count = state.base.size() / std::max<std::size_t>(n, 1);
  for (std::size_t i = 0; i < count; ++i) {
    // Only the first sample of a selection pixel counts as its strength.
    const float m = selection ? state.selection[i * mask_n] : 1.0f;
    const float a = std::min(1.0f, opacity * m);
    for (std::size_t k = 0; k < n; ++k) {
      // The result overwrites the scratch copy, not the snapshot. With base 0.2, working 0.8 and
      // opacity 0.5 the target gets 0.5, and gets 0.5 again if another dab leaves the working
      // value alone.
      float &b = state.base[i * n + k];
      b += (state.pixels[i * n + k] - b) * a;
    }
  }
  raster::write_rect_f32(target, area, state.base);
}

} // namespace

// Both copies start equal, so a pixel that no dab has recoloured blends to its own old value.
ColorReplacementState color_replacement_state(const raster::Surface &target) {
  ColorReplacementState state;
  state.snapshot = target;
  state.working = target;
  return state;
}

// Keeps the values connected to the seed through left, right, upper and lower neighbours and
// zeroes the rest. The seed must lie inside the grid, because it is read before any bounds test.
void contiguous_fill(std::span<float> values, std::int32_t width, std::int32_t height,
                     std::int32_t seed_x, std::int32_t seed_y, std::vector<std::int32_t> &stack) {
  const auto at = [&](std::int32_t x, std::int32_t y) -> float & {
    return values[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)];
  };
  if (!(at(seed_x, seed_y) > 0)) {
    std::fill(values.begin(), values.end(), 0.0f);
    return;
  }
  // Marked pixels keep their value negated-and-offset so the component can be told apart.
  stack.clear();
  const auto push = [&](std::int32_t x, std::int32_t y) {
    if (x < 0 || y < 0 || x >= width || y >= height || !(at(x, y) > 0))
      return;
    // Marking before pushing makes the value negative, so the test above rejects it next time and
    // a pixel enters the stack at most once.
    at(x, y) = kMarked - at(x, y);
    stack.push_back(y * width + x);
  };
  push(seed_x, seed_y);
  while (!stack.empty()) {
    const std::int32_t i = stack.back();
    stack.pop_back();
    const std::int32_t x = i % width;
    const std::int32_t y = i / width;
    push(x - 1, y);
    push(x + 1, y);
    push(x, y - 1);
    push(x, y + 1);
  }
  for (float &v : values)
    v = v < 0 ? kMarked - v : 0.0f;
}

geom::IntRect replace_colors_under_dabs(raster::Surface &target, std::span<const Dab> dabs,
                                        const DabParams &params,
                                        const ColorReplacementOptions &options,
                                        ColorReplacementState &state,
                                        const raster::Surface *selection) {
  geom::IntRect written;
  const float opacity = std::clamp(params.settings.opacity, 0.0f, 1.0f);
  for (const Dab &dab : dabs) {
    const geom::IntRect area = dab_bounds(params, dab);
    if (area.empty())
      continue;
    stamp_dab(params, dab, area, state.mask);
    const std::int32_t cx = floor_i32(dab.x);
    const std::int32_t cy = floor_i32(dab.y);
    tolerance_mask(options, state, area, reference_for(options, state, cx, cy));
    // The centre pixel can lie outside the area, so the seed is clamped into it and then made
    // relative to its corner; the area is known to be non-empty here.
    if (options.limits != ReplaceLimits::Discontiguous)
      contiguous_fill(state.tolerance, area.x1 - area.x0, area.y1 - area.y0,
                      std::clamp(cx, area.x0, area.x1 - 1) - area.x0,
                      std::clamp(cy, area.y0, area.y1 - 1) - area.y0, state.fill_stack);
    // Working must be updated first, as the blend reads it back.
    replace_in_working(options, state, area);
    blend_into_target(target, state, area, opacity, selection);
    written = geom::int_rect_union(written, area);
  }
  return written;
}

} // namespace paint
