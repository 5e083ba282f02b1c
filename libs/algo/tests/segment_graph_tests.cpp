// The max-flow solver and the grid graph cut on small graphs whose minimum cuts are known.

#include "algo/edge_starts.hpp"
#include "algo/grid_graph_cut.hpp"
#include "algo/max_flow.hpp"
#include "algo/segment_source.hpp"
#include "segment_flow_solvers.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

using algo::FlowGraph;
using algo::FlowStatus;

TEST(MaxFlow, TerminalWeightsSettleTheirCommonPartAtOnce) {
  FlowGraph g(1, 0);
  // The smaller of the two weights can flow straight from source to sink, so 3 is booked at once
  // and 2 remains. A positive remainder is capacity from the source, a negative one capacity to
  // the sink.
  g.add_terminal_weights(0, 5, 3);
  EXPECT_DOUBLE_EQ(g.flow, 3);
  EXPECT_FLOAT_EQ(g.terminal[0], 2);
  // The new sink weight 4 first uses up the remaining 2, raising the flow to 5, and leaves -2.
  g.add_terminal_weights(0, 0, 4);
  EXPECT_DOUBLE_EQ(g.flow, 5);
  EXPECT_FLOAT_EQ(g.terminal[0], -2);
}

// The textbook network: s->a 3, s->b 2, a->b 1, a->t 2, b->t 3; max flow 5 with the cut
// around the source.
TEST(MaxFlow, FindsTheMaximumFlowAndTheSourceSide) {
  FlowGraph g(2, 1);
  g.add_terminal_weights(0, 3, 2); // a: settles 2 at once
  g.add_terminal_weights(1, 2, 3); // b: settles 2 at once
  // After the terminal links have settled 4, a has 1 left from the source and b has 1 left to the
  // sink; this edge carries that last unit.
  g.add_edge(0, 1, 1, 0);
  ASSERT_EQ(algo::max_flow(g, {}), FlowStatus::completed);
  EXPECT_DOUBLE_EQ(g.flow, 5);
  // All source capacity is used up, so neither node can still be reached from the source and both
  // count as sink side.
  EXPECT_FALSE(g.source_side(0));
  EXPECT_FALSE(g.source_side(1));
}

TEST(MaxFlow, AChainIsCutAtItsWeakestLink) {
  // source -> 0 -> 1 -> 2 -> 3 -> sink, capacities 9, 4, 1, 6, 9.
  FlowGraph g(4, 3);
  g.add_terminal_weights(0, 9, 0);
  g.add_terminal_weights(3, 0, 9);
  // The inner edges have the same capacity both ways. Only the middle one, of capacity 1, fills
  // up, so nodes 0 and 1 stay reachable from the source and 2 and 3 do not.
  g.add_edge(0, 1, 4, 4);
  g.add_edge(1, 2, 1, 1);
  g.add_edge(2, 3, 6, 6);
  ASSERT_EQ(algo::max_flow(g, {}), FlowStatus::completed);
  EXPECT_NEAR(g.flow, 1, 1e-6);
  const std::vector<bool> side{g.source_side(0), g.source_side(1), g.source_side(2),
                               g.source_side(3)};
  EXPECT_EQ(side, (std::vector<bool>{true, true, false, false}));
}

TEST(MaxFlow, NoSinkLinkLeavesTheReachableSetOnTheSourceSide) {
  FlowGraph g(4, 2);
  g.add_terminal_weights(0, 1, 0);
  g.add_edge(0, 1, 2, 0);
  // Capacity at or below the tolerance counts as none, so the search from the source stops at node
  // 1 although the flow is 0.
  g.add_edge(1, 2, 1e-5f, 0); // exactly the tolerance: saturated
  ASSERT_EQ(algo::max_flow(g, {}), FlowStatus::completed);
  EXPECT_DOUBLE_EQ(g.flow, 0);
  EXPECT_TRUE(g.source_side(0));
  EXPECT_TRUE(g.source_side(1));
  EXPECT_FALSE(g.source_side(2));
  EXPECT_FALSE(g.source_side(3)); // no terminal link and no arcs
}

// A random 4-connected grid with both terminal weights on every node, kept with its
// capacities so that the capacity of the cut read back can be summed.
struct RandomGrid {
  struct Edge {
    std::uint32_t i, j;
    float c;
  };
  // Solving works on the graph itself, so the original capacities are kept apart in these two
  // lists.
  std::vector<std::array<float, 2>> terminals;
  std::vector<Edge> edges;
  FlowGraph graph;

  // 2 x side x side is an upper bound for the edges: a grid of side 40 has 2 x 40 x 39 = 3120 of
  // the 3200 allowed for.
  explicit RandomGrid(std::uint32_t side) : graph(side * side, 2 * side * side) {
    std::uint64_t s = 12345;
    const auto next = [&] {
      // A fixed start value makes the same grid in each run. The unsigned product wraps by design,
      // and the upper bits give capacities from 0 to 9.99 in steps of 0.01.
      s = s * 6364136223846793005ull + 1442695040888963407ull;
      return float((s >> 40) % 1000) / 100.0f;
    };
    for (std::uint32_t i = 0; i < side * side; ++i) {
      // Braces evaluate their elements from left to right, so the source weight is drawn first and
      // the sequence stays reproducible.
      terminals.push_back({next(), next()});
      graph.add_terminal_weights(i, terminals[i][0], terminals[i][1]);
    }
    for (std::uint32_t y = 0; y < side; ++y)
      for (std::uint32_t x = 0; x < side; ++x) {
        const std::uint32_t i = y * side + x;
        if (x + 1 < side)
          edges.push_back({i, i + 1, next()});
        if (y + 1 < side)
          edges.push_back({i, i + side, next()});
      }
    for (const Edge &e : edges)
      graph.add_edge(e.i, e.j, e.c, e.c);
  }

  // Sums the original capacities across the cut that the solved graph reports. By the max-flow
  // min-cut theorem this equals the flow only if the flow is maximal and the sides are read back
  // correctly.
  double cut_capacity(const FlowGraph &solved) const {
    double cut = 0;
    // A node on the source side has its sink link cut, and a node on the sink side its source
    // link.
    for (std::uint32_t i = 0; i < terminals.size(); ++i)
      cut += solved.source_side(i) ? terminals[i][1] : terminals[i][0];
    // Both directions of an edge have the same capacity, so a crossing edge adds c whichever end
    // is on the source side.
    for (const Edge &e : edges)
      if (solved.source_side(e.i) != solved.source_side(e.j))
        cut += e.c;
    return cut;
  }
};

// The min-cut / max-flow equality, below 4096 nodes (search trees) and above (push-relabel).
TEST(MaxFlow, TheReadCutHasTheCapacityOfTheFlow) {
  for (const std::uint32_t side : {40u, 70u}) {
    RandomGrid grid(side);
    // This has to be asked before solving, while the graph is still as built. The sides give 1600
    // and 4900 nodes, one on each side of the limit.
    EXPECT_EQ(algo::push_relabel_accepts(grid.graph), side * side >= 4096);
    ASSERT_EQ(algo::max_flow(grid.graph, {}), FlowStatus::completed);
    // The tolerance grows with the flow because the capacities are floats and rounding adds up
    // over thousands of nodes.
    EXPECT_NEAR(grid.cut_capacity(grid.graph), grid.graph.flow, 1e-3 * grid.graph.flow) << side;
  }
}

TEST(MaxFlow, BothSolversFindTheSameSourceSide) {
  RandomGrid grid(70);
  // The first solver changes its graph, so the copy for the second is made beforehand.
  FlowGraph copy = grid.graph;
  ASSERT_EQ(algo::max_flow_push_relabel(grid.graph, {}), FlowStatus::completed);
  ASSERT_EQ(algo::max_flow_search_trees(copy, {}), FlowStatus::completed);
  EXPECT_NEAR(grid.graph.flow, copy.flow, 1e-3 * copy.flow);
  // Equal flows would not be enough: a graph can have several minimum cuts, and a caller's mask
  // should not depend on which solver ran.
  std::size_t differ = 0;
  for (std::uint32_t i = 0; i < grid.graph.node_count(); ++i)
    differ += grid.graph.source_side(i) != copy.source_side(i);
  EXPECT_EQ(differ, 0u);
}

TEST(MaxFlow, ACancelCheckIsAskedOnlyFromThe1024thPop) {
  // Odd nodes are fed by the source and even nodes drain to the sink, so work is spread along the
  // whole chain and grows with n.
  const auto build = [](std::uint32_t n) {
    FlowGraph g(n, n);
    for (std::uint32_t i = 0; i < n; ++i)
      g.add_terminal_weights(i, i % 2 ? 1.0f : 0.0f, i % 2 ? 0.0f : 1.0f);
    for (std::uint32_t i = 0; i + 1 < n; ++i)
      g.add_edge(i, i + 1, 0.5f, 0.5f);
    return g;
  };
  const base::CancelCheck always = [] { return true; };
  FlowGraph small = build(100);
  // A hundred nodes are finished before the check is first asked, so even a check that answers
  // true does not stop the solve.
  EXPECT_EQ(algo::max_flow(small, always), FlowStatus::completed);
  FlowGraph large = build(5000);
  EXPECT_EQ(algo::max_flow(large, always), FlowStatus::cancelled);
  FlowGraph pushed = build(5000);
  ASSERT_TRUE(algo::push_relabel_accepts(pushed));
  EXPECT_EQ(algo::max_flow_push_relabel(pushed, always), FlowStatus::cancelled);
}

algo::RgbImage grey_image(std::uint64_t w, std::uint64_t h, float value) {
  return {std::vector<std::array<float, 3>>(w * h, {value, value, value}), w, h};
}

TEST(GridGraphCut, WithoutUndecidedPixelsGivesTheFixedForegroundAndAsksNothing) {
  const algo::RgbImage image = grey_image(3, 1, 0.5f);
  const std::vector<float> zeros(3, 0.0f);
  // Seed 0 means undecided, 1 fixed foreground, and other values come out as background. The
  // result follows the four seeds rather than the three pixels.
  const std::vector<std::uint8_t> seeds{1, 2, 3, 1}; // one entry beyond the image
  int asked = 0;
  const auto result = algo::grid_graph_cut(
      image, zeros, zeros, seeds, [&] { return ++asked, false; },
      algo::add_grid_edges_contrast(0.0f));
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, (std::vector<std::uint8_t>{1, 0, 0, 1}));
  EXPECT_EQ(asked, 0);
}

// An undecided centre pixel between fixed pixels follows the side with the larger pair weight.
TEST(GridGraphCut, AnUndecidedPixelFollowsItsStrongerNeighbours) {
  struct Case {
    std::vector<std::uint8_t> seeds;
    std::uint8_t centre;
  };
  // The two planes of ones are equal, the image is flat and the contrast is 0, so only the
  // neighbours can decide. In the first case foreground holds three direct and two diagonal
  // neighbours against one and two.
  const std::vector<Case> cases{
      {{1, 1, 1, 1, 0, 1, 2, 2, 2}, 1}, // five foreground neighbours, three background
      {{2, 2, 2, 2, 0, 2, 1, 1, 1}, 0},
      {{2, 2, 2, 2, 0, 2, 2, 2, 2}, 0},
  };
  const algo::RgbImage image = grey_image(3, 3, 0.5f);
  const std::vector<float> ones(9, 1.0f);
  for (const Case &c : cases) {
    const auto result =
        algo::grid_graph_cut(image, ones, ones, c.seeds, {}, algo::add_grid_edges_contrast(0.0f));
    ASSERT_TRUE(result);
    EXPECT_EQ((*result)[4], c.centre);
  }
}

TEST(GridGraphCut, SplitsTwoColouredHalvesAlongTheirEdge) {
  const std::uint64_t w = 8, h = 4;
  algo::RgbImage image = grey_image(w, h, 0.1f);
  std::vector<std::uint8_t> seeds(w * h, 0);
  for (std::uint64_t y = 0; y < h; ++y) {
    for (std::uint64_t x = 4; x < w; ++x)
      image.pixels[y * w + x] = {0.9f, 0.9f, 0.9f};
    // Only the outer columns are fixed and both planes are zero, leaving six undecided columns.
    // The colour step between x = 3 and 4 makes the cheapest place to cut.
    seeds[y * w] = 1;
    seeds[y * w + w - 1] = 2;
  }
  const std::vector<float> zeros(w * h, 0.0f);
  const auto result =
      algo::grid_graph_cut(image, zeros, zeros, seeds, {}, algo::add_grid_edges_contrast(10.0f));
  ASSERT_TRUE(result);
  for (std::uint64_t y = 0; y < h; ++y)
    for (std::uint64_t x = 0; x < w; ++x)
      EXPECT_EQ((*result)[y * w + x], x < 4 ? 1 : 0) << x << "," << y;
}

TEST(GridGraphCut, ShortPlanesFailTheSizeGuard) {
  const algo::RgbImage image = grey_image(4, 4, 0.5f);
  const std::vector<float> short_plane(15, 0.0f), plane(16, 0.0f);
  const std::vector<std::uint8_t> seeds(16, 0);
  const auto result =
      algo::grid_graph_cut(image, short_plane, plane, seeds, {}, algo::add_grid_edges_contrast(1));
  // A plane that is too short gives a present but empty mask, so a present result does not by
  // itself promise one entry per pixel.
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->empty());
}

TEST(BoxReduce, EdgeBlocksAverageThePixelsTheyHold) {
  algo::RgbImage image{{}, 5, 5};
  for (int i = 0; i < 25; ++i)
    image.pixels.push_back({float(i), 0, 0});
  const algo::RgbImage out = algo::box_reduce(image, 2);
  ASSERT_EQ(out.width, 3u);
  ASSERT_EQ(out.height, 3u);
  // Five pixels in blocks of two give three blocks, the last only one pixel wide or high. Each sum
  // is divided by the pixels really held: 4 in the first block, 2 along the edges and 1 in the
  // corner.
  EXPECT_FLOAT_EQ(out.pixels[0][0], (0 + 1 + 5 + 6) / 4.0f);
  EXPECT_FLOAT_EQ(out.pixels[2][0], (4 + 9) / 2.0f);
  EXPECT_FLOAT_EQ(out.pixels[6][0], (20 + 21) / 2.0f);
  EXPECT_FLOAT_EQ(out.pixels[8][0], 24.0f);
}

} // namespace

namespace {

// The stream holds exactly the pixels that are nodes or have a node to their right, below,
// below-right or below-left, in ascending order, for widths 1 and more.
TEST(EdgeStarts, YieldsThePixelsWhoseForwardEdgesTouchANode) {
  for (const std::size_t w : {std::size_t(1), std::size_t(2), std::size_t(7)}) {
    const std::size_t h = 6, n = w * h;
    std::vector<std::uint32_t> nodes(n, 0xFFFFFFFFu);
    // This picks every index that leaves 6 when divided by 11: 6, 17, 28 and 39 at width 7, which
    // include pixels in the first and last columns.
    for (std::size_t i = 0; i < n; ++i)
      if ((i * 5 + 3) % 11 == 0)
        nodes[i] = std::uint32_t(i);
    // Signed coordinates let x - 1 become -1 and be refused. With a flat index alone, the
    // neighbour left of column 0 would be the last pixel of the row above.
    const auto is_node = [&](std::int64_t x, std::int64_t y) {
      return x >= 0 && x < std::int64_t(w) && y < std::int64_t(h) &&
             nodes[std::size_t(y) * w + std::size_t(x)] != 0xFFFFFFFFu;
    };
    std::vector<std::size_t> expected;
    for (std::size_t p = 0; p < n; ++p) {
      const auto x = std::int64_t(p % w), y = std::int64_t(p / w);
      if (is_node(x, y) || is_node(x + 1, y) || is_node(x, y + 1) || is_node(x + 1, y + 1) ||
          is_node(x - 1, y + 1))
        expected.push_back(p);
    }
    std::vector<std::size_t> pixels;
    algo::node_pixels(nodes, 0, n, pixels);
    algo::EdgeStarts starts(pixels, w);
    std::vector<std::size_t> got;
    // The loop tests for the presence of a value, so pixel 0 does not end it.
    while (const auto p = starts.next())
      got.push_back(*p);
    EXPECT_EQ(got, expected) << "width " << w;
  }
}

// A sparse band of undecided pixels (fewer than one in eight) cuts as the full pass would: the
// band follows the colour edge.
TEST(GridGraphCut, ASparseBandFollowsTheColourEdge) {
  const std::uint64_t w = 40, h = 40;
  algo::RgbImage image{std::vector<std::array<float, 3>>(w * h, {0.1f, 0.1f, 0.1f}), w, h};
  std::vector<std::uint8_t> seeds(w * h);
  for (std::uint64_t y = 0; y < h; ++y)
    for (std::uint64_t x = 0; x < w; ++x) {
      if (x >= 20)
        image.pixels[y * w + x] = {0.9f, 0.9f, 0.9f};
      // Four of 40 columns are undecided, one pixel in ten, which is under the one-in-eight limit.
      // The colour step at x = 20 runs down the middle of the band.
      seeds[y * w + x] = x >= 18 && x < 22 ? 0 : x < 18 ? 1 : 2;
    }
  const std::vector<float> zeros(w * h, 0.0f);
  const auto result =
      algo::grid_graph_cut(image, zeros, zeros, seeds, {}, algo::add_grid_edges_contrast(10.0f));
  ASSERT_TRUE(result);
  for (std::uint64_t y = 0; y < h; ++y)
    for (std::uint64_t x = 16; x < 24; ++x)
      EXPECT_EQ((*result)[y * w + x], x < 20 ? 1 : 0) << x << "," << y;
}

} // namespace
