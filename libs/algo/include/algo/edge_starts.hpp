#pragma once
// The pixels whose forward edges can touch a graph node when few pixels are undecided: the
// node pixels themselves and the pixels to their left, above, above-left and above-right,
// merged from five ascending streams into one strictly ascending stream. A grid cut visits only
// these instead of every pixel, and adds the same edges in the same order.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace algo {

// Appends the indices in [start, end) whose node map entry is a node (not 0xFFFFFFFF).
void node_pixels(std::span<const std::uint32_t> nodes, std::size_t start, std::size_t end,
                 std::vector<std::size_t> &out);

class EdgeStarts {
public:
  // `pixels` ascending; width at least 1 when it is not empty.
  EdgeStarts(std::span<const std::size_t> pixels, std::size_t width);
  // The next start pixel, or nullopt at the end.
  [[nodiscard]] std::optional<std::size_t> next();

private:
  struct Stream {
    std::size_t position = 0;
    std::optional<std::size_t> head;
  };
  void advance(std::size_t stream);

  std::span<const std::size_t> pixels_;
  std::size_t width_;
  std::array<Stream, 5> streams_;
};

} // namespace algo
