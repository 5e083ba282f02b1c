#pragma once
// The minimum s-t cut behind every graph-cut segmentation: undecided pixels are nodes with a
// capacity to the source and to the sink, neighbours are joined by pairs of arcs. The source
// side of the cut means foreground for every caller.
//
// Calling order: construct with the node count and an edge hint, add the terminal weights of
// each node, add the edges, solve once with `max_flow`, then read `source_side` for each node
// when it completed. A cancelled graph is in an intermediate state and is dropped unread. A
// graph belongs to one thread; capacities are not validated.

#include "base/cancel.hpp"

#include <cstdint>
#include <vector>

namespace algo {

inline constexpr std::uint32_t kNoArc = 0xFFFFFFFFu;
inline constexpr std::uint32_t kTerminalArc = 0xFFFFFFFEu;
inline constexpr std::uint32_t kOrphanArc = 0xFFFFFFFDu;
inline constexpr float kFlowEpsilon = 1e-5f;

struct FlowGraph {
  // Per node.
  std::vector<std::uint32_t> first;
  std::vector<float> terminal; // > 0 from the source, < 0 (magnitude) to the sink
  std::vector<std::uint32_t> parent;
  std::vector<std::uint8_t> sink_tree;
  std::vector<std::uint32_t> stamp;
  std::vector<std::uint32_t> distance;
  std::vector<std::uint8_t> active;
  // Per arc; arc a and a ^ 1 are the two directions of one edge.
  std::vector<std::uint32_t> head;
  std::vector<std::uint32_t> next;
  std::vector<float> residual;
  double flow = 0;

  FlowGraph(std::uint32_t nodes, std::size_t edge_hint);

  std::uint32_t node_count() const noexcept { return std::uint32_t(first.size()); }
  void add_edge(std::uint32_t i, std::uint32_t j, float cap_ij, float cap_ji);
  // Accumulates: the smaller of the two is settled as flow at once.
  void add_terminal_weights(std::uint32_t i, float source, float sink);
  bool source_side(std::uint32_t i) const noexcept {
    return parent[i] != kNoArc && sink_tree[i] == 0;
  }
};

enum class FlowStatus { completed, cancelled };

// Solves the graph in place; the cancel check is asked on every 1024th node taken from the
// active queue.
[[nodiscard]] FlowStatus max_flow(FlowGraph &graph, const base::CancelCheck &cancel);

} // namespace algo
