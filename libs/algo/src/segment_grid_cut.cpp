/*
 * Finds the minimum cut of an 8-connected pixel grid and returns a mask with 1 for foreground.
 * Only pixels with seed 0 become graph nodes; a fixed neighbour is folded into the terminal
 * weights of the node beside it, which keeps the graph small. grid_graph_cut numbers the nodes,
 * adds data weights and then neighbour weights, runs max_flow and reads the side of each node.
 * Cancellation gives nullopt, while sizes that do not fit give an empty mask.
 */
#include "algo/grid_graph_cut.hpp"

#include "algo/edge_starts.hpp"
#include "algo/max_flow.hpp"

#include <cmath>
#include <limits>

namespace algo {
namespace {

struct Step {
  int dx, dy;
  float length;
};
// Half of the eight neighbours, so each pair is visited once, from its earlier pixel in row order.
// No step goes up, which is why qy needs no lower check.
constexpr Step kForward[] = {{1, 0, 1.0f}, {0, 1, 1.0f}, {1, 1, 1.4142135f}, {-1, 1, 1.4142135f}};

float squared_difference(const std::array<float, 3> &p, const std::array<float, 3> &q) {
  const float r = p[0] - q[0], g = p[1] - q[1], b = p[2] - q[2];
  return (r * r + g * g) + b * b;
}

void add_forward_edges(FlowGraph &graph, const RgbImage &image, std::span<const std::uint8_t> seeds,
                       const std::vector<std::uint32_t> &nodes, const PairWeight &pair_weight,
                       std::int64_t x, std::int64_t y) {
  const auto w = std::int64_t(image.width), h = std::int64_t(image.height);
  const std::size_t p = std::size_t(y * w + x);
  for (const Step &step : kForward) {
    const std::int64_t qx = x + step.dx, qy = y + step.dy;
    if (qx < 0 || qx >= w || qy >= h)
      continue;
    const std::size_t q = std::size_t(qy * w + qx);
    const bool p_node = nodes[p] != kNoArc, q_node = nodes[q] != kNoArc;
    if (!p_node && !q_node)
      continue;
    // Diagonal pairs bind less: with add_grid_edges_contrast, equal colours give 50 straight and
    // about 35.4 diagonally.
    const float weight =
        pair_weight(squared_difference(image.pixels[p], image.pixels[q])) / step.length;
    if (p_node && q_node) {
      graph.add_edge(nodes[p], nodes[q], weight, weight);
      continue;
    }
    // A neighbour with seed 1 stands for the source and any other fixed one for the sink, so
    // parting from it costs the same weight as cutting an edge.
    const std::uint32_t node = p_node ? nodes[p] : nodes[q];
    const std::uint8_t fixed = p_node ? seeds[q] : seeds[p];
    if (fixed == 1)
      graph.add_terminal_weights(node, weight, 0.0f);
    else
      graph.add_terminal_weights(node, 0.0f, weight);
  }
}

} // namespace

PairWeight add_grid_edges_contrast(float beta) {
  return [beta](float d2) { return 50.0f * std::exp(-beta * d2); };
}

std::optional<std::vector<std::uint8_t>>
grid_graph_cut(const RgbImage &image, std::span<const float> sink_weights,
               std::span<const float> source_weights, std::span<const std::uint8_t> seeds,
               const base::CancelCheck &cancel, const PairWeight &pair_weight) {
  const std::uint64_t w = image.width, h = image.height;
  // Bounding each side first keeps w * h from overflowing 64 bits; the product limit then keeps
  // node numbers within 32 bits.
  if (w >= (1ull << 31) || h >= (1ull << 31) || w * h > 0xFFFFFFFCull)
    return std::vector<std::uint8_t>{};
  const std::size_t n_pixels = std::size_t(w * h);
  if (sink_weights.size() < n_pixels || source_weights.size() < n_pixels ||
      seeds.size() < n_pixels || image.pixels.size() < n_pixels)
    return std::vector<std::uint8_t>{};

  std::vector<std::uint32_t> nodes(n_pixels, kNoArc);
  std::uint32_t count = 0;
  for (std::size_t k = 0; k < n_pixels; ++k)
    if (seeds[k] == 0)
      nodes[k] = count++;
  std::vector<std::uint8_t> result(seeds.size());
  for (std::size_t k = 0; k < seeds.size(); ++k)
    result[k] = seeds[k] == 1 ? 1 : 0;
  if (count == 0)
    return result;
  if (base::cancelled(cancel))
    return std::nullopt;

  // Each node starts at most four edges to other nodes, so count * 4 covers them all.
  FlowGraph graph(count, std::size_t(count) * 4);
  for (std::size_t k = 0; k < n_pixels; ++k)
    if (nodes[k] != kNoArc)
      graph.add_terminal_weights(nodes[k], source_weights[k], sink_weights[k]);
  // Both branches build the same graph in the same order, since the pixels skipped here have no
  // edge to a node. With 800 pixels, 99 nodes or fewer take the sparse walk.
  if (count < n_pixels / 8) {
    // Few nodes: visit only the pixels whose forward edges can touch one.
    std::vector<std::size_t> pixels;
    node_pixels(nodes, 0, n_pixels, pixels);
    EdgeStarts starts(pixels, std::size_t(w));
    while (const auto p = starts.next())
      add_forward_edges(graph, image, seeds, nodes, pair_weight, std::int64_t(*p % w),
                        std::int64_t(*p / w));
  } else {
    for (std::int64_t y = 0; y < std::int64_t(h); ++y)
      for (std::int64_t x = 0; x < std::int64_t(w); ++x)
        add_forward_edges(graph, image, seeds, nodes, pair_weight, x, y);
  }
  if (base::cancelled(cancel) || max_flow(graph, cancel) == FlowStatus::cancelled)
    return std::nullopt;
  for (std::size_t k = 0; k < n_pixels; ++k)
    if (nodes[k] != kNoArc)
      result[k] = graph.source_side(nodes[k]) ? 1 : 0;
  return result;
}

} // namespace algo
