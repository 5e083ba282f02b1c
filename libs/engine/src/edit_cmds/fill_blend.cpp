#include "edit_cmds/fill_blend.hpp"

#include "layer_cmds/fill_region.hpp"

#include "base/contract.hpp"
#include "base/parallel.hpp"
#include "color/blend.hpp"
#include "color/mode_conversion.hpp"
#include "color/profile_context.hpp"
#include "pixel/sample_encoding.hpp"
#include "raster/pixel_conversion.hpp"
#include "raster/region.hpp"
#include "raster/surface.hpp"
#include "raster/tile.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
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

// Pixels of at most this many samples (CMYK with alpha has five).
constexpr std::size_t kMaxSamples = 8;

// What every tile of one blend reads; the workers only read it.
struct BlendJob {
  const raster::Surface &target;
  geom::IntRect rect;
  const FillSource &source;
  const raster::Surface *mask;
  BlendParams params;
  std::size_t mask_samples = 0;
  float mask_default = 0; // the coverage where the mask stores no tile
  // The solid colour in the target's samples (alpha 1 appended), when it is opaque.
  std::optional<std::vector<float>> solid_values{};
  std::vector<std::uint8_t> solid_bytes{}; // the same encoded, when there are solid values
  // Shared by every cell that the fill paints wholly with an opaque colour.
  raster::TilePtr uniform{};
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

// The stored bytes a tile task reads: the target's tile, or its default pixel for every pixel.
struct TileBytes {
  const std::uint8_t *bytes = nullptr;
  std::size_t stride = 0; // 0: one pixel stands for all
  const std::uint8_t *at(std::int32_t x, std::int32_t y) const noexcept {
    return bytes + raster::pixel_index_in_tile(x, y) * stride;
  }
};

TileBytes stored_bytes(const raster::Surface &surface, const raster::TileKey &key) {
  if (const raster::Tile *tile = raster::find_tile(surface, key))
    return {tile->bytes().data(), surface.format.bytes_per_pixel()};
  return {surface.default_pixel.data(), 0};
}

EngineError tile_memory_error(std::uint64_t bytes) {
  return EngineError::message(fmt::format(
      "not enough memory while blending a pixel tile ({}); the document was not changed",
      raster::SurfaceAllocError::out_of_memory(bytes).display()));
}

// The private tile that takes the changed pixels: a byte copy of the stored tile, or a tile of
// the default pixel where none is stored.
EngineResult<std::shared_ptr<raster::Tile>> writable_copy(const raster::Surface &surface,
                                                          const raster::TileKey &key) {
  const std::uint64_t size = std::uint64_t{raster::kTilePixels} * surface.format.bytes_per_pixel();
  if (const raster::Tile *tile = raster::find_tile(surface, key)) {
    auto copy = raster::Tile::try_allocate(tile->size());
    if (!copy)
      return std::unexpected(tile_memory_error(size));
    std::memcpy(copy->bytes().data(), tile->bytes().data(), tile->size());
    return copy;
  }
  auto filled = raster::new_tile_buffer(surface.format, surface.default_pixel);
  if (!filled)
    return std::unexpected(tile_memory_error(size));
  return std::move(*filled);
}

// What one tile task works with beside the job: the coverage of the tile's part inside the
// rectangle, as floats (one pixel after another, `mask_samples` each).
struct TileScratch {
  std::vector<float> coverage;
};

// The stored bytes of one pixel after the blend. A fully covered pixel of an opaque Normal
// colour takes the precomputed bytes without its own bytes being read (but its alpha under
// preserve transparency).
void encode_blended(const BlendJob &job, const std::uint8_t *before, float a, std::int32_t x,
                    std::int32_t y, std::uint8_t *out) {
  const color::PixelFormat &format = job.target.format;
  if (!job.solid_bytes.empty() && job.params.mode == BlendMode::Normal && a >= 1) {
    std::memcpy(out, job.solid_bytes.data(), job.solid_bytes.size());
    if (job.params.preserve_transparency && format.alpha) {
      const std::size_t colour_bytes = format.color_channels() * format.bytes_per_sample();
      std::memcpy(out + colour_bytes, before + colour_bytes, format.bytes_per_sample());
    }
    return;
  }
  const std::size_t samples = format.samples_per_pixel();
  std::array<float, kMaxSamples> values{};
  for (std::size_t s = 0; s < samples; ++s)
    values[s] = color::load_sample(before, format.sample, s);
  blend_pixel(job, std::span(values.data(), samples), a, x, y);
  for (std::size_t s = 0; s < samples; ++s)
    color::store_sample(out, format.sample, s, values[s]);
}

// Blends the pixels of `inner` one by one; the tile is copied at the first pixel whose stored
// bytes change, so a tile nothing changes in keeps its shared storage. Null: unchanged.
EngineResult<raster::TilePtr> blend_pixels_of_tile(const BlendJob &job, const raster::TileKey &key,
                                                   const geom::IntRect &inner,
                                                   const TileScratch &scratch) {
  const color::PixelFormat &format = job.target.format;
  const std::size_t pixel_bytes = format.bytes_per_pixel();
  const TileBytes stored = stored_bytes(job.target, key);
  std::shared_ptr<raster::Tile> copy;
  std::array<std::uint8_t, kMaxSamples * 4> encoded{};
  const auto width = static_cast<std::size_t>(inner.width());
  for (std::int32_t y = inner.y0; y < inner.y1; ++y)
    for (std::int32_t x = inner.x0; x < inner.x1; ++x) {
      const std::size_t i =
          static_cast<std::size_t>(y - inner.y0) * width + static_cast<std::size_t>(x - inner.x0);
      const float coverage = job.mask ? scratch.coverage[i * job.mask_samples] : 1.0f;
      const float a = coverage * job.params.opacity;
      if (a <= 0)
        continue;
      const std::uint8_t *before = stored.at(x, y);
      encode_blended(job, before, a, x, y, encoded.data());
      if (std::memcmp(before, encoded.data(), pixel_bytes) == 0)
        continue;
      if (!copy) {
        auto made = writable_copy(job.target, key);
        if (!made)
          return std::unexpected(made.error());
        copy = std::move(*made);
      }
      std::memcpy(copy->bytes().data() + raster::pixel_index_in_tile(x, y) * pixel_bytes,
                  encoded.data(), pixel_bytes);
    }
  return raster::TilePtr(std::move(copy));
}

bool any_covered(const BlendJob &job, std::span<const float> coverage) {
  for (std::size_t i = 0; i < coverage.size(); i += job.mask_samples)
    if (coverage[i] > 0)
      return true;
  return false;
}

bool all_covered(const BlendJob &job, std::span<const float> coverage) {
  for (std::size_t i = 0; i < coverage.size(); i += job.mask_samples)
    if (!(coverage[i] >= 1))
      return false;
  return true;
}

// The new tile of one grid cell: the shared uniform tile where the whole tile is painted
// opaque, null where no pixel changes, else a rewritten copy.
EngineResult<raster::TilePtr> blend_tile(const BlendJob &job, const raster::TileKey &key,
                                         TileScratch &scratch) {
  const geom::IntRect whole = raster::tile_rect(key.tx, key.ty);
  const geom::IntRect inner = raster::intersect(whole, job.rect);
  if (inner.empty())
    return nullptr;
  if (job.mask) {
    // A mask tile that is not stored holds the default everywhere, known without reading it.
    if (!raster::find_tile(*job.mask, key) && !(job.mask_default > 0))
      return nullptr;
    const std::size_t pixels =
        static_cast<std::size_t>(inner.width()) * static_cast<std::size_t>(inner.height());
    scratch.coverage.resize(pixels * job.mask_samples);
    raster::read_rect_f32_into(*job.mask, inner, scratch.coverage);
    if (!any_covered(job, scratch.coverage))
      return nullptr;
  }
  if (job.uniform && inner == whole && (!job.mask || all_covered(job, scratch.coverage)))
    return job.uniform;
  return blend_pixels_of_tile(job, key, inner, scratch);
}

// True when some whole tile of the grid lies inside the rectangle.
bool holds_whole_tile(const geom::IntRect &rect) {
  const auto first_edge = [](std::int32_t v) {
    return (std::int64_t{v} + raster::tile_size - 1) / raster::tile_size * raster::tile_size;
  };
  return first_edge(rect.x0) + raster::tile_size <= rect.x1 &&
         first_edge(rect.y0) + raster::tile_size <= rect.y1;
}

// The one tile every wholly painted cell shares, when the fill is an opaque Normal colour at
// full strength that sets whole pixels (not only their colour).
EngineResult<raster::TilePtr> uniform_tile(const BlendJob &job) {
  const color::PixelFormat &format = job.target.format;
  const bool keeps_alpha = job.params.preserve_transparency && format.alpha;
  if (!job.solid_values || job.params.mode != BlendMode::Normal || job.params.opacity < 1 ||
      keeps_alpha || !holds_whole_tile(job.rect))
    return nullptr;
  auto tile = raster::new_tile_buffer(format, job.solid_bytes);
  if (!tile)
    return std::unexpected(
        tile_memory_error(std::uint64_t{raster::kTilePixels} * format.bytes_per_pixel()));
  return raster::TilePtr(std::move(*tile));
}

std::optional<std::vector<float>> opaque_solid_values(const color::PixelFormat &format,
                                                      const FillSource &source) {
  const auto *solid = std::get_if<SolidSource>(&source);
  if (!solid || solid->rgba[3] < 1)
    return std::nullopt;
  return color::rgb_to_pixel_values(format, {solid->rgba[0], solid->rgba[1], solid->rgba[2], 1});
}

EngineResult<std::vector<raster::TileKey>> tiles_of(const geom::IntRect &rect) {
  const raster::TileRange range = raster::tile_range(rect);
  auto keys = reserve_fill_tiles(range.count(), "blending pixels");
  if (!keys)
    return keys;
  for (std::int32_t ty = range.ty0; ty <= range.ty1; ++ty)
    for (std::int32_t tx = range.tx0; tx <= range.tx1; ++tx)
      keys->push_back({tx, ty});
  return keys;
}

// Every tile's result, computed side by side on the pool; the first failure stops the others.
EngineResult<std::vector<raster::TilePtr>> blend_tiles(const BlendJob &job,
                                                       std::span<const raster::TileKey> keys) {
  std::vector<raster::TilePtr> results(keys.size());
  std::atomic<bool> stop{false};
  std::optional<EngineError> failed;
  std::mutex failure;
  const auto grain = static_cast<std::int64_t>(
      std::max<std::size_t>(1, keys.size() / (base::pool_concurrency() * 4)));
  (void)base::parallel_bands(
      0, static_cast<std::int64_t>(keys.size()), grain, [&](std::int64_t begin, std::int64_t end) {
        const color::ThreadCmykScope colour(job.cmyk);
        TileScratch scratch;
        for (auto i = static_cast<std::size_t>(begin); i < static_cast<std::size_t>(end); ++i) {
          if (stop.load(std::memory_order_relaxed))
            return;
          auto tile = blend_tile(job, keys[i], scratch);
          if (!tile) {
            stop = true;
            const std::lock_guard lock(failure);
            if (!failed)
              failed = std::move(tile.error());
            return;
          }
          results[i] = std::move(*tile);
        }
      });
  if (failed)
    return std::unexpected(std::move(*failed));
  return results;
}

} // namespace

EngineResult<void> blend_pixels_into_target(raster::Surface &target, const geom::IntRect &rect,
                                            const FillSource &source, const raster::Surface *mask,
                                            const BlendParams &params) {
  if (rect.empty() || params.opacity <= 0)
    return {};
  base::expects(target.format.samples_per_pixel() <= kMaxSamples,
                "blend_pixels_into_target: more samples per pixel than a pixel buffer holds");
  BlendJob job{.target = target, .rect = rect, .source = source, .mask = mask, .params = params};
  job.solid_values = opaque_solid_values(target.format, source);
  if (job.solid_values) {
    job.solid_bytes.resize(target.format.bytes_per_pixel());
    color::encode_samples(target.format, *job.solid_values, job.solid_bytes);
  }
  if (mask) {
    job.mask_samples = mask->format.samples_per_pixel();
    job.mask_default = raster::default_pixel_f32(*mask).front();
  }
  auto uniform = uniform_tile(job);
  if (!uniform)
    return std::unexpected(uniform.error());
  job.uniform = std::move(*uniform);
  const auto keys = tiles_of(rect);
  if (!keys)
    return std::unexpected(keys.error());
  auto results = blend_tiles(job, *keys);
  if (!results)
    return std::unexpected(results.error());
  for (std::size_t i = 0; i < keys->size(); ++i)
    if ((*results)[i])
      target.tiles.insert_or_assign((*keys)[i], std::move((*results)[i]));
  return {};
}

} // namespace engine::edit_cmds
