/*
 * Lists, in ascending order and without repeats, the pixels whose forward grid edges can touch one
 * of the given pixels. Five streams each shift the input by a fixed neighbour offset, and next()
 * merges their heads. The merge works only if the input pixels are ascending, which is how
 * node_pixels collects them.
 */
#include "algo/edge_starts.hpp"

namespace algo {
namespace {

// The value stream k gives for pixel p, or none when p has no such neighbour.
std::optional<std::size_t> stream_value(std::size_t k, std::size_t p, std::size_t w) {
  const std::size_t x = p % w;
  switch (k) {
  case 0:
    return p;
  case 1:
    return x != 0 ? std::optional(p - 1) : std::nullopt;
  case 2:
    return p >= w ? std::optional(p - w) : std::nullopt;
  case 3:
    return p >= w && x != 0 ? std::optional(p - w - 1) : std::nullopt;
  default:
    return p >= w && x + 1 < w ? std::optional(p - w + 1) : std::nullopt;
  }
}

} // namespace

void node_pixels(std::span<const std::uint32_t> nodes, std::size_t start, std::size_t end,
                 std::vector<std::size_t> &out) {
  for (std::size_t i = start; i < end && i < nodes.size(); ++i)
    if (nodes[i] != 0xFFFFFFFFu)
      out.push_back(i);
}

EdgeStarts::EdgeStarts(std::span<const std::size_t> pixels, std::size_t width)
    : pixels_(pixels), width_(width) {
  for (std::size_t k = 0; k < streams_.size(); ++k)
    advance(k);
}

void EdgeStarts::advance(std::size_t k) {
  Stream &s = streams_[k];
  s.head.reset();
  while (s.position < pixels_.size() && !s.head)
    s.head = stream_value(k, pixels_[s.position++], width_);
}

// Every stream whose head equals the smallest value advances, which removes repeats. At width 4
// with pixels 5 and 6, pixel 5 is both an input and the left neighbour of 6, yet it is returned
// once.
std::optional<std::size_t> EdgeStarts::next() {
  std::optional<std::size_t> smallest;
  for (const Stream &s : streams_)
    if (s.head && (!smallest || *s.head < *smallest))
      smallest = s.head;
  if (smallest)
    for (std::size_t k = 0; k < streams_.size(); ++k)
      if (streams_[k].head == smallest)
        advance(k);
  return smallest;
}

} // namespace algo
