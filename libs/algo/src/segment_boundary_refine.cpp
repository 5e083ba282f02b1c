/*
 * Turns a coarse mask of 0 and 1 cells into a full-resolution mask of bytes. refine_mask_boundary
 * first blows the cells up to pixels, then, given colour models, reruns a graph cut in the tiles
 * that contain boundary cells and overwrites those tiles. Finally it softens the edges and trims
 * the mask. Tiles are solved in parallel from the coarse mask alone, so their order does not
 * matter, and their results are copied in once all have finished. A cancelled run returns without
 * a mask.
 */
#include "algo/mask_boundary_refine.hpp"

#include "algo/grid_graph_cut.hpp"

#include "base/parallel.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace algo {
namespace {

constexpr std::int64_t kTile = 192;
constexpr std::int64_t kMargin = 12;

// Ties region pixels to coarse cells, where a cell covers f by f pixels counted from the region's
// corner. It refers to the coarse mask without copying it, so the mask must outlive it.
struct Grid {
  const CoarseMask &coarse;
  geom::IntRect region;
  std::int64_t f;
  std::vector<std::uint8_t> boundary;

  std::size_t cell_row(std::int64_t y) const {
    // Pixels past the last full cell use the last row, so the region need not be a multiple of f.
    // The coarse mask must not be empty, or height - 1 would wrap around; refine_mask_boundary
    // checks this first.
    return std::min<std::size_t>(coarse.height - 1, std::size_t((y - region.y0) / f));
  }
  std::size_t cell_col(std::int64_t x) const {
    return std::min<std::size_t>(coarse.width - 1, std::size_t((x - region.x0) / f));
  }
  std::size_t cell(std::int64_t x, std::int64_t y) const {
    return cell_row(y) * coarse.width + cell_col(x);
  }
};

// Marks a cell when one of its up to eight neighbours has another value, so both sides of an edge
// are marked. Neighbours beyond the grid are skipped, which means the border of the mask is not a
// boundary by itself.
std::vector<std::uint8_t> boundary_cells(const CoarseMask &c) {
  std::vector<std::uint8_t> out(c.width * c.height, 0);
  for (std::size_t y = 0; y < c.height; ++y)
    for (std::size_t x = 0; x < c.width; ++x) {
      const std::uint8_t v = c.cells[y * c.width + x];
      for (std::int64_t dy = -1; dy <= 1 && !out[y * c.width + x]; ++dy)
        for (std::int64_t dx = -1; dx <= 1; ++dx) {
          const std::int64_t nx = std::int64_t(x) + dx, ny = std::int64_t(y) + dy;
          if (nx < 0 || ny < 0 || nx >= std::int64_t(c.width) || ny >= std::int64_t(c.height))
            continue;
          if (c.cells[std::size_t(ny) * c.width + std::size_t(nx)] != v) {
            out[y * c.width + x] = 1;
            break;
          }
        }
    }
  return out;
}

bool footprint_has_boundary(const Grid &g, const geom::IntRect &tile) {
  // The end cell is limited to the grid but the start cell is not. A tile that starts past the
  // grid gets r0 > r1 or c0 > c1, the loops do not run, and the tile keeps its enlarged cells.
  const std::size_t r0 = std::size_t((tile.y0 - g.region.y0) / g.f), r1 = g.cell_row(tile.y1 - 1);
  const std::size_t c0 = std::size_t((tile.x0 - g.region.x0) / g.f), c1 = g.cell_col(tile.x1 - 1);
  for (std::size_t r = r0; r <= r1 && r0 <= r1; ++r)
    for (std::size_t c = c0; c <= c1 && c0 <= c1; ++c)
      if (g.boundary[r * g.coarse.width + c])
        return true;
  return false;
}

// The tile's cut, one byte per tile pixel; nullopt when cancelled.
std::optional<std::vector<std::uint8_t>> refine_tile(const SegmentSource &source, const Grid &g,
                                                     const ColourModels &models,
                                                     const geom::IntRect &t,
                                                     const base::CancelCheck &cancel) {
  if (base::cancelled(cancel))
    return std::nullopt;
  // The cut sees up to 12 extra pixels around the tile, clipped to the region. This gives pixels
  // at the tile's rim some context, so that adjoining tiles are more likely to agree along their
  // seam.
  const geom::IntRect p{std::max<std::int32_t>(t.x0 - kMargin, g.region.x0),
                        std::max<std::int32_t>(t.y0 - kMargin, g.region.y0),
                        std::min<std::int32_t>(t.x1 + kMargin, g.region.x1),
                        std::min<std::int32_t>(t.y1 + kMargin, g.region.y1)};
  // The loops below use o as a row-major index into these pixels, so the image must match p in
  // size.
  const RgbImage image = source.read_full(p);
  const std::size_t n = image.pixels.size();
  std::vector<std::uint8_t> seeds(n);
  std::vector<float> sink(n, 0.0f), src(n, 0.0f);
  for (std::int64_t y = p.y0, o = 0; y < p.y1; ++y)
    for (std::int64_t x = p.x0; x < p.x1; ++x, ++o) {
      const std::size_t c = g.cell(x, y);
      const std::uint8_t b = g.coarse.cells[c];
      // Pixels in cells away from the boundary are fixed to their coarse value, as seed 1 for set
      // and 2 for clear. Their costs stay 0. Pixels in boundary cells keep seed 0, and the colour
      // costs decide them.
      if (!g.boundary[c]) {
        seeds[std::size_t(o)] = b ? 1 : 2;
        continue;
      }
      const auto &colour = image.pixels[std::size_t(o)];
      // The foreground model's cost goes to sink and the background model's to src. The side that
      // disagrees with the coarse cell pays 0.4 more, so where the colours fit both models about
      // equally the coarse answer tends to win.
      sink[std::size_t(o)] = gmm_colour_cost(models.foreground, colour) + (b == 0 ? 0.4f : 0.0f);
      src[std::size_t(o)] = gmm_colour_cost(models.background, colour) + (b == 1 ? 0.4f : 0.0f);
    }
  const auto cut =
      grid_graph_cut(image, sink, src, seeds, cancel, add_grid_edges_contrast(grabcut_beta(image)));
  if (!cut)
    return std::nullopt;
  const std::int64_t pw = p.width(), tw = t.width();
  std::vector<std::uint8_t> out(std::size_t(tw * t.height()));
  // Cuts the margin off again. For a tile well inside the region, t.x0 - p.x0 is 12 and the padded
  // row is 216 pixels wide; at the region's left edge the offset is 0.
  for (std::int64_t k = 0; k < t.height(); ++k)
    std::copy_n(cut->begin() + std::ptrdiff_t((t.y0 - p.y0 + k) * pw + (t.x0 - p.x0)), tw,
                out.begin() + std::ptrdiff_t(k * tw));
  return out;
}

// Splits the region into 192-pixel tiles from its corner and keeps those that touch a boundary
// cell. Tiles do not overlap, and the last in a row or column may be smaller: a width of 500 gives
// 192, 192 and 116.
std::vector<geom::IntRect> boundary_tiles(const Grid &g) {
  std::vector<geom::IntRect> tiles;
  for (std::int64_t ty = g.region.y0; ty < g.region.y1; ty += kTile)
    for (std::int64_t tx = g.region.x0; tx < g.region.x1; tx += kTile) {
      const geom::IntRect t{std::int32_t(tx), std::int32_t(ty),
                            std::int32_t(std::min<std::int64_t>(tx + kTile, g.region.x1)),
                            std::int32_t(std::min<std::int64_t>(ty + kTile, g.region.y1))};
      if (footprint_has_boundary(g, t))
        tiles.push_back(t);
    }
  return tiles;
}

// Gives each pixel the value of its cell, 0 or 255. This relies on the cells holding 0 or 1, since
// the product is narrowed to a byte.
void enlarge(std::span<std::uint8_t> full, const Grid &g) {
  const std::int64_t wr = g.region.width();
  (void)base::parallel_bands(0, g.region.height(), 16, [&](std::int64_t r0, std::int64_t r1) {
    for (std::int64_t r = r0; r < r1; ++r)
      for (std::int64_t x = 0; x < wr; ++x)
        full[std::size_t(r * wr + x)] =
            std::uint8_t(255 * g.coarse.cells[g.cell(g.region.x0 + x, g.region.y0 + r)]);
  });
}

// Refines the boundary tiles into `full`; false when cancelled.
bool refine_tiles(std::span<std::uint8_t> full, const SegmentSource &source, const Grid &g,
                  const ColourModels &models, const base::CancelCheck &cancel) {
  const std::vector<geom::IntRect> tiles = boundary_tiles(g);
  std::vector<std::optional<std::vector<std::uint8_t>>> results(tiles.size());
  std::atomic<bool> stop{false};
  // Joins the caller's cancel check with the stop flag, so one cancelled tile also ends the cuts
  // still running on other threads.
  const base::CancelCheck shared = [&] { return stop.load() || base::cancelled(cancel); };
  (void)base::parallel_bands(
      0, std::int64_t(tiles.size()), 1,
      [&](std::int64_t a, std::int64_t b) {
        for (std::int64_t i = a; i < b && !stop.load(); ++i) {
          // Each tile has its own slot, so the threads need no lock.
          results[std::size_t(i)] = refine_tile(source, g, models, tiles[std::size_t(i)], shared);
          if (!results[std::size_t(i)])
            stop = true;
        }
      },
      shared);
  // This test must stay ahead of the copy: after a stop some slots are still empty, and reading
  // them would be undefined. It also means full is untouched when the function returns false.
  if (stop.load() || base::cancelled(cancel))
    return false;
  const std::int64_t wr = g.region.width();
  for (std::size_t i = 0; i < tiles.size(); ++i) {
    const geom::IntRect &t = tiles[i];
    const std::int64_t tw = t.width();
    for (std::int64_t k = 0; k < t.height(); ++k)
      for (std::int64_t x = 0; x < tw; ++x)
        full[std::size_t((t.y0 - g.region.y0 + k) * wr + (t.x0 - g.region.x0) + x)] =
            std::uint8_t(255 * (*results[i])[std::size_t(k * tw + x)]);
  }
  return true;
}

} // namespace

// Replaces a pixel whose 3 by 3 neighbourhood is not uniform by a blend of the neighbourhood's
// mean and its own side of the threshold. Pixels in flat areas keep their value. The mask must
// hold width * height bytes in row order.
void smooth_mask_edges(std::span<std::uint8_t> mask, std::size_t width, std::size_t height) {
  // Neighbours are read from a copy, so the result depends neither on pixel order nor on how rows
  // are shared among threads.
  const std::vector<std::uint8_t> copy(mask.begin(), mask.end());
  (void)base::parallel_bands(0, std::int64_t(height), 32, [&](std::int64_t r0, std::int64_t r1) {
    for (auto y = std::size_t(r0); y < std::size_t(r1); ++y)
      for (std::size_t x = 0; x < width; ++x) {
        const std::uint8_t v = copy[y * width + x];
        unsigned sum = 0;
        bool differs = false;
        for (std::int64_t dy = -1; dy <= 1; ++dy)
          for (std::int64_t dx = -1; dx <= 1; ++dx) {
            const std::int64_t nx = std::int64_t(x) + dx, ny = std::int64_t(y) + dy;
            const bool inside =
                nx >= 0 && ny >= 0 && nx < std::int64_t(width) && ny < std::int64_t(height);
            // Beyond the border the centre value is repeated, so the image edge alone does not
            // soften a pixel.
            const std::uint8_t u = inside ? copy[std::size_t(ny) * width + std::size_t(nx)] : v;
            sum += u;
            differs |= u != v;
          }
        if (!differs)
          continue;
        // 2295 is 9 * 255, so the mean covers half the scale and h picks the half. A set pixel
        // with five of nine set gives 255 * (0.278 + 0.5), about 198; a clear one with four of
        // nine gives 57. In a mask of 0 and 255, set pixels stay at 142 or more and clear ones at
        // 113 or less, so a threshold at 128 still finds the same shape.
        const float h = v >= 128 ? 0.5f : 0.0f;
        const float value = std::round(255.0f * (float(sum) / 2295.0f * 0.5f + h));
        mask[y * width + x] = std::uint8_t(std::clamp(value, 0.0f, 255.0f));
      }
  });
}

// Returns the trimmed mask, Cancelled when the tile cuts are stopped, or NothingFound when
// trim_mask yields nothing. Without colour models the enlarged cells are just smoothed.
RefineOutcome refine_mask_boundary(const SegmentSource &source, const geom::IntRect &region,
                                   std::int64_t factor, const CoarseMask &coarse,
                                   const std::optional<ColourModels> &models,
                                   const base::CancelCheck &cancel) {
  const std::int64_t wr = region.width(), hr = region.height();
  std::vector<std::uint8_t> full(std::size_t(wr * hr), 0);
  if (factor > 1 && coarse.width > 0 && coarse.height > 0) {
    Grid grid{coarse, region, factor, boundary_cells(coarse)};
    // Must run before the tile cuts, which overwrite parts of its result and leave the remaining
    // tiles as they are.
    enlarge(full, grid);
    if (models && !refine_tiles(full, source, grid, *models, cancel))
      return Cancelled{};
  } else {
    // At factor 1 the cells are taken as pixels in the same row order. The copy stops at the
    // shorter of the two buffers, and pixels without a cell stay 0.
    const std::size_t n = std::min(coarse.cells.size(), full.size());
    for (std::size_t k = 0; k < n; ++k)
      full[k] = std::uint8_t(255 * coarse.cells[k]);
  }
  smooth_mask_edges(full, std::size_t(wr), std::size_t(hr));
  auto trimmed = trim_mask(RegionMask{std::move(full), region});
  if (!trimmed)
    return NothingFound{};
  return std::move(*trimmed);
}

} // namespace algo
