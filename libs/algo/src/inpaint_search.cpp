/*
 * Improves the field of matches by offering each searched pixel its neighbours' matches and random
 * offsets, and keeping whichever is strictly closer. search_pass cuts the domain into bands,
 * band_pass walks one band in the pass direction and updates the field in place, and improve tries
 * the candidates for one pixel. Candidates compete with the stored distances, so after the image
 * changes rescore has to refresh those before the next pass. A cancelled run leaves the field
 * partly updated.
 */
#include "inpaint_level.hpp"

#include "algo/patch_fill_level.hpp"

#include "base/parallel.hpp"

#include <atomic>
#include <optional>

namespace algo::inpaint {
namespace {

// Used both to cut the bands and to number them for seeding, so the two must keep sharing one
// value.
constexpr std::int64_t kBandRows = 16;

std::uint64_t band_seed(std::uint64_t a, std::uint64_t b, std::uint64_t band) {
  // The product is formed before the exclusive ors. The shift keeps the low 24 bits of b and
  // places them at the top of the word.
  return band * 0x2545F4914F6CDD1Dull ^ a ^ (b << 40);
}

struct Best {
  Match match;
  float distance = kFar;
};

bool usable(const Level &level, std::int64_t x, std::int64_t y) {
  // The range tests come first because candidates may lie outside the image, where the index into
  // centres would be invalid.
  return x >= 0 && y >= 0 && x < level.width && y < level.height && level.centres[level.at(x, y)];
}

// Replaces `best` when the candidate is a source centre and strictly closer; ties and NaN keep
// the current match.
void try_candidate(const Level &level, std::int64_t tx, std::int64_t ty, std::int64_t cx,
                   std::int64_t cy, Best &best) {
  if (!usable(level, cx, cy))
    return;
  // The current distance is the bound, so the comparison may give up early. A pixel still at kFar
  // accepts any finite distance.
  const float d = patch_distance(level, tx, ty, cx, cy, best.distance);
  if (d < best.distance)
    best = {{static_cast<std::int32_t>(cx), static_cast<std::int32_t>(cy)}, d};
}

Best improve(const Level &level, std::int64_t tx, std::int64_t ty, Best best,
             std::optional<Match> horizontal, std::optional<Match> vertical, int e,
             std::uint64_t &state, std::int32_t radius) {
  const auto propagate = [&](std::optional<Match> from, int dx, int dy) {
    if (!from)
      return;
    // The neighbour's match is shifted by the step between the two pixels. In a forward pass, if
    // pixel 9 matched column 40, pixel 10 tries column 41.
    const std::int64_t cx = std::int64_t{from->x} + dx, cy = std::int64_t{from->y} + dy;
    // The current match could only tie with itself, so its distance is not computed again.
    if (cx != best.match.x || cy != best.match.y)
      try_candidate(level, tx, ty, cx, cy, best);
  };
  propagate(horizontal, e, 0);
  propagate(vertical, 0, e);
  // A radius of 8 tries reaches 8, 4, 2 and 1; a radius of 0 tries none. Each offset is taken from
  // the best match so far, so an improvement moves the centre of the smaller steps.
  for (std::int64_t f = radius; f > 0; f >>= 1) {
    const auto span = static_cast<std::uint64_t>(2 * f + 1);
    // The remainder lies in 0 to 2f, which gives an offset from -f to f. Separate statements fix
    // the order of the two draws and keep the sequence repeatable.
    const std::int64_t dx = static_cast<std::int64_t>(splitmix_next(state) % span) - f;
    const std::int64_t dy = static_cast<std::int64_t>(splitmix_next(state) % span) - f;
    if (dx != 0 || dy != 0)
      try_candidate(level, tx, ty, best.match.x + dx, best.match.y + dy, best);
  }
  return best;
}

// One band of rows; vertical propagation stays inside it, so bands are independent.
void band_pass(const Level &level, const PassParams &pass, std::int64_t band_y0,
               std::int64_t band_y1, Field &field) {
  if (level.stopped())
    return;
  const std::int64_t width = level.domain.width();
  const std::int64_t rows = band_y1 - band_y0;
  const bool reverse = pass.direction < 0;
  // The random state depends on the seeds and the band's place in the image, not on the thread or
  // the order in which bands run.
  std::uint64_t state =
      band_seed(pass.seed_a, pass.seed_b, static_cast<std::uint64_t>(band_y0 / kBandRows)) ^
      kSplitMixGamma;
  for (std::int64_t i = 0; i < rows; ++i) {
    if (level.stopped())
      return;
    const std::int64_t t = reverse ? rows - 1 - i : i;
    const std::int64_t y = band_y0 + t;
    for (std::int64_t j = 0; j < width; ++j) {
      const std::int64_t o = reverse ? width - 1 - j : j;
      const std::int64_t x = level.domain.x0 + o;
      const std::size_t d = level.domain_at(x, y);
      if (!level.search[d])
        continue;
      std::optional<Match> horizontal, vertical;
      // The neighbour is the pixel visited just before, at o - 1 going forward and o + 1 in
      // reverse. For direction -1 the cast wraps, and the unsigned subtraction then lands on d +
      // 1.
      if (o - pass.direction >= 0 && o - pass.direction < width)
        horizontal = field.matches[d - static_cast<std::size_t>(pass.direction)];
      // Tested against the band's rows, not the domain's, so no band reads entries that another
      // may be writing.
      if (t - pass.direction >= 0 && t - pass.direction < rows)
        vertical = field.matches[level.domain_at(x, y - pass.direction)];
      const Best best = improve(level, x, y, {field.matches[d], field.distances[d]}, horizontal,
                                vertical, pass.direction, state, pass.radius);
      // Stored at once, because the next pixel of the row propagates from this entry.
      field.matches[d] = best.match;
      field.distances[d] = best.distance;
    }
  }
}

} // namespace

void search_pass(const Level &level, const PassParams &pass, Field &field) {
  std::vector<std::pair<std::int64_t, std::int64_t>> bands;
  for (std::int64_t y = level.domain.y0; y < level.domain.y1;) {
    // Bands end at multiples of 16 image rows. A domain from row 20 to 50 is cut into 20-32, 32-48
    // and 48-50, numbered 1, 2 and 3.
    const std::int64_t end = std::min(level.domain.y1, (y / kBandRows + 1) * kBandRows);
    bands.emplace_back(y, end);
    y = end;
  }
  (void)base::parallel_bands(0, static_cast<std::int64_t>(bands.size()), 1,
                             [&](std::int64_t b0, std::int64_t b1) {
                               for (std::int64_t b = b0; b < b1; ++b)
                                 band_pass(level, pass, bands[static_cast<std::size_t>(b)].first,
                                           bands[static_cast<std::size_t>(b)].second, field);
                             });
}

bool rescore(const Level &level, Field &field) {
  if (level.stopped())
    return true;
  std::atomic<bool> stopped{false};
  (void)base::parallel_bands(
      level.domain.y0, level.domain.y1, 1, [&](std::int64_t y0, std::int64_t y1) {
        for (std::int64_t y = y0; y < y1; ++y) {
          if (level.stopped()) {
            // Bands can run at the same time, hence the atomic flag. Rows not reached keep their
            // old distances, so the field is then a mixture.
            stopped = true;
            return;
          }
          for (std::int64_t x = level.domain.x0; x < level.domain.x1; ++x) {
            const std::size_t d = level.domain_at(x, y);
            // The bound is kFar so that the old distance cannot cut the new one short.
            if (level.search[d])
              field.distances[d] =
                  patch_distance(level, x, y, field.matches[d].x, field.matches[d].y, kFar);
          }
        }
      });
  return stopped || level.stopped();
}

} // namespace algo::inpaint
