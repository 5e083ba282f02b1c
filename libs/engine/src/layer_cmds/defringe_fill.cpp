/*
 * Replaces the colour of opaque pixels near transparency by growing inner colour outward in
 * passes. Pixels are first sorted into clear ones, known ones deep enough inside to be trusted as
 * sources, and a front still to be filled. Each pass fills the front pixels that touch a known
 * one, marks them known and leaves the rest for the next pass. The block must hold four floats per
 * pixel, row by row, for the given width and height.
 */
#include "layer_cmds/defringe_fill.hpp"

#include "algo/distance_transform.hpp"

#include <array>
#include <memory>
#include <utility>
#include <vector>

namespace engine {
namespace {

// Alpha at or below this value counts as transparent, so almost invisible pixels neither give nor
// receive colour.
constexpr float transparent_alpha = 0.01f;

// Left, right, above, below, then the four corners.
constexpr std::array<std::pair<int, int>, 8> neighbours{
    {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, -1}, {1, -1}, {-1, 1}, {1, 1}}};

} // namespace

void defringe_fill(std::span<float> rgba, std::size_t width, std::size_t height,
                   std::uint32_t fringe) {
  const std::size_t count = width * height;
  const auto clear = std::make_unique<bool[]>(count);
  bool any = false;
  for (std::size_t i = 0; i < count; ++i)
    any |= clear[i] = rgba[i * 4 + 3] <= transparent_alpha;
  if (!any)
    return;
  const std::vector<float> distance =
      algo::distance_transform(std::span<const bool>(clear.get(), count), width, height);
  std::vector<bool> known(count);
  std::vector<std::size_t> front;
  for (std::size_t i = 0; i < count; ++i) {
    // The limit itself belongs to the fringe: with a fringe of 2, a pixel at distance 2 is
    // refilled and one at distance 3 is a source. Clear pixels enter neither group, so their
    // colour never spreads.
    known[i] = !clear[i] && distance[i] > static_cast<float>(fringe);
    if (!clear[i] && !known[i])
      front.push_back(i);
  }
  std::vector<std::pair<std::size_t, std::array<float, 3>>> found;
  std::vector<std::size_t> next;
  while (!front.empty()) {
    found.clear();
    next.clear();
    for (const std::size_t i : front) {
      const auto x = static_cast<std::int64_t>(i % width), y = static_cast<std::int64_t>(i / width);
      std::array<float, 3> sum{0, 0, 0};
      int seen = 0;
      for (const auto &[dx, dy] : neighbours) {
        const std::int64_t nx = x + dx, ny = y + dy;
        if (nx < 0 || ny < 0 || nx >= std::int64_t(width) || ny >= std::int64_t(height))
          continue;
        const std::size_t n = std::size_t(ny) * width + std::size_t(nx);
        if (!known[n])
          continue;
        for (std::size_t c = 0; c < 3; ++c)
          sum[c] += rgba[n * 4 + c];
        ++seen;
      }
      if (seen == 0) {
        next.push_back(i);
        continue;
      }
      // A plain mean of the known neighbours, with corners weighing as much as sides: reds of 0.2
      // and 0.4 give 0.3.
      for (float &v : sum)
        v /= static_cast<float>(seen);
      found.emplace_back(i, sum);
    }
    // No front pixel touches a known one, so further passes could change nothing. This happens
    // when a shape is too thin to have an inside; its pixels keep their own colour.
    if (found.empty())
      return;
    // Results are written only after the whole front was read, so a pass does not depend on the
    // order in which pixels are visited.
    for (const auto &[i, colour] : found) {
      for (std::size_t c = 0; c < 3; ++c)
        rgba[i * 4 + c] = colour[c];
      known[i] = true;
    }
    front.swap(next);
  }
}

} // namespace engine
