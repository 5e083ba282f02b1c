/*
 * Works out evenly spaced column, row and margin guides for the canvas or the selected artboards
 * and adds them to the document. compute_guide_layout checks the parameters, picks the target
 * rectangles, lays lines into one shared list per axis and merges those with the existing guides,
 * without changing the document. new_guide_layout calls it and commits the result as one step.
 * Positions pass through add_unique_guide, so a line close to one already in the list is dropped,
 * and the first error abandons the whole layout.
 */
#include "view_cmds/guide_layout.hpp"

#include "engine/commit.hpp"
#include "engine/document_entry.hpp"
#include "engine/engine.hpp"

#include "doc/artboard.hpp"
#include "doc/document.hpp"
#include "doc/layer_tree.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace engine::view_cmds {
namespace {

using nlohmann::json;

constexpr const char *kLayout = "view.newGuideLayout";
constexpr std::uint64_t max_count = 1000;
constexpr std::uint64_t line_budget = 16000;
constexpr double near_duplicate = 0.01;
// Slack for rounding: a total that exceeds the space by no more than this still fits.
constexpr double fit_tolerance = 0.001;

EngineError layout_error(std::string message) {
  return invalid_params_error(kLayout, std::move(message));
}

const json *member(const json &params, const char *key) {
  if (!params.is_object())
    return nullptr;
  const auto it = params.find(key);
  return it == params.end() ? nullptr : &*it;
}

bool non_negative_number(const json &value) {
  return value.is_number() && std::isfinite(value.get<double>()) && !(value.get<double>() < 0);
}

// A missing key counts as 0, which lays no columns or rows, but an explicit null is an error,
// unlike in layout_param_length. 1000 passes and 1001 is refused.
EngineResult<std::uint64_t> layout_param_count(const json &params, const char *key) {
  const json *value = member(params, key);
  if (!value)
    return 0;
  if (!value->is_number_unsigned() &&
      !(value->is_number_integer() && value->get<std::int64_t>() >= 0))
    return std::unexpected(layout_error(fmt::format("{} must be a whole number", key)));
  const auto count = value->get<std::uint64_t>();
  if (count > max_count)
    return std::unexpected(
        layout_error(fmt::format("{} must be {} or fewer (got {})", key, max_count, count)));
  return count;
}

EngineResult<double> layout_param_length(const json &params, const char *key, double fallback) {
  const json *value = member(params, key);
  if (!value || value->is_null())
    return fallback;
  if (!non_negative_number(*value))
    return std::unexpected(
        layout_error(fmt::format("{} must be a finite non-negative number", key)));
  return value->get<double>();
}

EngineResult<bool> layout_param_bool(const json &params, const char *key) {
  const json *value = member(params, key);
  if (!value)
    return false;
  if (!value->is_boolean())
    return std::unexpected(layout_error(fmt::format("{} must be a boolean", key)));
  return value->get<bool>();
}

// Top, left, bottom, right.
EngineResult<std::array<double, 4>> layout_margins(const json &params) {
  const json *value = member(params, "margin");
  if (value && value->is_array()) {
    if (value->size() != 4)
      return std::unexpected(layout_error("margin must contain top, left, bottom and right"));
    std::array<double, 4> sides{};
    for (std::size_t i = 0; i < 4; ++i) {
      if (!non_negative_number((*value)[i]))
        return std::unexpected(layout_error("margins must be finite non-negative numbers"));
      sides[i] = (*value)[i].get<double>();
    }
    return sides;
  }
  const auto all = layout_param_length(params, "margin", 0);
  if (!all)
    return std::unexpected(all.error());
  return std::array<double, 4>{*all, *all, *all, *all};
}

bool wants_artboards(const json &params) {
  const json *target = member(params, "target");
  return target && *target == "selectedArtboards";
}

// The artboards holding a selected layer (or selected themselves), each once, in root order.
std::vector<geom::IntRect> selected_artboard_rects(const DocumentEntry &entry) {
  const doc::Document &document = *entry.state;
  const std::vector<std::uint64_t> selected = selected_layer_ids(entry);
  // Looping over the artboards rather than the selected layers is what gives the order and
  // prevents repeats; a layer outside any artboard has no enclosing id and so matches none.
  std::vector<geom::IntRect> rects;
  for (const doc::ArtboardEntry &board : doc::artboard_rects(document))
    if (std::any_of(selected.begin(), selected.end(), [&](std::uint64_t id) {
          return doc::enclosing_artboard(document, id) == board.id;
        }))
      rects.push_back(board.artboard->rect);
  return rects;
}

EngineResult<std::vector<geom::IntRect>> guide_layout_targets(const DocumentEntry &entry,
                                                              const json &params) {
  const json *target = member(params, "target");
  if (!target || *target == "document")
    return std::vector<geom::IntRect>{doc::canvas_rect(*entry.state)};
  // An explicit null ends here: only a missing target falls back to the document.
  if (!target->is_string())
    return std::unexpected(layout_error("target must be a string"));
  if (*target != "selectedArtboards")
    return std::unexpected(layout_error("target must be document or selectedArtboards"));
  std::vector<geom::IntRect> rects = selected_artboard_rects(entry);
  if (rects.empty())
    return std::unexpected(layout_error("select an artboard or a layer inside one"));
  return rects;
}

// Skipping a near duplicate counts as success. This merges shared edges: three columns 100 wide
// without gutter give lines at 0, 100, 200 and 300, not six.
EngineResult<void> add_unique_guide(std::vector<double> &list, double position) {
  // Must come before the near test: NaN is near nothing and would be pushed.
  if (!std::isfinite(position))
    return std::unexpected(layout_error("guide coordinates exceed the supported range"));
  if (!has_guide_near(list, position))
    list.push_back(position);
  return {};
}

// One axis of a target after margins. A size of 0 means the space is shared out evenly, and centre
// matters only when a size is given.
struct Span {
  double start = 0, end = 0;
  std::uint64_t count = 0;
  double size = 0, gutter = 0;
  bool centre = false;
};

EngineResult<void> layout_span_guides(Span span, std::vector<double> &list) {
  if (span.count == 0)
    return {};
  const auto n = static_cast<double>(span.count);
  const double s = span.end - span.start;
  const EngineError misfit =
      layout_error("count, size and gutter must fit inside the target margins");
  double w = span.size;
  if (w > 0) {
    // A fixed size can leave spare space: 3 columns of 100 with gutter 20 take 340, so in 400
    // centring moves the start by 30.
    const double total = w * n + span.gutter * (n - 1);
    if (!std::isfinite(total) || total > s + fit_tolerance)
      return std::unexpected(misfit);
    if (span.centre)
      span.start += (s - total) * 0.5;
  } else {
    // The size follows from the space: 4 columns with gutter 20 in 460 are (460 - 60) / 4 = 100
    // wide. Gutters that eat up the space make w zero or negative, which is refused.
    w = (s - span.gutter * (n - 1)) / n;
    const double total = n * w + span.gutter * (n - 1);
    if (total > s + fit_tolerance || w <= 0 || !std::isfinite(total))
      return std::unexpected(misfit);
  }
  for (std::uint64_t i = 0; i < span.count; ++i) {
    // Multiplying by the index, rather than adding up, keeps rounding errors from building up.
    // From start 0, width 100 and gutter 20 give the pairs 0 and 100, 120 and 220.
    const double x = span.start + static_cast<double>(i) * (span.gutter + w);
    if (auto added = add_unique_guide(list, x); !added)
      return added;
    if (auto added = add_unique_guide(list, x + w); !added)
      return added;
  }
  return {};
}

struct LayoutParams {
  std::uint64_t columns = 0, rows = 0;
  double width = 0, height = 0, gutter = 0, row_gutter = 0;
  bool centre = false, clear = false;
  std::array<double, 4> margin{}; // top, left, bottom, right
};

EngineResult<LayoutParams> read_layout_params(const json &params) {
  LayoutParams p;
  const auto columns = layout_param_count(params, "columns");
  if (!columns)
    return std::unexpected(columns.error());
  const auto rows = layout_param_count(params, "rows");
  if (!rows)
    return std::unexpected(rows.error());
  const auto width = layout_param_length(params, "width", 0);
  if (!width)
    return std::unexpected(width.error());
  const auto height = layout_param_length(params, "height", 0);
  if (!height)
    return std::unexpected(height.error());
  const auto gutter = layout_param_length(params, "gutter", 0);
  if (!gutter)
    return std::unexpected(gutter.error());
  // The row gutter follows the column gutter unless given, so gutter must be read first.
  const auto row_gutter = layout_param_length(params, "rowGutter", *gutter);
  if (!row_gutter)
    return std::unexpected(row_gutter.error());
  const auto centre = layout_param_bool(params, "centerColumns");
  if (!centre)
    return std::unexpected(centre.error());
  const auto clear = layout_param_bool(params, "clearExisting");
  if (!clear)
    return std::unexpected(clear.error());
  const auto margin = layout_margins(params);
  if (!margin)
    return std::unexpected(margin.error());
  // Filled by position, so the order must match the fields of LayoutParams; swapping two doubles
  // would still compile.
  p = {*columns, *rows, *width, *height, *gutter, *row_gutter, *centre, *clear, *margin};
  return p;
}

EngineResult<void> lay_out_target(const LayoutParams &p, const geom::IntRect &r,
                                  doc::Guides &lines) {
  const auto &[top, left, bottom, right] = p.margin;
  const double x0 = r.x0 + left, x1 = r.x1 - right;
  const double y0 = r.y0 + top, y1 = r.y1 - bottom;
  // Applies with zero margins too, so an empty target is refused. Left 60 and right 40 on a width
  // of 100 leave nothing and fail.
  if (x0 >= x1 || y0 >= y1)
    return std::unexpected(layout_error("margins must leave space inside the target"));
  // One non-zero side draws all four lines: a left margin of 10 alone also puts lines on the other
  // three target edges.
  if (top != 0 || left != 0 || bottom != 0 || right != 0)
    for (const auto &[list, at] : {std::pair{&lines.vertical, x0},
                                   {&lines.vertical, x1},
                                   {&lines.horizontal, y0},
                                   {&lines.horizontal, y1}})
      if (auto added = add_unique_guide(*list, at); !added)
        return added;
  // The same centre flag serves columns and rows.
  if (auto done =
          layout_span_guides({x0, x1, p.columns, p.width, p.gutter, p.centre}, lines.vertical);
      !done)
    return done;
  return layout_span_guides({y0, y1, p.rows, p.height, p.row_gutter, p.centre}, lines.horizontal);
}

// The document's guides without those the layout clears.
doc::Guides cleared_guides(doc::Guides guides, std::span<const geom::IntRect> targets,
                           bool artboards) {
  if (!artboards)
    return doc::Guides{};
  const auto inside = [&](double at, bool vertical) {
    // Edges count as inside here, so lines an earlier layout put on an artboard's edge go too.
    // Lying inside one target is enough to be removed.
    return std::any_of(targets.begin(), targets.end(), [&](const geom::IntRect &r) {
      return vertical ? r.x0 <= at && at <= r.x1 : r.y0 <= at && at <= r.y1;
    });
  };
  std::erase_if(guides.vertical, [&](double x) { return inside(x, true); });
  std::erase_if(guides.horizontal, [&](double y) { return inside(y, false); });
  doc::prune_guide_colors(guides);
  return guides;
}

} // namespace

// The limit is exclusive and absolute: 100 and 100.005 are near, 100 and 100.02 are not.
bool has_guide_near(const std::vector<double> &list, double position) {
  return std::any_of(list.begin(), list.end(),
                     [&](double at) { return std::abs(at - position) < near_duplicate; });
}

EngineResult<GuideLayout> compute_guide_layout(const Engine &engine, const json &params) {
  const DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  const auto p = read_layout_params(params);
  if (!p)
    return std::unexpected(p.error());
  const auto targets = guide_layout_targets(*entry, params);
  if (!targets)
    return std::unexpected(targets.error());
  // An upper bound checked before any line is made, since adding a line scans its list. Each
  // column or row counts as two lines: 12 columns alone give 32 per target, so 500 targets pass
  // and 501 fail.
  if (((p->columns + p->rows) * 2 + 8) * targets->size() > line_budget)
    return std::unexpected(layout_error("the selected targets would create too many guide lines"));
  GuideLayout layout;
  for (const geom::IntRect &target : *targets)
    if (auto done = lay_out_target(*p, target, layout.new_guides); !done)
      return std::unexpected(done.error());
  if (layout.new_guides.vertical.empty() && layout.new_guides.horizontal.empty())
    return std::unexpected(layout_error("give \"columns\", \"rows\" or a \"margin\""));
  // Clearing comes before the merge, so the new lines are not cleared again and the cleared ones
  // do not block them as near duplicates.
  layout.guides = p->clear ? cleared_guides(entry->state->guides, *targets, wants_artboards(params))
                           : entry->state->guides;
  for (const double x : layout.new_guides.vertical)
    if (auto added = add_unique_guide(layout.guides.vertical, x); !added)
      return std::unexpected(added.error());
  for (const double y : layout.new_guides.horizontal)
    if (auto added = add_unique_guide(layout.guides.horizontal, y); !added)
      return std::unexpected(added.error());
  return layout;
}

EngineResult<json> new_guide_layout(Engine &engine, const json &params) {
  const auto layout = compute_guide_layout(engine, params);
  if (!layout)
    return std::unexpected(layout.error());
  // active_entry cannot be null here: the successful computation has already found it.
  doc::Document next = *active_entry(engine)->state;
  next.guides = layout->guides;
  commit_document_state(engine, std::move(next), "New Guide Layout");
  // Counts the lines laid out, including those not added because a guide was already near.
  return json{{"horizontal", layout->new_guides.horizontal.size()},
              {"vertical", layout->new_guides.vertical.size()}};
}

} // namespace engine::view_cmds
