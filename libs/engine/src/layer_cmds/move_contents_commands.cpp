/*
 * Shifts layers by a whole-pixel offset, either as a committed edit or as a preview copy. The
 * command reads the offsets, chooses its targets and passes them to move_layers, which edits a
 * copy of the starting state, so a failure on any layer leaves the document as it was. The preview
 * shifts exactly the layers it is given, without looking up linked ones. After a commit, the
 * region marked as changed is narrowed to what the moved layers covered before and after.
 */
#include "layer_cmds/move_contents_commands.hpp"

#include "family_services.hpp"
#include "layer_cmds/artboard_canvas.hpp"
#include "layer_cmds/move_contents_offsets.hpp"
#include "layer_cmds/reorder_commands.hpp"

#include "engine/commit.hpp"
#include "engine/document_entry.hpp"
#include "engine/engine.hpp"
#include "engine/layer_params.hpp"

#include "doc/document.hpp"
#include "doc/layer.hpp"
#include "doc/layer_tree.hpp"
#include "raster/translate.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>

namespace engine {
namespace {

using nlohmann::json;

constexpr std::string_view command_id = "layer.translate";

EngineError translate_error(std::string message) {
  return invalid_params_error(std::string(command_id), std::move(message));
}

// Plain decimal notation without an exponent, with the fewest digits that read back the same.
std::string plain_number(double value) {
  // Tries 0 to 17 decimals and returns the first text that parses back to the same value. 2.5
  // fails as "2" and succeeds as "2.5", while 3e9 succeeds at once as "3000000000".
  for (int digits = 0; digits <= 17; ++digits) {
    std::string text = fmt::format("{:.{}f}", value, digits);
    double back = 0;
    std::from_chars(text.data(), text.data() + text.size(), back);
    if (back == value)
      return text;
  }
  // Reached by values that need more than 17 decimals, such as 1e-20, and by those that never
  // compare equal.
  return fmt::format("{:.17f}", value);
}

// A double holds this value exactly, so comparisons against it do not suffer from rounding.
constexpr double int32_limit = 2147483647.0;

// A missing key, a value that is not a number and a non-finite number all count as 0 here. Only a
// number out of range is an error.
EngineResult<std::int32_t> param_pixels(const json &params, const char *key) {
  if (!params.is_object())
    return 0;
  const auto it = params.find(key);
  if (it == params.end() || !it->is_number())
    return 0;
  if (it->is_number_integer()) {
    // Unsigned values are tested in their own type, because a huge one read as signed would wrap:
    // 18446744073709551615 would turn into -1 and pass.
    const bool fits = it->is_number_unsigned() ? it->get<std::uint64_t>() <= 2147483647u
                                               : it->get<std::int64_t>() >= -2147483648LL &&
                                                     it->get<std::int64_t>() <= 2147483647LL;
    if (!fits)
      return std::unexpected(translate_error(
          fmt::format("`{}` = {} is outside the 32-bit coordinate range", key, it->dump())));
    return static_cast<std::int32_t>(it->get<std::int64_t>());
  }
  const double value = it->get<double>();
  if (!std::isfinite(value))
    return 0;
  // Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3. The range is checked after
  // rounding, which lets 2147483647.4 through as 2147483647.
  const double rounded = std::round(value);
  if (rounded < -int32_limit - 1 || rounded > int32_limit)
    return std::unexpected(translate_error(fmt::format(
        "`{}` = {} is outside the 32-bit coordinate range", key, plain_number(rounded))));
  return static_cast<std::int32_t>(rounded);
}

struct Offsets {
  std::int32_t dx = 0, dy = 0;
};

// Units default to pixels when the key is missing or is not a string; a string other than px or pt
// is refused. Both offsets are read before anything is returned, and the first failure wins.
EngineResult<Offsets> read_offsets(const Engine &engine, const json &params) {
  std::string units = "px";
  if (params.is_object())
    if (const auto it = params.find("units"); it != params.end() && it->is_string())
      units = it->get<std::string>();
  if (units != "px" && units != "pt")
    return std::unexpected(translate_error(fmt::format("unknown units `{}` (px|pt)", units)));
  if (units == "px") {
    const auto dx = param_pixels(params, "dx");
    if (!dx)
      return std::unexpected(dx.error());
    const auto dy = param_pixels(params, "dy");
    if (!dy)
      return std::unexpected(dy.error());
    return Offsets{*dx, *dy};
  }
  const DocumentEntry *entry = active_entry(engine);
  // Without a document 72 is used, which makes one point equal one pixel.
  const double resolution = entry ? entry->state->resolution_dpi : 72.0;
  const auto dx = param_points_to_pixels(params, resolution, "dx");
  if (!dx)
    return std::unexpected(dx.error());
  const auto dy = param_points_to_pixels(params, resolution, "dy");
  if (!dy)
    return std::unexpected(dy.error());
  return Offsets{*dx, *dy};
}

// A layer named in the parameters takes precedence over the selection. A successful result is
// never empty, which move_layers relies on when it reads the first id.
EngineResult<std::vector<std::uint64_t>> translate_targets(const Engine &engine,
                                                           const json &params) {
  const auto named = param_layer_by_id_or_name(engine, params);
  if (!named)
    return std::unexpected(named.error());
  // The lookup has three outcomes: an error, no layer named, or an id. The first star unwraps the
  // success and the second the id.
  if (*named)
    return std::vector<std::uint64_t>{**named};
  const DocumentEntry *entry = active_entry(engine);
  std::vector<std::uint64_t> ids =
      entry ? selected_layer_ids(*entry) : std::vector<std::uint64_t>{};
  if (ids.empty())
    return std::unexpected(EngineError::message("no active layer"));
  return ids;
}

bool has_unlinked_mask(const doc::Document &document, std::uint64_t id) {
  const doc::Layer *layer = doc::find_layer_by_id(document.layers, id);
  return layer && layer->mask && !layer->mask->linked;
}

// The layer must have a mask, since it is used unchecked; move_layers sends only ids that passed
// has_unlinked_mask.
EngineResult<void> move_mask_only(doc::Document &working, std::uint64_t id, Offsets offsets) {
  const doc::Locks locks = doc::effective_locks(working, id);
  doc::Layer *layer = doc::layer_by_index_path(working, id);
  if (!layer)
    return std::unexpected(EngineError::no_such_layer(id));
  if (locks.position || locks.all)
    return std::unexpected(position_locked_error(*layer));
  layer->mask->surface = moved_surface(layer->mask->surface, offsets.dx, offsets.dy);
  return {};
}

bool is_artboard(const doc::Document &document, std::uint64_t id) {
  const doc::Layer *layer = doc::find_layer_by_id(document.layers, id);
  const auto *group = layer ? std::get_if<doc::GroupContent>(&layer->content) : nullptr;
  return group && group->artboard;
}

struct MoveOutcome {
  doc::Document next;
  std::vector<std::uint64_t> moved; // the moved set, then the mask-only layers
};

EngineResult<MoveOutcome> move_layers(const doc::Document &start,
                                      const std::vector<std::uint64_t> &ids, bool mask_target,
                                      Offsets offsets) {
  std::vector<std::uint64_t> whole, mask_only;
  // Without the mask target each id goes to the whole-layer list. With it, a layer whose mask is
  // missing or linked still moves whole.
  for (const std::uint64_t id : ids)
    (mask_target && has_unlinked_mask(start, id) ? mask_only : whole).push_back(id);
  // Linked layers are gathered for the whole-layer moves only; moving a mask alone does not drag
  // along the layers linked to its owner.
  MoveOutcome outcome{start, layer_paths_for_ids(start, with_linked_layers(start, whole))};
  if (outcome.moved.empty() && mask_only.empty())
    return std::unexpected(EngineError::no_such_layer(ids.front()));
  std::vector<LayerMove> moves;
  for (const std::uint64_t id : outcome.moved)
    moves.push_back({id, offsets.dx, offsets.dy});
  // Offsets are applied to the copy while the untouched starting state is passed alongside it.
  if (auto applied = apply_layer_offsets(outcome.next, start, moves); !applied)
    return std::unexpected(applied.error());
  // Masks are shifted on the same copy, and their layers join the moved list so that the changed
  // region covers them too.
  for (const std::uint64_t id : mask_only) {
    if (auto moved = move_mask_only(outcome.next, id, offsets); !moved)
      return std::unexpected(moved.error());
    outcome.moved.push_back(id);
  }
  // Runs after the moves, because the canvas has to be fitted to where the artboards ended up.
  if (std::any_of(outcome.moved.begin(), outcome.moved.end(),
                  [&](std::uint64_t id) { return is_artboard(outcome.next, id); }))
    fit_canvas_to_artboards(outcome.next);
  return outcome;
}

// An unclipped adjustment affects whatever lies beneath it, so it has no rectangle of its own. A
// Pass Through group lets that effect out, so its children are searched recursively. A group in
// Normal mode holding the same adjustment is not counted, because the effect stays inside it.
bool bounds_unknowable(const doc::Layer &layer) {
  if (std::holds_alternative<doc::AdjustmentContent>(layer.content))
    return !layer.clipped;
  const auto *group = std::get_if<doc::GroupContent>(&layer.content);
  if (!group || layer.blend != doc::BlendMode::PassThrough)
    return false;
  return std::any_of(group->children.begin(), group->children.end(), bounds_unknowable);
}

} // namespace

EngineResult<std::int32_t> param_points_to_pixels(const json &params, double resolution,
                                                  std::string_view key) {
  if (!params.is_object())
    return 0;
  const auto it = params.find(key);
  if (it == params.end())
    return 0;
  // Stricter than the pixel reader: a key that is present must hold a finite number.
  if (!it->is_number() || !std::isfinite(it->get<double>()))
    return std::unexpected(translate_error(fmt::format("`{}` must be a number", key)));
  const double points = it->get<double>();
  // A point is 1/72 inch, so 36 pt at 300 dpi gives 300 * 36 / 72 = 150 pixels.
  const double pixels = std::round(resolution * points / 72.0);
  // The test is symmetric, so results run from -2147483647 to 2147483647 and the cast below always
  // fits.
  if (std::fabs(pixels) > int32_limit)
    return std::unexpected(translate_error(fmt::format(
        "`{}` = {} pt is outside the 32-bit coordinate range", key, plain_number(points))));
  return static_cast<std::int32_t>(pixels);
}

EngineResult<doc::Document> preview_layer_move(const doc::Document &document,
                                               const std::vector<std::uint64_t> &ids,
                                               std::int32_t dx, std::int32_t dy, bool mask_target) {
  doc::Document copy = document;
  for (const std::uint64_t id : ids) {
    // Locks are read from the original document while the edits go to the copy, so earlier moves
    // in the loop cannot influence them.
    const doc::Locks locks = doc::effective_locks(document, id);
    doc::Layer *layer = doc::layer_by_index_path(copy, id);
    if (!layer)
      return std::unexpected(EngineError::no_such_layer(id));
    if (locks.position || locks.all)
      return std::unexpected(position_locked_error(*layer));
    // An unlinked mask moves alone and the rest of the layer stays put, hence the skip past the
    // whole-layer shift.
    if (mask_target && layer->mask && !layer->mask->linked) {
      layer->mask->surface = moved_surface(layer->mask->surface, dx, dy);
      continue;
    }
    preview_offset_layer(document, *layer, dx, dy);
  }
  return copy;
}

void set_move_changed_region(Engine &engine, const doc::Document &before,
                             const std::vector<std::uint64_t> &ids) {
  DocumentEntry *entry = active_entry(engine);
  // A canvas that grew around an artboard keeps the whole-canvas region the commit set.
  if (entry && entry->state->size == before.size)
    entry->changed_region = move_changed_region(before, *entry->state, ids);
}

ChangedRegion move_changed_region(const doc::Document &before, const doc::Document &after,
                                  const std::vector<std::uint64_t> &ids) {
  // The flag marks the rectangle as the limit of the change, whereas the default value returned
  // below stands for the whole canvas.
  ChangedRegion region{true, {0, 0, 0, 0}};
  for (const doc::Document *state : {&before, &after})
    for (const std::uint64_t id : ids) {
      const doc::Layer *layer = doc::find_layer_by_id(state->layers, id);
      // An adjustment listed directly gives up on a rectangle even when clipped, while inside a
      // Pass Through group only an unclipped one does.
      if (!layer || std::holds_alternative<doc::AdjustmentContent>(layer->content) ||
          (std::holds_alternative<doc::GroupContent>(layer->content) && bounds_unknowable(*layer)))
        return {};
      const auto bounds = layer_render_bounds(*layer, state->size.width, state->size.height);
      if (!bounds)
        return {};
      // Empty bounds are skipped, and the first real rectangle replaces the initial one instead of
      // being joined with it, so the origin is not pulled in. A layer at {10, 10, 20, 20} moved
      // right by 20 gives {10, 10, 40, 20}.
      if (!bounds->empty())
        region.rect = region.rect.empty() ? *bounds : geom::int_rect_union(region.rect, *bounds);
    }
  return region;
}

} // namespace engine

namespace engine::layer_cmds {

EngineResult<json> translate_layers_command(Engine &engine, const json &params) {
  const auto offsets = read_offsets(engine, params);
  if (!offsets)
    return std::unexpected(offsets.error());
  // A zero move ends here, before targets or locks are looked at, so it adds no history step and
  // reports no error about them.
  if (offsets->dx == 0 && offsets->dy == 0)
    return json(nullptr);
  const auto targets = translate_targets(engine, params);
  if (!targets)
    return std::unexpected(targets.error());
  // Any target value other than the string "mask", or none at all, moves whole layers.
  const bool mask_target = params.is_object() && params.value("target", json()) == "mask";
  DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  // Holds on to the state from before the move, which is still needed for comparison after the
  // commit has replaced the entry's state.
  const DocState start = entry->state;
  auto outcome = move_layers(*start, *targets, mask_target, *offsets);
  if (!outcome)
    return std::unexpected(outcome.error());
  const std::vector<std::uint64_t> moved = std::move(outcome->moved);
  commit_document_state(engine, std::move(outcome->next), "Move");
  // Must follow the commit, which sets a region of its own and makes the moved state current.
  set_move_changed_region(engine, *start, moved);
  return json(nullptr);
}

} // namespace engine::layer_cmds
