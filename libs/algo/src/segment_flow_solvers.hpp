#pragma once
// The two exact solvers behind `algo::max_flow`; both leave the graph so that the readout gives
// the nodes reachable from the source through residuals above the tolerance.

#include "algo/max_flow.hpp"

namespace algo {

// Boykov-Kolmogorov search trees: small graphs and every graph push-relabel does not accept.
[[nodiscard]] FlowStatus max_flow_search_trees(FlowGraph &graph, const base::CancelCheck &cancel);
// FIFO push-relabel with current arcs and periodic global relabelling: large graphs with
// finite, non-negative capacities and both terminals linked.
[[nodiscard]] FlowStatus max_flow_push_relabel(FlowGraph &graph, const base::CancelCheck &cancel);
// Whether push-relabel takes the graph.
[[nodiscard]] bool push_relabel_accepts(const FlowGraph &graph) noexcept;

} // namespace algo
