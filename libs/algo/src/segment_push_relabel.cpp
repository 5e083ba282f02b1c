// Push-relabel with first-in-first-out node selection. Labels: the sink is 0, the source
// n + 2; a node that cannot reach the sink but can reach the source is labelled n + 2 plus its
// distance to the source and sends its excess back along the source-return capacity. While it
// runs, the parent array holds each node's current arc and the distance array its label.
#include "segment_flow_solvers.hpp"

#include <algorithm>
#include <cmath>
#include <deque>

namespace algo {
namespace {

constexpr std::uint32_t kUnreached = 0xFFFFFFFFu;
constexpr double kEpsilon64 = double(kFlowEpsilon);

// Excess is kept in double while the capacities are float. During the run a negative terminal
// value is the sink capacity still open, and a positive one is source capacity that was sent back.
class PushRelabel {
public:
  PushRelabel(FlowGraph &g, const base::CancelCheck &cancel)
      : g_(g), cancel_(cancel), n_(g.node_count()), excess_(n_, 0.0), source_return_(n_, 0.0f) {}

  FlowStatus run() {
    for (std::uint32_t i = 0; i < n_; ++i) {
      g_.active[i] = 0;
      // The whole source capacity enters the node as excess, and the same amount may later return.
      // Clearing terminal lets it collect what returns: a node that starts with 5 and gives back 2
      // ends at 2, which final_labelling reads as unused source capacity.
      if (g_.terminal[i] > kFlowEpsilon) {
        excess_[i] = double(g_.terminal[i]);
        source_return_[i] = g_.terminal[i];
        g_.terminal[i] = 0;
      }
    }
    global_relabel();
    for (std::uint32_t i = 0; i < n_; ++i)
      if (excess_[i] > kEpsilon64)
        activate(i);
    // One unit of work is one arc looked at. After about as many as there are nodes and arcs
    // together, exact labels are computed again.
    const std::uint64_t relabel_work = std::uint64_t(n_) + g_.head.size();
    std::uint64_t work = 0, pops = 0;
    while (!queue_.empty()) {
      const std::uint32_t u = queue_.front();
      queue_.pop_front();
      // A cancelled run skips final_labelling, so parent still holds current arcs and not tree
      // marks.
      if (++pops % 1024 == 0 && base::cancelled(cancel_))
        return FlowStatus::cancelled;
      g_.active[u] = 0;
      discharge(u, work);
      if (work >= relabel_work) {
        global_relabel();
        work = 0;
      }
    }
    // This has to come last because it overwrites the parent array, which serves as the current
    // arcs until then.
    final_labelling();
    return FlowStatus::completed;
  }

private:
  std::uint32_t &label(std::uint32_t i) { return g_.distance[i]; }
  std::uint32_t &current(std::uint32_t i) { return g_.parent[i]; }

  void activate(std::uint32_t i) {
    if (!g_.active[i]) {
      g_.active[i] = 1;
      queue_.push_back(i);
    }
  }

  float take(std::uint32_t u, float limit) { return std::fmin(float(excess_[u]), limit); }

  // Pushes only to targets exactly one label lower, and raises the label of u when none is left,
  // until the excess is gone or no terminal can be reached.
  void discharge(std::uint32_t u, std::uint64_t &work) {
    for (;;) {
      if (excess_[u] <= kEpsilon64)
        return;
      if (label(u) == 1 && g_.terminal[u] < -kFlowEpsilon) {
        const float d = take(u, -g_.terminal[u]);
        g_.terminal[u] += d;
        excess_[u] -= double(d);
        g_.flow += double(d);
        if (excess_[u] <= kEpsilon64)
          return;
      }
      // With the source at n + 2, only label n + 3 may return excess to it.
      if (label(u) == n_ + 3 && source_return_[u] > kFlowEpsilon) {
        const float d = take(u, source_return_[u]);
        source_return_[u] -= d;
        g_.terminal[u] += d;
        excess_[u] -= double(d);
        if (excess_[u] <= kEpsilon64)
          return;
      }
      // Arcs before the current one were already passed over under this label, so the scan resumes
      // where it stopped.
      for (std::uint32_t a = current(u); a != kNoArc; a = g_.next[a]) {
        ++work;
        const std::uint32_t h = g_.head[a];
        // The kUnreached test comes first because adding 1 to that value would wrap to 0.
        if (g_.residual[a] > kFlowEpsilon && label(h) != kUnreached && label(h) + 1 == label(u)) {
          const float d = take(u, g_.residual[a]);
          g_.residual[a] -= d;
          g_.residual[a ^ 1u] += d;
          excess_[u] -= double(d);
          excess_[h] += double(d);
          if (excess_[h] > kEpsilon64)
            activate(h);
          if (excess_[u] <= kEpsilon64) {
            current(u) = a;
            return;
          }
        }
      }
      if (!relabel(u, work))
        return;
    }
  }

  // False when the node can reach no terminal: it keeps its excess and leaves the queue.
  bool relabel(std::uint32_t u, std::uint64_t &work) {
    // The new label is one more than the lowest label reachable through open capacity, with the
    // sink counting as 0 and the source as n + 2: open neighbours at 4 and 7 give 5.
    std::uint32_t m = g_.terminal[u] < -kFlowEpsilon ? 0 : kUnreached;
    if (source_return_[u] > kFlowEpsilon && n_ + 2 < m)
      m = n_ + 2;
    for (std::uint32_t a = g_.first[u]; a != kNoArc; a = g_.next[a]) {
      ++work;
      if (g_.residual[a] > kFlowEpsilon)
        m = std::min(m, label(g_.head[a]));
    }
    if (m == kUnreached)
      return false;
    label(u) = m + 1;
    // A higher label can make arcs usable that were passed over before, so the scan starts again
    // from the first.
    current(u) = g_.first[u];
    return true;
  }

  // Walks backwards from the seeds, which must be labelled before they are queued: h gets a label
  // when it can still send to x, hence the partner's residual.
  void breadth_first(std::deque<std::uint32_t> &queue) {
    while (!queue.empty()) {
      const std::uint32_t x = queue.front();
      queue.pop_front();
      for (std::uint32_t a = g_.first[x]; a != kNoArc; a = g_.next[a]) {
        const std::uint32_t h = g_.head[a];
        if (g_.residual[a ^ 1u] > kFlowEpsilon && label(h) == kUnreached) {
          label(h) = label(x) == kUnreached ? kUnreached : label(x) + 1;
          queue.push_back(h);
        }
      }
    }
  }

  // The order of the two passes matters: nodes that can reach the sink are labelled first, and
  // only the rest get labels leading back to the source.
  void global_relabel() {
    std::deque<std::uint32_t> queue;
    for (std::uint32_t i = 0; i < n_; ++i) {
      label(i) = kUnreached;
      current(i) = g_.first[i];
    }
    for (std::uint32_t i = 0; i < n_; ++i)
      if (g_.terminal[i] < -kFlowEpsilon) {
        label(i) = 1;
        queue.push_back(i);
      }
    breadth_first(queue);
    for (std::uint32_t i = 0; i < n_; ++i)
      if (source_return_[i] > kFlowEpsilon && label(i) == kUnreached) {
        label(i) = n_ + 3;
        queue.push_back(i);
      }
    breadth_first(queue);
  }

  // Marks as source side the nodes reachable from unused source capacity through open arcs; all
  // others stay on the sink side. kTerminalArc is only a visited mark here, not a real tree root.
  void final_labelling() {
    std::deque<std::uint32_t> queue;
    for (std::uint32_t i = 0; i < n_; ++i) {
      g_.parent[i] = kNoArc;
      g_.sink_tree[i] = 1;
    }
    for (std::uint32_t i = 0; i < n_; ++i)
      if (g_.terminal[i] > kFlowEpsilon) {
        g_.parent[i] = kTerminalArc;
        g_.sink_tree[i] = 0;
        queue.push_back(i);
      }
    while (!queue.empty()) {
      const std::uint32_t x = queue.front();
      queue.pop_front();
      for (std::uint32_t a = g_.first[x]; a != kNoArc; a = g_.next[a]) {
        const std::uint32_t h = g_.head[a];
        if (g_.residual[a] > kFlowEpsilon && g_.parent[h] == kNoArc) {
          g_.parent[h] = kTerminalArc;
          g_.sink_tree[h] = 0;
          queue.push_back(h);
        }
      }
    }
  }

  FlowGraph &g_;
  const base::CancelCheck &cancel_;
  // Must stay declared before the two vectors below, whose initialisers use it for their size.
  std::uint32_t n_;
  std::vector<double> excess_;
  std::vector<float> source_return_;
  std::deque<std::uint32_t> queue_;
};

} // namespace

bool push_relabel_accepts(const FlowGraph &graph) noexcept {
  const std::uint32_t n = graph.node_count();
  // The upper limit keeps real labels below kUnreached: the longest return path gives n + 3 + (n -
  // 1) = 2n + 2, which for 0x7FFFFFFE nodes is 0xFFFFFFFE.
  if (n < 4096 || n > 0x7FFFFFFEu)
    return false;
  bool to_source = false, to_sink = false;
  for (const float t : graph.terminal) {
    if (!std::isfinite(t))
      return false;
    to_source |= t > kFlowEpsilon;
    to_sink |= t < -kFlowEpsilon;
  }
  if (!to_source || !to_sink)
    return false;
  // A negative, infinite or NaN capacity makes max_flow use the search trees instead.
  return std::all_of(graph.residual.begin(), graph.residual.end(),
                     [](float r) { return r == 0.0f || (std::isfinite(r) && r > 0.0f); });
}

FlowStatus max_flow_push_relabel(FlowGraph &graph, const base::CancelCheck &cancel) {
  return PushRelabel(graph, cancel).run();
}

} // namespace algo
