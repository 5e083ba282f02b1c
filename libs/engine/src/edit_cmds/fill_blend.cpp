#include "edit_cmds/fill_blend.hpp"

#include "color/blend.hpp"
#include "color/mode_conversion.hpp"
#include "color/profile_context.hpp"
#include "raster/pixel_conversion.hpp"
#include "raster/region.hpp"
#include "raster/surface.hpp"
#include "raster/tile.hpp"
#include "raster/tile_update.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

namespace engine::edit_cmds {
namespace {

using color::BlendMode;

// Dissolve's fixed per-position choice: a value in 0..1 from the pixel's coordinates.
float dissolve_threshold(std::int32_t x, std::int32_t y) {
  std::uint32_t h =
      (static_cast<std::uint32_t>(x) * 0x9E3779B1u) ^ (static_cast<std::uint32_t>(y) * 0x85EBCA77u);
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  return static_cast<float>((h ^ (h >> 12)) % 65536u) / 65535.0f;
}

// What every tile of one blend reads.
struct BlendJob {
  const raster::Surface &target;
  const FillSource &source;
  const raster::Surface *mask;
  BlendParams params;
  std::size_t mask_samples = 0;
  // The solid colour in the target's samples (alpha 1 appended), when it is opaque.
  std::optional<std::vector<float>> solid_values;
  // The caller's CMYK context, put in force on whichever pool thread blends a tile.
  color::ProfileContextPtr cmyk = color::thread_cmyk_transform();
};

std::array<float, 4> source_at(const FillSource &source, std::int32_t x, std::int32_t y) {
  if (const auto *solid = std::get_if<SolidSource>(&source))
    return solid->rgba;
  const auto &pixels = std::get<PixelSource>(source);
  const geom::IntRect &r = pixels.rect;
  if (x < r.x0 || y < r.y0 || x >= r.x1 || y >= r.y1)
    return {0, 0, 0, 0};
  const std::size_t at = (static_cast<std::size_t>(y - r.y0) * static_cast<std::size_t>(r.width()) +
                          static_cast<std::size_t>(x - r.x0)) *
                         4;
  if (at + 4 > pixels.data.size())
    return {0, 0, 0, 0};
  return {pixels.data[at], pixels.data[at + 1], pixels.data[at + 2], pixels.data[at + 3]};
}

// The composite of source S over backdrop D at strength `a` (coverage x opacity).
color::Rgba composite(const BlendJob &job, const color::Rgba &d, std::array<float, 4> s, float a,
                      std::int32_t x, std::int32_t y) {
  const BlendMode mode = job.params.mode;
  bool dissolved = false;
  if (mode == BlendMode::Dissolve) {
    if (!(dissolve_threshold(x, y) < a * s[3]))
      return d;
    dissolved = true;
  }
  const float e = dissolved ? 1.0f : s[3] * a;
  const float da = d[3];
  color::Rgba out{0, 0, 0, 0};
  if (job.params.replace && (mode == BlendMode::Normal || mode == BlendMode::Dissolve)) {
    const float k = dissolved ? 1.0f : a;
    out[3] = e + (1 - k) * da;
    if (out[3] <= 0)
      return {0, 0, 0, 0};
    for (int c = 0; c < 3; ++c)
      out[c] = dissolved ? s[c] : (k * s[3] * s[c] + (1 - k) * da * d[c]) / out[3];
    return out;
  }
  if (e <= 0)
    return d;
  const BlendMode formula = dissolved ? BlendMode::Normal : mode;
  const color::RgbF b = color::blend_nonseparable(formula, {d[0], d[1], d[2]}, {s[0], s[1], s[2]},
                                                  color::kDisplayLimit);
  out[3] = e + (1 - e) * da;
  if (out[3] <= 0)
    return {0, 0, 0, 0};
  for (int c = 0; c < 3; ++c)
    out[c] = (e * da * b[c] + e * (1 - da) * s[c] + (1 - e) * da * d[c]) / out[3];
  return out;
}

void blend_pixel(const BlendJob &job, std::span<float> pixel, float a, std::int32_t x,
                 std::int32_t y) {
  const color::PixelFormat &format = job.target.format;
  const bool keep_alpha = job.params.preserve_transparency && format.alpha;
  if (job.solid_values && job.params.mode == BlendMode::Normal && a >= 1) {
    const std::size_t count = keep_alpha ? format.color_channels() : pixel.size();
    std::copy_n(job.solid_values->begin(), count, pixel.begin());
    return;
  }
  const color::Rgba d = raster::pixel_to_display_rgba(format, pixel);
  color::Rgba out = composite(job, d, source_at(job.source, x, y), a, x, y);
  if (keep_alpha)
    out[3] = d[3];
  color::rgb_to_pixel_values_into(format, out, pixel.data());
}

void blend_tile(const BlendJob &job, const raster::TileUpdate &update) {
  const color::ThreadCmykScope colour(job.cmyk);
  const geom::IntRect &inner = update.inner;
  if (job.mask)
    raster::read_rect_f32_into(*job.mask, inner, update.scratch);
  const std::size_t samples = job.target.format.samples_per_pixel();
  const auto width = static_cast<std::size_t>(inner.width());
  const std::size_t pixels = width * static_cast<std::size_t>(inner.height());
  for (std::size_t i = 0; i < pixels; ++i) {
    const float coverage = job.mask ? update.scratch[i * job.mask_samples] : 1.0f;
    const float a = coverage * job.params.opacity;
    if (a <= 0)
      continue;
    const auto x = inner.x0 + static_cast<std::int32_t>(i % width);
    const auto y = inner.y0 + static_cast<std::int32_t>(i / width);
    blend_pixel(job, update.values.subspan(i * samples, samples), a, x, y);
  }
}

std::optional<std::vector<float>> opaque_solid_values(const color::PixelFormat &format,
                                                      const FillSource &source) {
  const auto *solid = std::get_if<SolidSource>(&source);
  if (!solid || solid->rgba[3] < 1)
    return std::nullopt;
  return color::rgb_to_pixel_values(format, {solid->rgba[0], solid->rgba[1], solid->rgba[2], 1});
}

// The parts of `rect` where the mask may cover a pixel: runs of tiles one tile row high. A tile
// the mask does not store holds its zero default, so the target's tile there keeps its shared
// data instead of being copied for nothing.
std::vector<geom::IntRect> covered_runs(const raster::Surface *mask, const geom::IntRect &rect) {
  const bool default_covers =
      mask && std::any_of(mask->default_pixel.begin(), mask->default_pixel.end(),
                          [](std::uint8_t byte) { return byte != 0; });
  if (!mask || default_covers)
    return {rect};
  std::vector<geom::IntRect> runs;
  const raster::TileKey first = raster::tile_key_of(rect.x0, rect.y0);
  const raster::TileKey last = raster::tile_key_of(rect.x1 - 1, rect.y1 - 1);
  for (std::int32_t ty = first.ty; ty <= last.ty; ++ty)
    for (std::int32_t tx = first.tx; tx <= last.tx;) {
      if (!raster::find_tile(*mask, {tx, ty})) {
        ++tx;
        continue;
      }
      const std::int32_t start = tx;
      while (tx <= last.tx && raster::find_tile(*mask, {tx, ty}))
        ++tx;
      runs.push_back({std::max(rect.x0, start * raster::tile_size),
                      std::max(rect.y0, ty * raster::tile_size),
                      std::min(rect.x1, tx * raster::tile_size),
                      std::min(rect.y1, (ty + 1) * raster::tile_size)});
    }
  return runs;
}

} // namespace

EngineResult<void> blend_pixels_into_target(raster::Surface &target, const geom::IntRect &rect,
                                            const FillSource &source, const raster::Surface *mask,
                                            const BlendParams &params) {
  if (rect.empty() || params.opacity <= 0)
    return {};
  BlendJob job{target, source, mask, params, 0, opaque_solid_values(target.format, source)};
  if (mask)
    job.mask_samples = mask->format.samples_per_pixel();
  for (const geom::IntRect &run : covered_runs(mask, rect)) {
    const auto done = raster::update_tiles_parallel(
        target, run, [&job](const raster::TileUpdate &update) { blend_tile(job, update); },
        {.decode = true, .prune = false, .scratch_per_pixel = job.mask_samples});
    if (!done)
      return std::unexpected(EngineError::message(fmt::format(
          "not enough memory while blending a pixel tile ({}); the document was not changed",
          done.error().display())));
  }
  return {};
}

} // namespace engine::edit_cmds
