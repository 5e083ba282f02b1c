/*
 * Supplies the measuring side of aligning: edge names become enum values, rectangles become
 * comparable coordinates, and layer ids become targets with bounds.
 */
#include "layer_cmds/align_targets.hpp"

#include "layer_cmds/layer_list_commands.hpp"
#include "layer_cmds/reorder_commands.hpp"

#include "doc/document.hpp"
#include "doc/layer.hpp"
#include "doc/layer_tree.hpp"

#include <array>

namespace engine {

std::optional<AlignEdge> parse_align_edge(std::string_view name) noexcept {
  // The order must match AlignEdge, because the index is cast straight to the enum; is_vertical
  // also relies on the first three being the vertical ones.
  static constexpr std::array<std::string_view, 6> names{
      "topEdges", "verticalCenters", "bottomEdges", "leftEdges", "horizontalCenters", "rightEdges"};
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == name)
      return static_cast<AlignEdge>(i);
  return std::nullopt;
}

std::int64_t doubled_coordinate(const geom::IntRect &rect, AlignEdge edge) noexcept {
  // Widened to 64 bits before doubling or adding. For y from 10 to 21 the top gives 20, the centre
  // 31 and the bottom 42.
  const std::int64_t low = is_vertical(edge) ? rect.y0 : rect.x0;
  const std::int64_t high = is_vertical(edge) ? rect.y1 : rect.x1;
  switch (edge) {
  case AlignEdge::TopEdges:
  case AlignEdge::LeftEdges:
    return 2 * low;
  case AlignEdge::VerticalCenters:
  case AlignEdge::HorizontalCenters:
    return low + high;
  default:
    return 2 * high;
  }
}

std::vector<BoundedTarget> targets_with_bounds(const doc::Document &document,
                                               const std::vector<std::uint64_t> &ids) {
  std::vector<BoundedTarget> out;
  for (const std::uint64_t id : layer_paths_for_ids(document, ids)) {
    const doc::Layer *layer = doc::find_layer_by_id(document.layers, id);
    const auto bounds = layer ? layer_tree_bounds(*layer) : std::nullopt;
    // Ids without a layer, without bounds or with empty bounds are dropped, so the result can be
    // empty and callers must check it.
    if (bounds && !bounds->empty())
      out.push_back({id, *bounds});
  }
  return out;
}

} // namespace engine
