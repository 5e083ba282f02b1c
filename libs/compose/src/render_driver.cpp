/*
 * Renders a rectangle of a document to an RGBA image, trying the special routes before the general
 * one. Native CMYK or Lab rendering comes first, then a plain stack composited straight into the
 * output, then the general compositor. On the general route with several tiles, effects are
 * prepared for the whole rectangle before the tiles run in parallel. Tiles do not overlap, so
 * workers write to the shared image without a lock.
 */
#include "compose/render_driver.hpp"

#include "compose/cmyk_composite.hpp"
#include "compose/effect_layers.hpp"
#include "compose/lab_composite.hpp"
#include "compose/render_entry.hpp"

#include "base/parallel.hpp"
#include "plain_stack.hpp"

#include <algorithm>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace compose {
namespace {

// Cuts the rectangle row by row, with the last tiles clipped: a width of 100 and a side of 64 give
// widths 64 and 36. The 64-bit counters keep the step past the edge from overflowing. The side
// must be positive or the loops would not end.
std::vector<geom::IntRect> tiles_of(const geom::IntRect &rect, std::int32_t side) {
  std::vector<geom::IntRect> tiles;
  for (std::int64_t y = rect.y0; y < rect.y1; y += side)
    for (std::int64_t x = rect.x0; x < rect.x1; x += side)
      tiles.push_back({static_cast<std::int32_t>(x), static_cast<std::int32_t>(y),
                       static_cast<std::int32_t>(std::min<std::int64_t>(x + side, rect.x1)),
                       static_cast<std::int32_t>(std::min<std::int64_t>(y + side, rect.y1))});
  return tiles;
}

// The tile must lie inside the image, since the offsets are not checked.
void copy_into(RgbaImage &image, const RgbaImage &tile) {
  const std::size_t w = image.width(), tw = tile.width();
  const auto dx = static_cast<std::size_t>(tile.rect.x0 - image.rect.x0);
  for (std::size_t row = 0; row < tile.height(); ++row) {
    const auto dy = static_cast<std::size_t>(tile.rect.y0 - image.rect.y0) + row;
    std::copy_n(tile.pixels.begin() + static_cast<std::ptrdiff_t>(row * tw), tw,
                image.pixels.begin() + static_cast<std::ptrdiff_t>(dy * w + dx));
  }
}

// The output image, its pixels left unset: every tile task writes all of its tile, so the pages
// are first touched on the workers rather than zeroed on the calling thread. On Linux a large
// buffer (one the allocator maps on its own) asks for huge pages before that first touch.
RgbaImage output_image(const geom::IntRect &rect) {
  RgbaImage image{{}, rect};
  const std::size_t n = image.width() * image.height();
  // Reserving fixes the address, so the range advised below is the one that the later resize fills
  // without moving it.
  image.pixels.reserve(n);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t huge = std::uintptr_t{1} << 21;
  const auto begin = reinterpret_cast<std::uintptr_t>(image.pixels.data());
  // The start rounds up and the end rounds down to 2 MiB, so the advice covers only whole huge
  // pages inside the buffer. Below 32 MiB it is skipped.
  const std::uintptr_t first = (begin + huge - 1) & ~(huge - 1);
  const std::uintptr_t last = (begin + n * sizeof(Pixel)) & ~(huge - 1);
  if (n * sizeof(Pixel) >= (std::size_t{32} << 20) && last > first)
    madvise(reinterpret_cast<void *>(first), last - first, MADV_HUGEPAGE);
#endif
  image.pixels.resize(n);
  return image;
}

} // namespace

color::ProfileContextPtr document_color_context(const doc::Document &document) {
  if (document.mode != color::ColorMode::Cmyk || !document.icc_profile)
    return nullptr;
  return color::profile_context_cached(document.icc_profile->icc_bytes);
}

RgbaImage render_core(const doc::Document &document, const geom::IntRect &rect,
                      std::int32_t tile_size, CompositeContext &context) {
  const bool lab = document.mode == color::ColorMode::Lab;
  const bool f32 = document.depth == color::SampleFormat::F32;
  if (rect.empty())
    return {{}, rect};
  // An oversized request returns a default rectangle, while an empty one above returns the
  // rectangle it was given.
  if (rect.width() * rect.height() > kMaxRenderPixels)
    return {{}, {}};
  const std::int32_t side = std::max(tile_size, 1);
  // An empty result means the native route declined, and rendering goes on below. A successful one
  // returns before the context is touched.
  if (document.mode == color::ColorMode::Cmyk)
    if (auto native = render_native_cmyk(document, rect, side))
      return std::move(*native);
  if (document.mode == color::ColorMode::Lab)
    if (auto native = render_native_lab(document, rect, side))
      return std::move(*native);
  const color::ProfileContextPtr cmyk = document_color_context(document);
  // Has to precede the effect work, so that results bound to an earlier rectangle are gone before
  // they could be reused.
  begin_render_call(context, rect);
  const std::vector<geom::IntRect> tiles = tiles_of(rect, side);
  if (const std::optional<detail::PlainStack> plain = detail::plain_stack(document)) {
    RgbaImage image = output_image(rect);
    // No cancel check, so every band runs: the result is always true.
    (void)base::parallel_bands(
        0, static_cast<std::int64_t>(tiles.size()), 1, [&](std::int64_t begin, std::int64_t end) {
          for (std::int64_t i = begin; i < end; ++i)
            detail::composite_plain_tile(*plain, tiles[static_cast<std::size_t>(i)], image);
        });
    return image;
  }
  // A single tile already is the whole image, so it needs neither an output buffer nor a copy.
  if (tiles.size() == 1)
    return with_color_context(cmyk, document, rect, lab, f32, context);
  prepare_effects_parallel(document.layers, rect, context, {cmyk, ThreadFlags{lab, f32}});
  RgbaImage image = output_image(rect);
  // No cancel check, so every band runs: the result is always true.
  (void)base::parallel_bands(
      0, static_cast<std::int64_t>(tiles.size()), 1, [&](std::int64_t begin, std::int64_t end) {
        for (std::int64_t i = begin; i < end; ++i) {
          const RgbaImage tile = with_color_context(
              cmyk, document, tiles[static_cast<std::size_t>(i)], lab, f32, context);
          copy_into(image, tile);
        }
      });
  return image;
}

} // namespace compose
