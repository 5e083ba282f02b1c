/*
 * Composites accumulated stroke coverage over a base surface and writes the result to a target.
 * The chosen tiles each get a private slice of one work buffer; bands of tiles read the base and
 * blend in parallel, and the slices are then written out one after another. Each covered pixel
 * goes through paint_pixel, which picks erasing, normal or blend-mode maths. Because blending
 * starts from base and not from target, a stroke can be composited again as its coverage grows
 * without building up on itself.
 */
#include "paint/stroke_composite.hpp"

#include "paint/splitmix.hpp"

#include "base/parallel.hpp"
#include "color/blend.hpp"
#include "color/mode_conversion.hpp"
#include "raster/pixel_conversion.hpp"
#include "raster/region.hpp"

#include <algorithm>
#include <array>
#include <span>

namespace paint {
namespace {

constexpr std::uint64_t kDitherSeed = 0xACFD85B086D04E1EULL;
constexpr std::uint64_t kDissolveFactor = 0xA24BAED4963EE407ULL;
constexpr std::int64_t kTilesPerBand = 4;

// Hashes position and seed, so the value does not depend on tile order or thread, and compositing
// a tile again repeats the same pattern. The casts through uint32 stop a negative y from
// sign-extending over the bits of x.
float pixel_random(std::int32_t x, std::int32_t y, std::uint64_t s) {
  const std::uint64_t k = (std::uint64_t{static_cast<std::uint32_t>(x)} << 32) |
                          std::uint64_t{static_cast<std::uint32_t>(y)};
  return unit_of(splitmix_mix((k ^ s) + kGoldenGamma));
}

// Settings fixed for one composite call and shared read-only by the bands. It holds a reference to
// the renderer, so it must not outlive it.
struct PaintJob {
  const StrokeRenderer &renderer;
  color::PixelFormat format;
  std::size_t channels = 0; // samples per pixel
  std::size_t colors = 0;   // colour channels
  std::array<float, 5> paint{};
  float opacity = 1;
  bool preserve = false;
  bool dither = false;
  std::uint64_t dissolve_seed = 0;
  std::size_t mask_channels = 0;
};

// Blends in display RGBA and converts the result back to the pixel format. The paint's own alpha,
// where the format has one, scales the coverage a into the weight w.
void blend_pixel(const PaintJob &job, const float *paint, float *px, float a) {
  const std::size_t n = job.channels;
  const color::Rgba under = raster::pixel_to_display_rgba(job.format, std::span(px, n));
  const color::Rgba over = raster::pixel_to_display_rgba(job.format, std::span(paint, n));
  const float w = a * (job.format.alpha ? paint[job.colors] : 1.0f);
  const float x = under[3];
  color::Rgba out = under;
  if (w > 0) {
    const color::RgbF b =
        color::blend_nonseparable(job.renderer.params.settings.mode, {under[0], under[1], under[2]},
                                  {over[0], over[1], over[2]}, 1.0f);
    const float ao = w + x * (1 - w);
    if (ao <= 0) {
      out = {0, 0, 0, 0};
    } else {
      // Adds three shares: backdrop alone, paint alone, and their overlap, where the blended
      // colour b applies. Dividing by ao makes the colour straight again. With x = 1 and w = 0.5
      // this is half under and half b.
      for (std::size_t k = 0; k < 3; ++k)
        out[k] = (x * (1 - w) * under[k] + w * (1 - x) * over[k] + w * x * b[k]) / ao;
      out[3] = ao;
    }
    if (job.preserve)
      out[3] = x;
  }
  std::array<float, 5> values{};
  dab_color_values(job.format, out, values.data());
  std::copy_n(values.data(), n, px);
}

// Source-over directly in the format's own channels, without the trip through display RGBA that
// blend_pixel makes.
void normal_pixel(const PaintJob &job, const float *paint, float *px, float a) {
  if (job.format.alpha) {
    const float w = a * paint[job.colors];
    const float x = px[job.colors];
    const float ao = x * (1 - w) + w;
    // At ao = 0 the colour is left alone, which avoids a division by zero. Paint 1 over colour 0
    // with x = 0.5 and w = 0.5 gives ao = 0.75 and a colour of 0.5 / 0.75, about 0.67.
    if (ao > 0)
      for (std::size_t k = 0; k < job.colors; ++k)
        px[k] = (paint[k] * w + px[k] * x * (1 - w)) / ao;
    if (!job.preserve)
      px[job.colors] = ao;
    return;
  }
  for (std::size_t k = 0; k < job.colors; ++k)
    px[k] += (paint[k] - px[k]) * a;
}

void paint_pixel(const PaintJob &job, const float *paint, float *px, float a, std::int32_t x,
                 std::int32_t y) {
  const BrushSettings &s = job.renderer.params.settings;
  if (s.mode == color::BlendMode::Dissolve) {
    // Dissolve reads coverage as a probability: at a = 0.3 about three pixels in ten are painted,
    // at full strength, and the others stay untouched.
    if (!(pixel_random(x, y, job.dissolve_seed) < a))
      return;
    a = 1;
  }
  const bool alpha = job.format.alpha;
  if (s.erase) {
    if (alpha && !job.preserve)
      px[job.colors] *= 1 - a;
  } else {
    // With transparency preserved, a fully transparent pixel stays invisible, so it is skipped
    // before both the blend and the dither.
    if (job.preserve && alpha && px[job.colors] <= 0)
      return;
    if (s.mode == color::BlendMode::Normal || s.mode == color::BlendMode::Dissolve)
      normal_pixel(job, paint, px, a);
    else
      blend_pixel(job, paint, px, a);
  }
  if (job.dither) {
    // Scales the noise to one 8-bit step, so that rounding to U8 varies from pixel to pixel
    // instead of forming bands. The same offset goes to each sample of the pixel, alpha included.
    const float noise = (pixel_random(x, y, kDitherSeed) - 0.5f) / 255.0f;
    for (std::size_t k = 0; k < job.channels; ++k)
      px[k] += noise;
  }
}

// One tile's share of the work. The offsets are fixed before the parallel pass, so bands write to
// ranges that do not overlap.
struct TileWork {
  StrokeTileKey key;
  geom::IntRect rect;
  std::size_t offset = 0;      // into the work buffer, in floats
  std::size_t mask_offset = 0; // into the mask buffer, in floats
};

// On entry pixels holds the base's samples and on exit the blended ones, packed to work.rect. The
// tile's own planes are indexed by position in the full 64 by 64 tile, hence the separate index i.
void composite_tile(const PaintJob &job, const TileWork &work, const StrokeTile &tile,
                    float *pixels, const float *mask) {
  const geom::IntRect &r = work.rect;
  const auto width = static_cast<std::size_t>(r.width());
  const std::int32_t ox = work.key.tx * kStrokeTileSize;
  const std::int32_t oy = work.key.ty * kStrokeTileSize;
  for (std::int32_t y = r.y0; y < r.y1; ++y) {
    const float *cov = tile.coverage.data() + static_cast<std::size_t>(y - oy) * 64;
    const std::size_t row = static_cast<std::size_t>(y - r.y0) * width;
    for (std::int32_t x = r.x0; x < r.x1; ++x) {
      const float c = cov[x - ox];
      if (!(c > 0))
        continue;
      const float painted =
          tile.wet.empty()
              ? c
              : wet_coverage(c, tile.wet[static_cast<std::size_t>(y - oy) * 64 + (x - ox)]);
      const std::size_t i = row + static_cast<std::size_t>(x - r.x0);
      // Only the first sample of each mask pixel counts.
      const float m = mask ? mask[i * job.mask_channels] : 1.0f;
      const float a = std::min(1.0f, painted * job.opacity * m);
      if (!(a > 0))
        continue;
      const float *paint = job.paint.data();
      std::array<float, 5> own;
      if (!tile.color.empty() && job.renderer.per_pixel_color) {
        // The deposited colour, premultiplied by the raw coverage; alpha stays the brush's.
        own = job.paint;
        const float *deposited =
            tile.color.data() + (static_cast<std::size_t>(y - oy) * 64 + (x - ox)) * job.colors;
        // Dividing by c recovers the straight colour: 0.3 deposited at coverage 0.6 gives 0.5. The
        // wet-adjusted value would be the wrong divisor, and c > 0 holds from the test above.
        for (std::size_t k = 0; k < job.colors; ++k)
          own[k] = deposited[k] / c;
        paint = own.data();
      }
      paint_pixel(job, paint, pixels + i * job.channels, a, x, y);
    }
  }
}

PaintJob make_job(const StrokeRenderer &renderer, const color::PixelFormat &format,
                  const raster::Surface *mask, bool preserve) {
  const BrushSettings &s = renderer.params.settings;
  PaintJob job{renderer, format};
  job.channels = format.samples_per_pixel();
  job.colors = format.color_channels();
  job.colors = dab_color_values(format, s.color, job.paint.data());
  // The stored inks replace the converted ones only when their rgb equals the brush colour
  // exactly; otherwise the conversion stands. Four values are copied, so the alpha behind them is
  // kept.
  if (format.mode == color::ColorMode::Cmyk && s.cmyk_inks &&
      s.cmyk_inks->rgb == std::array<float, 3>{s.color[0], s.color[1], s.color[2]})
    std::copy_n(s.cmyk_inks->inks.data(), 4, job.paint.data());
  job.opacity = std::clamp(s.opacity, 0.0f, 1.0f);
  job.preserve = preserve;
  job.dither = format.sample == color::SampleFormat::U8 && !s.aliased;
  job.dissolve_seed = s.seed * kDissolveFactor;
  job.mask_channels = mask ? mask->format.samples_per_pixel() : 0;
  return job;
}

} // namespace

// Returns the number of colour channels without alpha. The callers here pass room for five floats,
// enough for CMYK with alpha.
std::size_t dab_color_values(const color::PixelFormat &format, const Rgba &rgba, float *out) {
  color::rgb_to_pixel_values_into(format, rgba, out);
  return format.color_channels();
}

// With full set, composites every stored tile and drops the dirty set; otherwise it takes just the
// dirty tiles. The base is read with the target's samples per pixel, so both must have the same
// layout.
geom::IntRect apply_stroke_to_surface(StrokeRenderer &renderer, const raster::Surface &base,
                                      raster::Surface &target, const raster::Surface *mask,
                                      bool preserve_transparency, bool full) {
  StrokeTiles &tiles = renderer.tiles;
  std::vector<StrokeTileKey> keys;
  if (full) {
    keys = all_tile_keys(tiles);
    tiles.dirty.clear();
  } else {
    keys = take_dirty_tiles(tiles);
  }
  const PaintJob job = make_job(renderer, target.format, mask, preserve_transparency);
  std::vector<TileWork> works;
  works.reserve(keys.size());
  std::size_t floats = 0;
  std::size_t mask_floats = 0;
  for (const StrokeTileKey key : keys) {
    // Dropping keys that have no tile here keeps the at() lookup in the bands from throwing.
    if (!tiles.tiles.contains(pack_key(key)))
      continue;
    const geom::IntRect rect = raster::intersect(stroke_tile_rect(key), tiles.bounds);
    if (rect.empty())
      continue;
    const auto pixels = static_cast<std::size_t>(rect.width() * rect.height());
    works.push_back({key, rect, floats, mask_floats});
    // A full tile with four samples per pixel takes 64 * 64 * 4 = 16384 floats, so the next tile
    // starts there.
    floats += pixels * job.channels;
    mask_floats += pixels * job.mask_channels;
  }
  std::vector<float> &work = renderer.work;
  work.assign(floats, 0.0f);
  std::vector<float> mask_values(mask_floats, 0.0f);
  const auto run_band = [&](std::int64_t begin, std::int64_t end) {
    for (auto i = static_cast<std::size_t>(begin); i < static_cast<std::size_t>(end); ++i) {
      const TileWork &w = works[i];
      const auto pixels = static_cast<std::size_t>(w.rect.width() * w.rect.height());
      float *px = work.data() + w.offset;
      raster::read_rect_f32_into(base, w.rect, std::span(px, pixels * job.channels));
      const float *m = nullptr;
      if (mask) {
        float *mv = mask_values.data() + w.mask_offset;
        raster::read_rect_f32_into(*mask, w.rect, std::span(mv, pixels * job.mask_channels));
        m = mv;
      }
      composite_tile(job, w, tiles.tiles.at(pack_key(w.key)), px, m);
    }
  };
  (void)base::parallel_bands(0, static_cast<std::int64_t>(works.size()), kTilesPerBand, run_band);
  geom::IntRect written;
  for (const TileWork &w : works) {
    const auto pixels = static_cast<std::size_t>(w.rect.width() * w.rect.height());
    raster::write_rect_f32(target, w.rect,
                           std::span(work.data() + w.offset, pixels * job.channels));
    written = geom::int_rect_union(written, w.rect);
  }
  // A full pass reports the whole stroke bounds, including places without a tile; a dirty pass
  // reports the union of the rectangles written.
  return full ? tiles.bounds : written;
}

} // namespace paint
