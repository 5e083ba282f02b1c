/*
 * Fills the hole of a level from its rim inwards and leaves behind a starting field for the target
 * pixels. In each step the unknown pixels with a known neighbour form the front, the known pixels
 * around them are matched to source patches, and those matches vote on the front's values. The new
 * values are written to the image and count as known in the next step. Matching and voting read
 * the state the step began with, and writes to the image wait until the whole front has been
 * predicted. Targets that never got a match receive a random source at the end.
 */
#include "algo/patch_match.hpp"

#include "base/parallel.hpp"

#include <algorithm>
#include <cmath>

namespace algo {
namespace {

bool usable(const PatchFillLevel &l, std::int64_t x, std::int64_t y) noexcept {
  return x >= 0 && y >= 0 && l.inside(x, y) && l.valid_source[l.index(x, y)] == 1;
}

struct Window {
  std::int64_t x0, y0, x1, y1; // inclusive
};

// Clipped to the image, so callers can index the window without further tests.
Window window_around(const PatchFillLevel &l, std::int64_t x, std::int64_t y) noexcept {
  const std::int64_t r = l.radius;
  return {std::max<std::int64_t>(x - r, 0), std::max<std::int64_t>(y - r, 0),
          std::min<std::int64_t>(x + r, std::int64_t(l.width) - 1),
          std::min<std::int64_t>(y + r, std::int64_t(l.height) - 1)};
}

// Tries the pixel's earlier match, the shifted matches of its four neighbours, eight random
// sources and then a shrinking search. Distances count just the known pixels of the target window.
// The field is read here and not written, so many pixels can be matched at once.
FrontMatch match_one(const PatchFillLevel &l, std::size_t p, const NearestNeighbourField &field,
                     std::span<const std::uint8_t> has_match, std::span<const std::uint8_t> known,
                     std::uint64_t seed_x, std::uint64_t step) {
  const auto x = static_cast<std::int64_t>(p % l.width), y = static_cast<std::int64_t>(p / l.width);
  PatchPos best{0, 0};
  float best_d = kNoDistance;
  const auto try_candidate = [&](std::int64_t cx, std::int64_t cy) {
    if (!usable(l, cx, cy))
      return;
    const float d = patch_distance(l, static_cast<std::int32_t>(x), static_cast<std::int32_t>(y),
                                   static_cast<std::int32_t>(cx), static_cast<std::int32_t>(cy),
                                   kNoDistance, known);
    if (d < best_d) {
      best = {static_cast<std::int32_t>(cx), static_cast<std::int32_t>(cy)};
      best_d = d;
    }
  };
  // The earlier match is scored again because known has grown since, which changes its distance.
  if (has_match[p] && usable(l, field[p].x, field[p].y))
    try_candidate(field[p].x, field[p].y);
  const std::int64_t dirs[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
  for (const auto &d : dirs) {
    const std::int64_t nx = x + d[0], ny = y + d[1];
    if (!l.inside(nx, ny) || !has_match[l.index(nx, ny)])
      continue;
    const PatchPos n = field[l.index(nx, ny)];
    // If the right neighbour matches (30, 5), this pixel tries (29, 5), which keeps the two side
    // by side in the source.
    try_candidate(std::int64_t{n.x} - d[0], std::int64_t{n.y} - d[1]);
  }
  // Seeding from the pixel and the step gives the same candidates however the pixels are shared
  // among threads.
  std::uint64_t state = (std::uint64_t{p} * 0x9e3779b9ull) ^ seed_x ^ (step << 48) ^ kSplitMixGamma;
  // At least 1, so that the remainder below is defined when there are no sources. The default
  // position then used must still pass usable.
  const std::size_t count = std::max<std::size_t>(l.sources.size(), 1);
  for (int i = 0; i < 8; ++i) {
    const std::uint64_t u = splitmix_next(state);
    const std::size_t k = static_cast<std::size_t>(u % count);
    const PatchPos c = k < l.sources.size() ? l.sources[k] : PatchPos{};
    try_candidate(c.x, c.y);
  }
  // Starts with a reach of the longer image side and halves it: 640 x 480 gives 640, 320, 160, 80,
  // 40, 20, 10, 5, 2, 1. The centre follows best as it improves.
  for (std::int64_t u = static_cast<std::int32_t>(std::max(l.width, l.height)); u > 0; u >>= 1) {
    const std::uint64_t u1 = splitmix_mix(state + kSplitMixGamma);
    state += 2 * kSplitMixGamma;
    const std::uint64_t u2 = splitmix_mix(state);
    const auto span = static_cast<std::uint64_t>(2 * u + 1);
    try_candidate(std::int64_t{best.x} + static_cast<std::int64_t>(u1 % span) - u,
                  std::int64_t{best.y} + static_cast<std::int64_t>(u2 % span) - u);
  }
  // If no candidate was accepted, the distance is still kNoDistance and record_matches drops the
  // entry, so the placeholder position does not reach the field.
  return {p, best.x, best.y, best_d};
}

// sigma = 2 max(75th percentile, 1e-6), or 2 without distances.
float weight_scale(std::vector<float> finite) {
  if (finite.empty())
    return 2.0f;
  const std::size_t n = finite.size();
  // With 8 distances the rank is 6, the seventh smallest; with one it is 0.
  const std::size_t rank = std::min(n - 1, 3 * n / 4);
  std::nth_element(finite.begin(), finite.begin() + static_cast<std::ptrdiff_t>(rank),
                   finite.end());
  // The floor keeps sigma above zero when the matches are exact, where -d / sigma would otherwise
  // be 0 / 0.
  return 2.0f * std::max(finite[rank], 1e-6f);
}

} // namespace

// Resumes the scan at the cursor, which must start at 0 for a new front. A diagonal known
// neighbour is not enough. The known mask must not change until the front is complete, or pixels
// of the next ring would join this one.
std::optional<std::size_t> next_front_pixel(const PatchFillLevel &l,
                                            std::span<const std::size_t> remaining,
                                            std::span<const std::uint8_t> known, std::size_t &at) {
  while (at < remaining.size()) {
    const std::size_t p = remaining[at++];
    const auto x = static_cast<std::int64_t>(p % l.width),
               y = static_cast<std::int64_t>(p / l.width);
    const std::int64_t dirs[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    for (const auto &d : dirs)
      if (l.inside(x + d[0], y + d[1]) && known[l.index(x + d[0], y + d[1])])
        return p;
  }
  return std::nullopt;
}

std::vector<FrontMatch>
match_front_patches(const PatchFillLevel &l, std::span<const std::size_t> pixels,
                    const NearestNeighbourField &field, std::span<const std::uint8_t> has_match,
                    std::span<const std::uint8_t> known, std::uint64_t seed_x, std::uint64_t step) {
  // Sized beforehand so that bands write to separate slots and the results keep the order of
  // pixels.
  std::vector<FrontMatch> out(pixels.size());
  (void)base::parallel_bands(
      0, static_cast<std::int64_t>(pixels.size()), 16, [&](std::int64_t b, std::int64_t e) {
        for (std::int64_t i = b; i < e; ++i)
          out[static_cast<std::size_t>(i)] = match_one(l, pixels[static_cast<std::size_t>(i)],
                                                       field, has_match, known, seed_x, step);
      });
  return out;
}

namespace {

// What one peel sees: the pixels known so far and the per-step state of the matches.
struct Peel {
  // has_match lasts for the whole peel, while claimed is scratch space that is zero again after
  // each use.
  std::vector<std::uint8_t> known, has_match, claimed;
  std::vector<std::size_t> remaining; // hole pixels not yet known, in raster order
  // Finite just for pixels matched in the current step; predict_front takes it as the sign that a
  // pixel may vote.
  std::vector<float> step_distance;
};

std::vector<std::size_t> collect_front(const PatchFillLevel &l, const Peel &peel) {
  std::vector<std::size_t> front;
  std::size_t at = 0;
  while (const auto f = next_front_pixel(l, peel.remaining, peel.known, at))
    front.push_back(*f);
  return front;
}

// The known pixels in the windows of the front, each once, in window order.
std::vector<std::size_t> collect_candidates(const PatchFillLevel &l, Peel &peel,
                                            std::span<const std::size_t> front) {
  std::vector<std::size_t> candidates;
  for (const std::size_t f : front) {
    const Window win = window_around(l, std::int64_t(f % l.width), std::int64_t(f / l.width));
    for (std::int64_t y = win.y0; y <= win.y1; ++y)
      for (std::int64_t x = win.x0; x <= win.x1; ++x)
        if (const std::size_t q = l.index(x, y); peel.known[q] && !peel.claimed[q]) {
          peel.claimed[q] = 1;
          candidates.push_back(q);
        }
  }
  // Clears the touched entries alone, which is cheaper than wiping a mask the size of the image.
  for (const std::size_t q : candidates)
    peel.claimed[q] = 0;
  return candidates;
}

// Records the finite matches in the field; their distances, for the weight scale.
std::vector<float> record_matches(std::span<const FrontMatch> matches, NearestNeighbourField &field,
                                  Peel &peel) {
  std::vector<float> finite;
  for (const FrontMatch &m : matches) {
    if (!std::isfinite(m.distance))
      continue;
    field[m.pixel] = {m.sx, m.sy};
    peel.has_match[m.pixel] = 1;
    peel.step_distance[m.pixel] = m.distance;
    finite.push_back(m.distance);
  }
  return finite;
}

// The weighted mean of what the matched neighbours predict for each front pixel.
std::vector<std::pair<std::size_t, std::vector<float>>>
predict_front(const PatchFillLevel &l, const NearestNeighbourField &field, const Peel &peel,
              std::span<const std::size_t> front, float sigma) {
  const auto stride = static_cast<std::size_t>(l.stride);
  std::vector<std::pair<std::size_t, std::vector<float>>> filled;
  std::vector<float> acc(stride);
  for (const std::size_t f : front) {
    const auto fx = std::int64_t(f % l.width), fy = std::int64_t(f / l.width);
    const Window win = window_around(l, fx, fy);
    std::fill(acc.begin(), acc.end(), 0.0f);
    float weights = 0;
    for (std::int64_t y = win.y0; y <= win.y1; ++y)
      for (std::int64_t x = win.x0; x <= win.x1; ++x) {
        const std::size_t q = l.index(x, y);
        const float d = peel.step_distance[q];
        // The match is shifted by the offset from the voter to the front pixel. If (9, 10) matches
        // (50, 20), it predicts for (10, 10) the value at (51, 20).
        const std::int64_t sx = std::int64_t{field[q].x} + (fx - x);
        const std::int64_t sy = std::int64_t{field[q].y} + (fy - y);
        if (!std::isfinite(d) || !l.inside(sx, sy))
          continue;
        // The floor stops the weight from underflowing to zero, so a front pixel with poor matches
        // alone still gets a value. At d = sigma the weight is about 0.37.
        const float w = std::max(std::exp(-d / sigma), 1e-8f);
        const float *src = l.image.data() + l.index(sx, sy) * stride;
        for (std::size_t k = 0; k < stride; ++k)
          acc[k] += w * src[k];
        weights += w;
      }
    // A pixel without a voter is left out and stays in remaining for a later step.
    if (weights > 0) {
      std::vector<float> value(stride);
      for (std::size_t k = 0; k < stride; ++k)
        value[k] = acc[k] / weights;
      filled.emplace_back(f, std::move(value));
    }
  }
  return filled;
}

} // namespace

// Returns false when stopped; the image may then be partly filled and the final random matches are
// not assigned. True does not promise a full hole, since the loop also ends when no front can be
// found or predicted.
bool onion_peel(PatchFillLevel &l, NearestNeighbourField &field, std::uint64_t seed,
                std::uint64_t &random_state) {
  const std::size_t pixels = l.target.size();
  const auto stride = static_cast<std::size_t>(l.stride);
  Peel peel{std::vector<std::uint8_t>(pixels),
            std::vector<std::uint8_t>(pixels, 0),
            std::vector<std::uint8_t>(pixels, 0),
            {},
            std::vector<float>(pixels, kNoDistance)};
  for (std::size_t p = 0; p < pixels; ++p) {
    peel.known[p] = l.hole[p] ? 0 : 1;
    if (l.hole[p])
      peel.remaining.push_back(p);
  }
  const std::uint64_t seed_x = seed ^ 0xc104e00ull;
  for (std::uint64_t step = 0;; ++step) {
    if (l.stopped())
      return false;
    const std::vector<std::size_t> front = collect_front(l, peel);
    if (front.empty())
      break;
    const std::vector<std::size_t> candidates = collect_candidates(l, peel, front);
    const std::vector<FrontMatch> matches =
        match_front_patches(l, candidates, field, peel.has_match, peel.known, seed_x, step);
    const float sigma = weight_scale(record_matches(matches, field, peel));
    const auto filled = predict_front(l, field, peel, front, sigma);
    // Without this reset, a pixel whose match fails in a later step would vote with a distance
    // from this one.
    for (const FrontMatch &m : matches)
      peel.step_distance[m.pixel] = kNoDistance;
    if (filled.empty())
      break; // nothing could be predicted: stop rather than peel the same front forever
    for (const auto &[f, value] : filled) {
      std::copy(value.begin(), value.end(),
                l.image.begin() + static_cast<std::ptrdiff_t>(f * stride));
      peel.known[f] = 1;
    }
    // At least one pixel became known, so the list shrinks and the loop ends. Erasing keeps the
    // raster order.
    std::erase_if(peel.remaining, [&](std::size_t p) { return peel.known[p] != 0; });
  }
  const std::size_t count = std::max<std::size_t>(l.sources.size(), 1);
  for (std::size_t p = 0; p < pixels; ++p)
    if (l.target[p] && !peel.has_match[p]) {
      // The state is drawn from just for unmatched targets, so their number decides how far it
      // advances.
      const auto i = static_cast<std::size_t>(splitmix_next(random_state) % count);
      field[p] = i < l.sources.size() ? l.sources[i] : PatchPos{};
    }
  return true;
}

} // namespace algo
