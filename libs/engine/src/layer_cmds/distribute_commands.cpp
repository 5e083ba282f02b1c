// The bodies of "layer.distribute.*": edge kinds spread the sorted edges evenly between the
// first and the last; gap kinds leave equal gaps between neighbours.

#include "layer_cmds/align_commands.hpp"

#include "layer_cmds/align_moves.hpp"
#include "layer_cmds/align_targets.hpp"

#include "engine/document_entry.hpp"
#include "engine/engine.hpp"

#include "doc/document.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

using nlohmann::json;

// Halves away from zero; NaN gives 0; saturated to the 32-bit range.
std::int32_t rounded_offset(double value) {
  // Tested first because NaN passes through round and clamp unchanged, and converting it to an
  // integer is undefined.
  if (std::isnan(value))
    return 0;
  return static_cast<std::int32_t>(std::clamp(std::round(value), -2147483648.0, 2147483647.0));
}

// Rounds like rounded_offset but to 64 bits. The upper limit is the largest double below 2^63: the
// 64-bit maximum itself has no exact double and would round up to 2^63, which the cast can't
// represent.
std::int64_t rounded_position(double value) {
  if (std::isnan(value))
    return 0;
  return static_cast<std::int64_t>(
      std::clamp(std::round(value), -9223372036854775808.0, 9223372036854774784.0));
}

// Plans one offset per target so that the keys from doubled_coordinate end up evenly spaced,
// halving each difference to get back to pixels. Keys 0, 10 and 40 become 0, 20 and 40, so the
// middle layer moves by (20 - 10) * 0.5 = 5. The caller must pass at least two targets: an empty
// list has no front, and one target makes `steps` zero. The vector is taken by value because it is
// sorted here.
std::vector<PlannedOffset> spread_edges(std::vector<BoundedTarget> targets, AlignEdge edge) {
  // A stable sort keeps targets with equal keys in their incoming order, so the result is
  // repeatable.
  std::stable_sort(targets.begin(), targets.end(), [&](const auto &a, const auto &b) {
    return doubled_coordinate(a.bounds, edge) < doubled_coordinate(b.bounds, edge);
  });
  const double first = static_cast<double>(doubled_coordinate(targets.front().bounds, edge));
  const double last = static_cast<double>(doubled_coordinate(targets.back().bounds, edge));
  const double steps = static_cast<double>(targets.size() - 1);
  std::vector<PlannedOffset> plan;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    // Gives `first` for i = 0 and `last` for the final i, so the two outer layers stay where they
    // are.
    const double wanted = static_cast<double>(i) * (last - first) / steps + first;
    const double key = static_cast<double>(doubled_coordinate(targets[i].bounds, edge));
    plan.push_back({targets[i].layer, rounded_offset((wanted - key) * 0.5)});
  }
  return plan;
}

// Lays the targets end to end along one axis with the same gap between neighbours. Boxes 0–10,
// 12–32 and 50–60 span 60 and fill 40, so each gap is 10 and the middle box moves from 12 to 20.
// Like spread_edges, it needs at least two targets.
std::vector<PlannedOffset> spread_gaps(std::vector<BoundedTarget> targets, bool vertical) {
  const auto low = [&](const BoundedTarget &t) -> std::int64_t {
    return vertical ? t.bounds.y0 : t.bounds.x0;
  };
  const auto high = [&](const BoundedTarget &t) -> std::int64_t {
    return vertical ? t.bounds.y1 : t.bounds.x1;
  };
  // Orders by centre, compared as low + high to avoid halving; equal centres fall back to the
  // lower edge.
  std::stable_sort(targets.begin(), targets.end(), [&](const auto &a, const auto &b) {
    const std::int64_t ca = low(a) + high(a), cb = low(b) + high(b);
    return ca != cb ? ca < cb : low(a) < low(b);
  });
  const std::int64_t start = low(targets.front());
  // The far edge of the target with the last centre, which need not be the greatest far edge of
  // the set.
  const std::int64_t end = high(targets.back());
  std::int64_t total = 0;
  for (const BoundedTarget &target : targets)
    total += high(target) - low(target);
  // Negative when the targets fill more than the span; they then overlap by equal amounts. Sizes
  // 10, 10 and 8 in a span of 20 give (20 - 28) / 2 = -4.
  const double gap =
      static_cast<double>(end - total - start) / static_cast<double>(targets.size() - 1);
  std::vector<PlannedOffset> plan;
  double cursor = static_cast<double>(start);
  for (const BoundedTarget &target : targets) {
    // Only the placed position is rounded. The cursor keeps its fraction, so rounding errors don't
    // add up from one target to the next.
    const std::int64_t new_low = rounded_position(cursor);
    // Subtracts modulo 2^32, which can't overflow as a signed subtraction could and is exact
    // whenever the true offset fits 32 bits.
    plan.push_back(
        {target.layer, static_cast<std::int32_t>(static_cast<std::uint32_t>(new_low) -
                                                 static_cast<std::uint32_t>(low(target)))});
    cursor += static_cast<double>(high(target) - low(target)) + gap;
  }
  return plan;
}

EngineResult<json> distribute_kind(Engine &engine, std::string_view kind) {
  const DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  const DocState start = entry->state;
  const std::vector<BoundedTarget> targets =
      targets_with_bounds(*start, selected_layer_ids(*entry));
  // The outer two stay put, so with fewer than three there is nothing to space out. The check also
  // keeps the divisors in both spread functions above zero.
  if (targets.size() < 3)
    return std::unexpected(
        EngineError::message("distributing needs three or more layers with content"));
  // The two gap kinds are matched before parse_align_edge, which sees just the remaining names and
  // turns an unknown one into a parameter error.
  if (kind == "horizontally" || kind == "vertically") {
    const bool vertical = kind == "vertically";
    return commit_planned_offsets(engine, *start, *start, spread_gaps(targets, vertical), vertical,
                                  "Distribute");
  }
  const auto edge = parse_align_edge(kind);
  if (!edge)
    return std::unexpected(
        invalid_params_error("layer.distribute", fmt::format("unknown kind `{}`", kind)));
  return commit_planned_offsets(engine, *start, *start, spread_edges(targets, *edge),
                                is_vertical(*edge), "Distribute");
}

} // namespace

EngineResult<json> distribute_layers(Engine &engine, std::string_view kind) {
  return distribute_kind(engine, kind);
}

} // namespace engine

namespace engine::layer_cmds {

// Each handler below ignores its parameters and passes a fixed kind; the layers come from the
// active document's selection.
EngineResult<nlohmann::json> distribute_top_edges(Engine &engine, const nlohmann::json &) {
  return distribute_layers(engine, "topEdges");
}
EngineResult<nlohmann::json> distribute_vertical_centers(Engine &engine, const nlohmann::json &) {
  return distribute_layers(engine, "verticalCenters");
}
EngineResult<nlohmann::json> distribute_bottom_edges(Engine &engine, const nlohmann::json &) {
  return distribute_layers(engine, "bottomEdges");
}
EngineResult<nlohmann::json> distribute_left_edges(Engine &engine, const nlohmann::json &) {
  return distribute_layers(engine, "leftEdges");
}
EngineResult<nlohmann::json> distribute_horizontal_centers(Engine &engine, const nlohmann::json &) {
  return distribute_layers(engine, "horizontalCenters");
}
EngineResult<nlohmann::json> distribute_right_edges(Engine &engine, const nlohmann::json &) {
  return distribute_layers(engine, "rightEdges");
}
EngineResult<nlohmann::json> distribute_horizontally(Engine &engine, const nlohmann::json &) {
  return distribute_layers(engine, "horizontally");
}
EngineResult<nlohmann::json> distribute_vertically(Engine &engine, const nlohmann::json &) {
  return distribute_layers(engine, "vertically");
}

} // namespace engine::layer_cmds
