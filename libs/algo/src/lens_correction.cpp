/*
 * Resamples a surface through a coordinate map with bicubic filtering, separate positions for red
 * and blue, a gain and a choice of edge treatments. lens_correction_render settles the output
 * format and the fill colour, cuts the output into tiles, renders them in parallel and writes them
 * out afterwards one by one. render_tile maps all its pixels first, reads only the part of the
 * source they touch, and then resolves each sample in the same order. Tiles may call the map at
 * the same time, so it has to tolerate concurrent calls.
 */
#include "algo/lens_correction.hpp"

#include "algo/filter_context.hpp"
#include "algo/float_image.hpp"
#include "base/parallel.hpp"
#include "color/mode_conversion.hpp"
#include "raster/region.hpp"
#include "raster/tile.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace algo {
namespace {

constexpr std::int32_t kTile = 128;

// Shared by all tiles and only read by them. The references point at the caller's arguments, so a
// Job must not outlive the render call.
struct Job {
  const raster::Surface &source;
  const geom::IntRect &bounds;
  const LensEdge &edge;
  const LensCoordinateMap &map;
  color::PixelFormat out_format;
  std::vector<float> fill;
  std::size_t g = 1; // colour channels
  bool rgb = false, cmyk = false, lab = false;
};

// Catmull-Rom weights for the four taps around a point, adding up to 1. At t = 0 they are 0, 1, 0,
// 0, which returns the pixel unchanged; at t = 0.5 they are -0.0625, 0.5625, 0.5625, -0.0625.
std::array<double, 4> cr_weights(double t) {
  const double t2 = t * t, t3 = t2 * t;
  return {-0.5 * t3 + t2 - 0.5 * t, 1.5 * t3 - 2.5 * t2 + 1, -1.5 * t3 + 2 * t2 + 0.5 * t,
          0.5 * t3 - 0.5 * t2};
}

float bicubic(const FloatImage &region, const geom::IntRect &b, std::size_t channel, double x,
              double y) {
  // Pixel centres lie at half coordinates, so x = 10.5 reads column 10 exactly. Clamping to the
  // bounds makes points outside repeat the border pixel.
  const double px = std::clamp(x - 0.5, static_cast<double>(b.x0), static_cast<double>(b.x1 - 1));
  const double py = std::clamp(y - 0.5, static_cast<double>(b.y0), static_cast<double>(b.y1 - 1));
  const double ix = std::floor(px), iy = std::floor(py);
  const auto wx = cr_weights(px - ix), wy = cr_weights(py - iy);
  double sum = 0;
  for (int r = 0; r < 4; ++r) {
    // The taps run from one row before the point to two after it. Those beyond the region, as at
    // the image border, repeat its outermost row.
    const auto row = std::clamp<std::int64_t>(static_cast<std::int64_t>(iy) - 1 + r, region.rect.y0,
                                              region.rect.y1 - 1);
    for (int c = 0; c < 4; ++c) {
      const auto col = std::clamp<std::int64_t>(static_cast<std::int64_t>(ix) - 1 + c,
                                                region.rect.x0, region.rect.x1 - 1);
      sum +=
          wx[static_cast<std::size_t>(c)] * wy[static_cast<std::size_t>(r)] *
          region.data[region.index(static_cast<std::int32_t>(col), static_cast<std::int32_t>(row)) +
                      channel];
    }
  }
  return static_cast<float>(sum);
}

FilterPiece render_tile(const Job &job, const geom::IntRect &tile) {
  // The two counts differ when an edge of kind 1 adds alpha to a source that has none.
  const std::size_t oc = job.out_format.samples_per_pixel();
  const std::size_t sc = job.source.format.samples_per_pixel();
  const bool src_alpha = job.source.format.alpha;
  std::vector<LensMapSample> samples;
  // The limits start inside out, so a tile without a valid sample never passes the test below and
  // reads nothing.
  double lx = INFINITY, ly = INFINITY, hx = -INFINITY, hy = -INFINITY;
  for (std::int32_t y = tile.y0; y < tile.y1; ++y)
    for (std::int32_t x = tile.x0; x < tile.x1; ++x) {
      samples.push_back(job.map(x + 0.5, y + 0.5));
      const LensMapSample &s = samples.back();
      if (!s.valid)
        continue;
      for (const auto &[px, py] : {std::pair{s.main_x, s.main_y}, std::pair{s.red_x, s.red_y},
                                   std::pair{s.blue_x, s.blue_y}}) {
        // A NaN coordinate is unequal to itself and is left out of the limits.
        if (px == px)
          lx = std::min(lx, px), hx = std::max(hx, px);
        if (py == py)
          ly = std::min(ly, py), hy = std::max(hy, py);
      }
    }
  FloatImage region;
  if (lx <= hx && ly <= hy) {
    // Clamped while still a double, because converting a value outside the int32 range is
    // undefined.
    const auto clampx = [&](double v) {
      return static_cast<std::int32_t>(std::clamp(v, double(job.bounds.x0), double(job.bounds.x1)));
    };
    const auto clampy = [&](double v) {
      return static_cast<std::int32_t>(std::clamp(v, double(job.bounds.y0), double(job.bounds.y1)));
    };
    // The margin covers the filter's reach. A lowest x of 10.2 has its first tap at column 8 and
    // the region starts at 7; a highest x of 20.8 has its last tap at 22 and the region ends
    // before 25.
    region.rect = {clampx(std::floor(lx) - 3), clampy(std::floor(ly) - 3),
                   clampx(std::ceil(hx) + 4), clampy(std::ceil(hy) + 4)};
    region.channels = sc;
    if (!region.rect.empty()) {
      region.data = raster::read_rect_f32(job.source, region.rect);
      // Colours are multiplied by alpha before filtering so that those of transparent pixels do
      // not bleed into their neighbours. The division by the filtered alpha below undoes it.
      if (src_alpha)
        for (std::size_t p = 0; p + sc <= region.data.size(); p += sc)
          for (std::size_t k = 0; k + 1 < sc; ++k)
            region.data[p + k] *= region.data[p + sc - 1];
    }
  }
  std::vector<float> out;
  out.reserve(samples.size() * oc);
  const geom::IntRect &b = job.bounds;
  const bool float_samples = job.source.format.sample == color::SampleFormat::F32;
  for (const LensMapSample &s : samples) {
    if (!s.valid || region.rect.empty()) {
      out.insert(out.end(), job.fill.begin(), job.fill.end());
      continue;
    }
    float e = 1;
    if (job.edge.kind == 1 || job.edge.kind == 2) {
      // A ramp one pixel wide across the border: 0.5 on the edge itself, 1 from half a pixel
      // inside and 0 from half a pixel outside. The product of both axes handles the corners.
      const auto fade = [](double lo, double hi) {
        return static_cast<float>(std::clamp(std::min(lo, hi) + 0.5, 0.0, 1.0));
      };
      e = fade(s.main_x - b.x0, b.x1 - s.main_x) * fade(s.main_y - b.y0, b.y1 - s.main_y);
    }
    // The negative weights can overshoot, so alpha is brought back to 0 to 1 before it is used as
    // a divisor.
    const float alpha =
        src_alpha ? std::clamp(bicubic(region, b, sc - 1, s.main_x, s.main_y), 0.0f, 1.0f) : 1.0f;
    // Holds at most eight colours, so job.g must not exceed that.
    float v[8] = {};
    for (std::size_t c = 0; c < job.g; ++c) {
      double x = s.main_x, y = s.main_y;
      // Red and blue have their own positions, while green and alpha use the main one.
      if (job.rgb && c == 0)
        x = s.red_x, y = s.red_y;
      if (job.rgb && c == 2)
        x = s.blue_x, y = s.blue_y;
      float val = bicubic(region, b, c, x, y);
      // A source without alpha has alpha = 1 here, so the division changes nothing. At nearly zero
      // alpha the colour is set to 0 instead of being blown up.
      if (alpha > 1e-6f)
        val /= alpha;
      else if (src_alpha)
        val = 0;
      if (job.cmyk)
        val = 1 - s.gain * (1 - val);
      else if (!job.lab || c == 0)
        val *= s.gain;
      // Filter overshoot and gain can leave the 0 to 1 range; only float sources may keep such
      // values.
      if (!float_samples)
        val = std::clamp(val, 0.0f, 1.0f);
      v[c] = val;
    }
    const bool has_out_alpha = job.out_format.alpha;
    if (job.edge.kind == 2 && e < 1) {
      const float fa = has_out_alpha ? job.fill[oc - 1] : 1.0f;
      // Blends towards the fill, each side weighted by its alpha. With both opaque and e = 0.25
      // the result is a quarter image and three quarters fill.
      const float a = e * alpha + (1 - e) * fa;
      for (std::size_t c = 0; c < job.g; ++c)
        out.push_back(a > 1e-6f ? (job.fill[c] * fa * (1 - e) + v[c] * alpha * e) / a : 0.0f);
      if (has_out_alpha)
        out.push_back(a);
      continue;
    }
    out.insert(out.end(), v, v + job.g);
    // For kind 1 the edge fades out through alpha alone. In the other cases that get here e is 1,
    // so alpha passes unchanged.
    if (has_out_alpha)
      out.push_back(e * alpha);
  }
  return {tile, std::move(out)};
}

} // namespace

raster::Surface lens_correction_render(const raster::Surface &source, const geom::IntRect &bounds,
                                       const geom::IntRect &output, const LensEdge &edge,
                                       const LensCoordinateMap &map) {
  color::PixelFormat fmt = source.format;
  // This edge fades to transparency, which needs an alpha channel even if the source has none.
  if (edge.kind == 1)
    fmt.alpha = true;
  raster::Surface out = raster::new_surface(fmt);
  if (bounds.empty() || output.empty())
    return out;
  const color::ColorMode mode = fmt.mode;
  // The fill starts as zeros, which means transparent in a format with alpha. Kind 2 replaces it
  // below.
  Job job{source,
          bounds,
          edge,
          map,
          fmt,
          std::vector<float>(fmt.samples_per_pixel(), 0.0f),
          color::channel_count(mode),
          mode == color::ColorMode::Indexed || mode == color::ColorMode::Rgb,
          mode == color::ColorMode::Cmyk,
          mode == color::ColorMode::Lab};
  if (edge.kind == 2)
    job.fill = color::rgb_to_pixel_values(fmt, {edge.colour[0], edge.colour[1], edge.colour[2], 1});
  std::vector<geom::IntRect> tiles;
  // 64-bit counters keep the step past the last tile from overflowing near the int32 limit. An
  // output 300 wide gives tiles of 128, 128 and 44.
  for (std::int64_t y = output.y0; y < output.y1; y += kTile)
    for (std::int64_t x = output.x0; x < output.x1; x += kTile)
      tiles.push_back({static_cast<std::int32_t>(x), static_cast<std::int32_t>(y),
                       static_cast<std::int32_t>(std::min<std::int64_t>(x + kTile, output.x1)),
                       static_cast<std::int32_t>(std::min<std::int64_t>(y + kTile, output.y1))});
  // Sized beforehand so that each task fills its own slot without locking.
  std::vector<FilterPiece> pieces(tiles.size());
  // Every tile is wanted: no cancel check.
  (void)base::parallel_bands(0, static_cast<std::int64_t>(tiles.size()), 1,
                             [&](std::int64_t b, std::int64_t e) {
                               for (std::int64_t i = b; i < e; ++i)
                                 pieces[static_cast<std::size_t>(i)] =
                                     render_tile(job, tiles[static_cast<std::size_t>(i)]);
                             });
  // Written by one thread after rendering ends, since all pieces go into the same surface.
  for (const FilterPiece &p : pieces)
    raster::write_rect_f32(out, p.rect, p.samples);
  raster::prune_default_tiles(out);
  return out;
}

} // namespace algo
