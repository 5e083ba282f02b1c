/*
 * Derives from a level's labels everything the later stages read, and builds the next coarser
 * level out of 2 x 2 blocks. prepare_level needs size, radius and labels in place. It makes two
 * window masks with window_all, finds the hole box and grows it into the domain, then crops the
 * per-pixel masks to that domain. reduce_level fills image and labels in parallel rows and ends by
 * calling prepare_level, so the level it returns has its derived fields filled too. Labels changed
 * afterwards leave those fields stale until prepare_level runs again.
 */
#include "inpaint_level.hpp"

#include "algo/hole_masks.hpp"

#include "base/parallel.hpp"

#include <algorithm>

namespace algo::inpaint {
namespace {

constexpr std::int64_t kRowsPerBand = 16;

// 1 where the whole (2r+1)-square window lies inside the image and every flag in it is set:
// running counts along the rows, then down the columns.
std::vector<std::uint8_t> window_all(std::int64_t width, std::int64_t height,
                                     const std::vector<std::uint8_t> &flags, std::int32_t r) {
  // With r = 3 the side is 7. An image narrower or lower than that has room for no window, so the
  // mask stays all zero, and the first counts below never read past a row or column.
  const std::int64_t side = 2 * std::int64_t{r} + 1;
  std::vector<std::uint8_t> rows(flags.size(), 0), out(flags.size(), 0);
  if (side > width || side > height)
    return out;
  (void)base::parallel_bands(0, height, kRowsPerBand, [&](std::int64_t y0, std::int64_t y1) {
    for (std::int64_t y = y0; y < y1; ++y) {
      const std::uint8_t *row = flags.data() + y * width;
      std::int64_t count = 0;
      // Counts the first window, columns 0 to side - 1, which is centred on x = r.
      for (std::int64_t x = 0; x < side; ++x)
        count += row[x] ? 1 : 0;
      for (std::int64_t x = r; x + r < width; ++x) {
        rows[static_cast<std::size_t>(y * width + x)] = count == side ? 1 : 0;
        // Sliding adds the entering column and drops the leaving one. The last centre has no
        // entering column, so the test prevents a read past the row's end.
        if (x + r + 1 < width)
          count += (row[x + r + 1] ? 1 : 0) - (row[x - r] ? 1 : 0);
      }
    }
  });
  (void)base::parallel_bands(0, width, 64, [&](std::int64_t x0, std::int64_t x1) {
    // A pixel passes when the row runs of all side rows around it are complete, so this pass needs
    // the finished rows mask. Each band writes its own columns of out.
    for (std::int64_t x = x0; x < x1; ++x) {
      std::int64_t count = 0;
      for (std::int64_t y = 0; y < side; ++y)
        count += rows[static_cast<std::size_t>(y * width + x)];
      for (std::int64_t y = r; y + r < height; ++y) {
        out[static_cast<std::size_t>(y * width + x)] = count == side ? 1 : 0;
        if (y + r + 1 < height)
          count += rows[static_cast<std::size_t>((y + r + 1) * width + x)] -
                   rows[static_cast<std::size_t>((y - r) * width + x)];
      }
    }
  });
  return out;
}

std::vector<std::uint8_t> labels_where(const Level &level, bool (*keep)(std::uint8_t)) {
  std::vector<std::uint8_t> out(level.labels.size());
  std::transform(level.labels.begin(), level.labels.end(), out.begin(),
                 [keep](std::uint8_t label) { return keep(label) ? 1 : 0; });
  return out;
}

Rect hole_box(const Level &level) {
  // The box starts inside out so that the first hole pixel sets all four sides. A lone hole at (5,
  // 7) gives {5, 7, 6, 8}, the upper sides being exclusive. Without a hole it stays inside out,
  // counts as empty and is returned as the zero Rect.
  Rect box{level.width, level.height, 0, 0};
  for (std::int64_t y = 0; y < level.height; ++y)
    for (std::int64_t x = 0; x < level.width; ++x)
      if (level.labels[level.at(x, y)] == pixel_label::hole) {
        box.x0 = std::min(box.x0, x);
        box.y0 = std::min(box.y0, y);
        box.x1 = std::max(box.x1, x + 1);
        box.y1 = std::max(box.y1, y + 1);
      }
  return box.empty() ? Rect{} : box;
}

} // namespace

void prepare_level(Level &level) {
  const std::int32_t r = level.radius;
  level.centres = window_all(level.width, level.height,
                             labels_where(level, [](std::uint8_t l) { return l == 2; }), r);
  // Cleared first, so that preparing a level again does not append to the old list.
  level.sources.clear();
  for (std::size_t i = 0; i < level.centres.size(); ++i)
    if (level.centres[i])
      level.sources.push_back(static_cast<std::uint32_t>(i));
  level.hole = hole_box(level);
  // A hole box from x = 10 to 20 with r = 3 gives a domain from 7 to 23. Every patch centre whose
  // window can cover a hole pixel is therefore in the domain, which lets voting use domain_at
  // without a range check.
  level.domain = {std::max<std::int64_t>(level.hole.x0 - r, 0),
                  std::max<std::int64_t>(level.hole.y0 - r, 0),
                  std::min<std::int64_t>(level.hole.x1 + r, level.width),
                  std::min<std::int64_t>(level.hole.y1 + r, level.height)};
  // Growing the zero box would leave an r x r domain at the origin, so the empty case is reset by
  // hand.
  if (level.hole.empty())
    level.domain = {};
  const std::vector<std::uint8_t> holes =
      labels_where(level, [](std::uint8_t l) { return l == 3; });
  const std::vector<std::uint8_t> near_hole =
      dilate_mask(static_cast<std::size_t>(level.width), static_cast<std::size_t>(level.height),
                  holes, static_cast<std::size_t>(r));
  const std::vector<std::uint8_t> inside = window_all(
      level.width, level.height, labels_where(level, [](std::uint8_t l) { return l != 0; }), r);
  const auto domain_size = static_cast<std::size_t>(level.domain.width() * level.domain.height());
  // The masks are sized by the domain and indexed through domain_at, so both must wait until the
  // domain is final.
  level.search.assign(domain_size, 0);
  level.full.assign(domain_size, 0);
  for (std::int64_t y = level.domain.y0; y < level.domain.y1; ++y)
    for (std::int64_t x = level.domain.x0; x < level.domain.x1; ++x) {
      level.search[level.domain_at(x, y)] = near_hole[level.at(x, y)] ? 1 : 0;
      level.full[level.domain_at(x, y)] = inside[level.at(x, y)];
    }
}

Level reduce_level(const Level &fine) {
  Level coarse;
  // Rounds up: 5 columns become 3, and the last block then covers a single fine column.
  coarse.width = (fine.width + 1) / 2;
  coarse.height = (fine.height + 1) / 2;
  coarse.channels = fine.channels;
  coarse.radius = fine.radius;
  coarse.colour = fine.colour;
  coarse.cancel = fine.cancel;
  const auto c = static_cast<std::size_t>(fine.channels);
  coarse.image.assign(static_cast<std::size_t>(coarse.width * coarse.height) * c, 0.0f);
  coarse.labels.assign(static_cast<std::size_t>(coarse.width * coarse.height), 0);
  (void)base::parallel_bands(0, coarse.height, 8, [&](std::int64_t y0, std::int64_t y1) {
    for (std::int64_t y = y0; y < y1; ++y)
      for (std::int64_t x = 0; x < coarse.width; ++x) {
        bool any_hole = false, any_known = false, all_source = true;
        std::size_t counted = 0;
        float *out = coarse.image.data() + coarse.at(x, y) * c;
        for (const auto &[dx, dy] : {std::pair{0, 0}, {1, 0}, {0, 1}, {1, 1}}) {
          const std::int64_t fx = 2 * x + dx, fy = 2 * y + dy;
          if (fx >= fine.width || fy >= fine.height)
            continue;
          const std::uint8_t label = fine.labels[fine.at(fx, fy)];
          any_hole = any_hole || label == pixel_label::hole;
          all_source = all_source && label == pixel_label::source;
          // Hole and ignored pixels affect the block's label but not its colour. A block of one
          // hole and three source pixels is labelled hole, yet holds the mean of the three.
          if (label != pixel_label::known && label != pixel_label::source)
            continue;
          any_known = true;
          ++counted;
          const float *in = fine.image.data() + fine.at(fx, fy) * c;
          for (std::size_t k = 0; k < c; ++k)
            out[k] += in[k];
        }
        // With nothing counted the colour stays zero and the division by zero is avoided.
        for (std::size_t k = 0; counted && k < c; ++k)
          out[k] /= static_cast<float>(counted);
        // The order of the tests matters. A hole wins over everything, and one ignored pixel
        // beside three source pixels makes the block known, since a source block must be source
        // throughout.
        coarse.labels[coarse.at(x, y)] = any_hole     ? pixel_label::hole
                                         : !any_known ? pixel_label::ignored
                                         : all_source ? pixel_label::source
                                                      : pixel_label::known;
      }
  });
  prepare_level(coarse);
  return coarse;
}

} // namespace algo::inpaint
