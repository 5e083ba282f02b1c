// The augmenting-path solver on two search trees (Boykov and Kolmogorov): a source tree and a
// sink tree grow until they touch, the path through the touching arc is saturated, and the
// nodes cut off by the saturation are re-attached (adopted) or freed.
#include "algo/max_flow.hpp"

#include "segment_flow_solvers.hpp"

#include <algorithm>
#include <cmath>
#include <deque>

namespace algo {

FlowGraph::FlowGraph(std::uint32_t nodes, std::size_t edge_hint)
    : first(nodes, kNoArc), terminal(nodes, 0.0f), parent(nodes, kNoArc), sink_tree(nodes, 0),
      stamp(nodes, 0), distance(nodes, 0), active(nodes, 0) {
  head.reserve(2 * edge_hint);
  next.reserve(2 * edge_hint);
  residual.reserve(2 * edge_hint);
}

// Arcs are stored in pairs, so the reverse of arc a is a ^ 1: the third edge gets arcs 4 and 5,
// and 4 ^ 1 is 5. This holds only while head, next and residual grow two at a time. An arc's tail
// is not stored; it is the head of its partner.
void FlowGraph::add_edge(std::uint32_t i, std::uint32_t j, float cap_ij, float cap_ji) {
  const auto a = std::uint32_t(head.size());
  head.push_back(j);
  next.push_back(first[i]);
  residual.push_back(cap_ij);
  first[i] = a;
  head.push_back(i);
  next.push_back(first[j]);
  residual.push_back(cap_ji);
  first[j] = a + 1;
}

// Folds the new weights into the net terminal capacity: whatever could run from source to sink
// through this node alone is counted in flow at once. With terminal 3, adding source 1 and sink 5
// gives source 4, adds 4 to flow and leaves terminal at -1, a sink capacity of 1.
void FlowGraph::add_terminal_weights(std::uint32_t i, float source, float sink) {
  const float d = terminal[i];
  if (d > 0)
    source += d;
  else
    sink -= d;
  flow += std::fmin(source, sink);
  terminal[i] = source - sink;
}

namespace {

constexpr std::uint32_t kFar = 0xFFFFFFFFu;

// The parent array carries each node's state: kNoArc is free, kTerminalArc a root, kOrphanArc
// waiting for adoption, and other values are the arc from the node up to its parent. sink_tree
// means something only for nodes that are not free.
class SearchTrees {
public:
  SearchTrees(FlowGraph &g, const base::CancelCheck &cancel) : g_(g), cancel_(cancel) {}

  FlowStatus run() {
    initialise();
    std::uint64_t pops = 0;
    while (!queue_.empty()) {
      const std::uint32_t i = queue_.front();
      queue_.pop_front();
      // Stopping here leaves the residuals and flow of the paths augmented so far in the graph.
      if (++pops % 1024 == 0 && base::cancelled(cancel_))
        return FlowStatus::cancelled;
      g_.active[i] = 0;
      // Freeing a node does not take it out of the queue, so entries for free nodes are dropped
      // here.
      if (g_.parent[i] == kNoArc)
        continue;
      const std::uint32_t touching = grow(i);
      if (touching == kNoArc)
        continue;
      // grow stops at the first touching arc, so i goes back to the front to have its other arcs
      // scanned after this augmentation. If adoption frees it meanwhile, the parent test above
      // discards it.
      if (!g_.active[i]) {
        g_.active[i] = 1;
        queue_.push_front(i);
      }
      // augment expects an arc from the source tree into the sink tree; an arc found from the sink
      // side points the other way and is swapped for its partner.
      augment(g_.sink_tree[i] ? touching ^ 1u : touching);
      adopt_orphans();
    }
    return FlowStatus::completed;
  }

private:
  // Flow leaves a source-tree node along a but enters a sink-tree node along the partner of a.
  // Growth passes the node's own tree; adoption passes the opposite, because there the neighbour
  // has to supply the node.
  float usable_from(std::uint32_t a, bool sink) const {
    return sink ? g_.residual[a ^ 1u] : g_.residual[a];
  }

  void activate(std::uint32_t j) {
    if (!g_.active[j]) {
      g_.active[j] = 1;
      queue_.push_back(j);
    }
  }

  // Roots are nodes with net terminal capacity beyond the epsilon, at distance 1. Flags and stamps
  // are cleared because a stale active flag would make activate skip the node.
  void initialise() {
    for (std::uint32_t i = 0; i < g_.node_count(); ++i) {
      g_.active[i] = 0;
      g_.stamp[i] = 0;
      if (std::fabs(g_.terminal[i]) > kFlowEpsilon) {
        g_.sink_tree[i] = g_.terminal[i] < 0;
        g_.parent[i] = kTerminalArc;
        g_.distance[i] = 1;
        activate(i);
      } else {
        g_.parent[i] = kNoArc;
      }
    }
  }

  // The arc from i into the other tree, or none.
  std::uint32_t grow(std::uint32_t i) {
    const bool sink = g_.sink_tree[i];
    for (std::uint32_t a = g_.first[i]; a != kNoArc; a = g_.next[a]) {
      if (!(usable_from(a, sink) > kFlowEpsilon))
        continue;
      const std::uint32_t j = g_.head[a];
      if (g_.parent[j] == kNoArc) {
        g_.sink_tree[j] = g_.sink_tree[i];
        // Arc a runs from i to j, so its partner is the one that leads from the child j up to i.
        g_.parent[j] = a ^ 1u;
        g_.stamp[j] = g_.stamp[i];
        g_.distance[j] = g_.distance[i] + 1;
        activate(j);
      } else if (g_.sink_tree[j] != g_.sink_tree[i]) {
        return a;
      } else if (g_.stamp[j] <= g_.stamp[i] && g_.distance[j] > g_.distance[i]) {
        // A shorter route within the same tree: if i is at distance 3 and j at 7, j moves under i
        // and gets 4. The stamp test keeps j's distance from being replaced by one computed
        // earlier.
        g_.parent[j] = a ^ 1u;
        g_.stamp[j] = g_.stamp[i];
        g_.distance[j] = g_.distance[i] + 1;
      }
    }
    return kNoArc;
  }

  void make_orphan(std::uint32_t x) {
    g_.parent[x] = kOrphanArc;
    orphans_.push_back(x);
  }

  // The first pair of walks finds the bottleneck, the second applies it. In the source tree flow
  // runs from parent to child, against the parent arc, so the partner's residual limits it; in the
  // sink tree the parent arc itself does.
  void augment(std::uint32_t m) {
    const std::uint32_t s = g_.head[m ^ 1u], t = g_.head[m];
    float delta = g_.residual[m];
    std::uint32_t x = s;
    for (; g_.parent[x] != kTerminalArc; x = g_.head[g_.parent[x]])
      delta = std::fmin(delta, g_.residual[g_.parent[x] ^ 1u]);
    delta = std::fmin(delta, g_.terminal[x]);
    for (x = t; g_.parent[x] != kTerminalArc; x = g_.head[g_.parent[x]])
      delta = std::fmin(delta, g_.residual[g_.parent[x]]);
    delta = std::fmin(delta, -g_.terminal[x]);

    g_.residual[m ^ 1u] += delta;
    g_.residual[m] -= delta;
    for (x = s; g_.parent[x] != kTerminalArc;) {
      const std::uint32_t p = g_.parent[x];
      g_.residual[p] += delta;
      g_.residual[p ^ 1u] -= delta;
      // The next node has to be taken from the saved arc, since make_orphan overwrites the parent
      // of x.
      const std::uint32_t up = g_.head[p];
      if (g_.residual[p ^ 1u] <= kFlowEpsilon)
        make_orphan(x);
      x = up;
    }
    g_.terminal[x] -= delta;
    // A root whose terminal capacity is used up becomes an orphan too, and may go on in the tree
    // below another node.
    if (g_.terminal[x] <= kFlowEpsilon)
      make_orphan(x);
    for (x = t; g_.parent[x] != kTerminalArc;) {
      const std::uint32_t p = g_.parent[x];
      g_.residual[p ^ 1u] += delta;
      g_.residual[p] -= delta;
      const std::uint32_t up = g_.head[p];
      if (g_.residual[p] <= kFlowEpsilon)
        make_orphan(x);
      x = up;
    }
    g_.terminal[x] += delta;
    if (g_.terminal[x] >= -kFlowEpsilon)
      make_orphan(x);
    g_.flow += double(delta);
    // Advancing the time makes the distances stamped before this augmentation count as unverified.
    ++time_;
  }

  // Distance from j to its tree's terminal through valid parents, or kFar when its chain ends
  // in an orphan.
  std::uint32_t origin_distance(std::uint32_t j) {
    std::uint32_t d = 0;
    for (std::uint32_t y = j;;) {
      // A node stamped in this round has a verified distance, so the walk can end there: two steps
      // up to a node at 3 gives 5. The comparison is arranged so that the sum cannot wrap.
      if (g_.stamp[y] == time_)
        return g_.distance[y] >= kFar - d ? kFar : d + g_.distance[y];
      if (g_.parent[y] == kOrphanArc)
        return kFar;
      ++d;
      if (g_.parent[y] == kTerminalArc) {
        g_.stamp[y] = time_;
        g_.distance[y] = 1;
        return d;
      }
      y = g_.head[g_.parent[y]];
    }
  }

  // Takes as parent the neighbour in the same tree that is nearest the terminal, can supply x and
  // whose chain reaches a root; without one, x becomes free.
  void adopt(std::uint32_t x) {
    const bool sink = g_.sink_tree[x];
    std::uint32_t best = kNoArc, d_min = kFar;
    for (std::uint32_t a = g_.first[x]; a != kNoArc; a = g_.next[a]) {
      const std::uint32_t j = g_.head[a];
      if (!(usable_from(a, !sink) > kFlowEpsilon) || g_.sink_tree[j] != g_.sink_tree[x] ||
          g_.parent[j] == kNoArc)
        continue;
      const std::uint32_t d = origin_distance(j);
      if (d == kFar)
        continue;
      if (d < d_min) {
        best = a;
        d_min = d;
      }
      // Stores the verified distances along the walked chain so later orphans stop early: with d =
      // 5, j gets 5, the next node 4, up to the first node already stamped.
      std::uint32_t k = d;
      for (std::uint32_t y = j; g_.stamp[y] != time_; y = g_.head[g_.parent[y]]) {
        g_.stamp[y] = time_;
        g_.distance[y] = k--;
      }
    }
    if (best != kNoArc) {
      g_.parent[x] = best;
      g_.stamp[x] = time_;
      g_.distance[x] = d_min + 1;
      return;
    }
    g_.parent[x] = kNoArc;
    for (std::uint32_t a = g_.first[x]; a != kNoArc; a = g_.next[a]) {
      const std::uint32_t j = g_.head[a];
      const std::uint32_t pj = g_.parent[j];
      if (pj == kNoArc || g_.sink_tree[j] != sink)
        continue;
      // Neighbours that could supply x become active again, so that growth can claim it later.
      if (usable_from(a, !sink) > kFlowEpsilon)
        activate(j);
      // Children of a freed node must be orphaned as well, or their parent chains would lead into
      // a free node.
      if (pj != kTerminalArc && pj != kOrphanArc && g_.head[pj] == x)
        make_orphan(j);
    }
  }

  void adopt_orphans() {
    // adopt can append further orphans, so the loop runs until none are left.
    while (!orphans_.empty()) {
      const std::uint32_t x = orphans_.front();
      orphans_.pop_front();
      adopt(x);
    }
  }

  FlowGraph &g_;
  const base::CancelCheck &cancel_;
  std::deque<std::uint32_t> queue_, orphans_;
  std::uint32_t time_ = 0;
};

} // namespace

FlowStatus max_flow_search_trees(FlowGraph &graph, const base::CancelCheck &cancel) {
  return SearchTrees(graph, cancel).run();
}

FlowStatus max_flow(FlowGraph &graph, const base::CancelCheck &cancel) {
  return push_relabel_accepts(graph) ? max_flow_push_relabel(graph, cancel)
                                     : max_flow_search_trees(graph, cancel);
}

} // namespace algo
