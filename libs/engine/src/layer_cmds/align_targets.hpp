#pragma once
// What aligning and distributing start from: the edge named by a command id and the top-most
// selected layers that have content, each with its pixel bounds.

#include "geom/rect.hpp"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace doc {
struct Document;
}

namespace engine {

enum class AlignEdge : std::uint8_t {
  TopEdges,
  VerticalCenters,
  BottomEdges,
  LeftEdges,
  HorizontalCenters,
  RightEdges,
};

// Exactly one of the six names of the command ids ("topEdges" ...), case-sensitive.
std::optional<AlignEdge> parse_align_edge(std::string_view name) noexcept;

// Top and bottom edges and vertical centres work along y.
constexpr bool is_vertical(AlignEdge edge) noexcept { return edge <= AlignEdge::BottomEdges; }

// Twice the coordinate of the edge (2 low, low + high, 2 high): centres stay whole numbers.
std::int64_t doubled_coordinate(const geom::IntRect &rect, AlignEdge edge) noexcept;

struct BoundedTarget {
  std::uint64_t layer = 0;
  geom::IntRect bounds;
};

// The top-most of the ids that have non-empty tree bounds, in document order.
std::vector<BoundedTarget> targets_with_bounds(const doc::Document &document,
                                               const std::vector<std::uint64_t> &ids);

} // namespace engine
