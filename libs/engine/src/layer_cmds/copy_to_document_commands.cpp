/*
 * Copies layers from one open document into another by way of a temporary document. The handler
 * resolves both documents and the layer ids, duplicates the layers into the temporary document,
 * adapts that to the destination, then measures and moves it. The layers are finally handed to the
 * insertion function, which works on whichever document is active, so the destination has to be
 * activated first. The parameter, mode, conversion and placement checks all come before that
 * activation, so a refusal from them leaves the engine's documents and the active one as they
 * were.
 */
#include "layer_cmds/copy_to_document_commands.hpp"

#include "layer_cmds/layer_list_commands.hpp"
#include "layer_cmds/move_contents_offsets.hpp"
#include "layer_cmds/reorder_commands.hpp"
#include "layer_cmds/structure_support.hpp"

#include "engine/commit.hpp"
#include "engine/document_entry.hpp"
#include "engine/engine.hpp"
#include "engine/param_integer.hpp"
#include "engine/profile_conversion.hpp"

#include "state_tiles.hpp"

#include "cms/profile_identity.hpp"
#include "doc/document.hpp"
#include "doc/ids.hpp"
#include "doc/layer_tree.hpp"
#include "raster/format_conversion.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <map>
#include <set>

namespace engine {
namespace {

using nlohmann::json;

// Ties the command id to each parameter error, so the helpers below supply only the message text.
EngineError copy_to_document_error(std::string message) {
  return invalid_params_error("layer.copyToDocument", std::move(message));
}

// Visits a parent before its children and descends after the callback returns, so a callback may
// edit the layer it is given. The callback cannot stop the walk; one that wants to quit early has
// to ignore the remaining calls itself.
template <class Fn> void for_each_layer(std::vector<doc::Layer> &layers, const Fn &fn) {
  for (doc::Layer &layer : layers) {
    fn(layer);
    if (auto *children = doc::children_of(layer))
      for_each_layer(*children, fn);
  }
}

// Adds to the set without clearing it and descends into groups, so linked layers at any depth
// count as taken.
void collect_link_groups(const std::vector<doc::Layer> &layers, std::set<std::uint64_t> &used) {
  for (const doc::Layer &layer : layers) {
    if (layer.link_group)
      used.insert(*layer.link_group);
    if (const auto *children = doc::children_of(layer))
      collect_link_groups(*children, used);
  }
}

// Renumbers the link groups of the incoming layers so that they cannot join a group already in the
// destination. Layers that shared a number still share one afterwards: if the destination uses 1
// and 2 and the first free number offered is 3, incoming groups 7, 7, 9 become 3, 3, 4. On failure
// some incoming layers may already be renumbered, so the caller must drop that document.
EngineResult<void> fresh_link_groups(doc::Document &incoming, const doc::Document &destination) {
  std::set<std::uint64_t> used;
  collect_link_groups(destination.layers, used);
  std::optional<std::uint64_t> candidate = doc::next_link_group(destination);
  std::map<std::uint64_t, std::uint64_t> given;
  bool exhausted = false;
  for_each_layer(incoming.layers, [&](doc::Layer &layer) {
    if (!layer.link_group || exhausted)
      return;
    // The zero is only a placeholder, replaced below the first time an old number is met; later
    // layers with that number find the finished entry and skip the search.
    auto [it, added] = given.try_emplace(*layer.link_group, 0);
    if (added) {
      if (!candidate) {
        exhausted = true;
        return;
      }
      // Searches upward from the candidate and wraps from the largest value to 1, so 0 is never
      // handed out by the wrap. The chosen number joins the used set at once, which keeps two old
      // groups from receiving the same new one.
      std::uint64_t value = *candidate;
      while (used.contains(value))
        value = value == std::numeric_limits<std::uint64_t>::max() ? 1 : value + 1;
      it->second = value;
      used.insert(value);
      candidate = value == std::numeric_limits<std::uint64_t>::max() ? 1 : value + 1;
    }
    layer.link_group = it->second;
  });
  if (exhausted)
    return std::unexpected(EngineError::message("no free linked-layer group id"));
  return {};
}

// Changes only the sample format and keeps the surface's own mode and alpha setting, so a mask is
// not turned into a colour surface. A surface already in the wanted depth is left untouched.
void convert_depth(raster::Surface &surface, color::SampleFormat depth) {
  if (surface.format.sample != depth)
    surface =
        raster::convert_pixel_format(surface, {surface.format.mode, depth, surface.format.alpha});
}

// Different modes, a profile on one side only, or two profiles of different bytes.
bool profiles_differ(const doc::Document &incoming, const doc::Document &destination) {
  if (incoming.mode != destination.mode)
    return true;
  // Two documents without profiles count as equal here, since both fall back to the working space
  // of the same mode.
  if (!incoming.icc_profile || !destination.icc_profile)
    return bool(incoming.icc_profile) != bool(destination.icc_profile);
  return cms::profile_identity(*incoming.icc_profile) !=
         cms::profile_identity(*destination.icc_profile);
}

} // namespace

// Runs in three stages: new identities, then colour, then depth. Each stage edits the incoming
// document in place, so after an error it may be half adapted and should be discarded. The
// destination is only read.
EngineResult<void> adapt_layers_to_document(const Engine &engine, doc::Document &incoming,
                                            const doc::Document &destination) {
  if (auto linked = fresh_link_groups(incoming, destination); !linked)
    return linked;
  // Maps each old contents id to one new id, so smart objects that shared contents among the
  // copied layers go on sharing them, while none shares with the layers they were copied from.
  std::map<std::string, std::string> contents;
  for_each_layer(incoming.layers, [&](doc::Layer &layer) {
    if (auto *smart = std::get_if<doc::SmartContent>(&layer.content)) {
      auto [it, added] = contents.try_emplace(smart->contents_id);
      if (added)
        it->second = fmt::format("{}", doc::next_id());
      smart->contents_id = it->second;
    }
  });
  // Colour conversion comes before the depth change, so it works on the samples in the depth of
  // the source. A difference in mode alone is enough to trigger it, even if neither document has a
  // profile.
  if (profiles_differ(incoming, destination)) {
    const ColorSettings &settings = engine.color_settings;
    if (auto converted =
            convert_document_to_profile(incoming, settings, document_profile(settings, destination),
                                        settings_intent(settings), settings.bpc);
        !converted)
      return converted;
    incoming.mode = destination.mode;
  }
  if (incoming.depth == destination.depth)
    return {};
  // Every surface a layer may carry needs the new depth, not just its visible pixels: the mask,
  // the smart filter mask, the cached fill and the video frames with their optional originals. A
  // new kind of surface stored on a layer must be added here too, or it would keep the old depth
  // inside the destination.
  for_each_layer(incoming.layers, [&](doc::Layer &layer) {
    if (raster::Surface *pixels = layer_pixel_surface(layer))
      convert_depth(*pixels, destination.depth);
    if (layer.mask)
      convert_depth(layer.mask->surface, destination.depth);
    if (auto *smart = std::get_if<doc::SmartContent>(&layer.content); smart && smart->filter_mask)
      convert_depth(smart->filter_mask->surface, destination.depth);
    if (layer.fill_cache)
      convert_depth(layer.fill_cache->second, destination.depth);
    if (layer.video) {
      for (raster::Surface &frame : layer.video->frames)
        convert_depth(frame, destination.depth);
      if (layer.video->original_frames)
        for (raster::Surface &frame : *layer.video->original_frames)
          convert_depth(frame, destination.depth);
    }
  });
  incoming.depth = destination.depth;
  return {};
}

void offset_root_layers(doc::Document &document, std::int32_t dx, std::int32_t dy) {
  if (dx == 0 && dy == 0)
    return;
  // The copy is taken once before the loop, so a later layer is not measured against neighbours
  // that have already moved. A zero offset returns earlier and avoids the cost of this copy.
  const doc::Document snapshot = document;
  for (doc::Layer &layer : document.layers) {
    translate_layer_pixels(snapshot, layer, dx, dy);
    translate_layer_content(snapshot, layer, dx, dy);
  }
}

EngineResult<std::vector<std::uint64_t>>
insert_layers_into_active_document(Engine &engine, std::string step_name,
                                   std::vector<doc::Layer> layers,
                                   std::vector<doc::Pattern> patterns) {
  const DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  // Edits go into a copy of the state, and the document changes only at the commit below.
  doc::Document next = *entry->state;
  next.patterns.insert(next.patterns.end(), std::make_move_iterator(patterns.begin()),
                       std::make_move_iterator(patterns.end()));
  // Each inserted layer becomes the anchor for the next, which keeps the given order: with X
  // active, inserting A then B gives X, A, B from the bottom up. The ids collected are those the
  // insertion returns. An empty list leaves the anchor on the layer that was already active.
  std::optional<std::uint64_t> above = entry->active_layer;
  std::vector<std::uint64_t> inserted;
  for (doc::Layer &layer : layers) {
    above = doc::insert_layer(next, above, std::move(layer));
    inserted.push_back(*above);
  }
  commit_document_state(engine, std::move(next), std::move(step_name), {false, above});
  return inserted;
}

// Tests the active document only and sees no parameters, so an explicit source or a bad
// destination index is judged later by the handler.
CheckResult check_copy_layers_to_document(const Engine &engine) {
  const DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected("no document open");
  if (!entry->active_layer || !doc::find_layer_by_id(entry->state->layers, *entry->active_layer))
    return std::unexpected("no active layer");
  if (engine.documents.size() < 2)
    return std::unexpected("no other document is open");
  return {};
}

} // namespace engine

namespace engine::layer_cmds {
namespace {

using nlohmann::json;

// Has three outcomes: an error for a malformed or out-of-range value, an empty optional when the
// key is absent or the parameters are not an object, and otherwise the index. With two documents
// open, 0 and 1 pass and 2 is refused.
EngineResult<std::optional<std::size_t>> param_document_index(std::size_t count, const json &params,
                                                              const char *key) {
  if (!params.is_object() || !params.contains(key))
    return std::optional<std::size_t>{};
  const auto index = non_negative_integer(params[key]);
  if (!index)
    return std::unexpected(
        copy_to_document_error(fmt::format("`{}` must be a document index", key)));
  if (*index >= count)
    return std::unexpected(
        copy_to_document_error(fmt::format("no document {} (there are {})", *index, count)));
  return std::optional<std::size_t>{static_cast<std::size_t>(*index)};
}

// An absent key gives an empty optional, not an error, so the caller picks the default. The object
// must already be known to be one. Coordinates must be finite and within ten million either way;
// fractions are allowed because rounding happens after the offset is worked out.
EngineResult<std::optional<std::array<double, 2>>> param_point(const json &params,
                                                               const char *key) {
  const auto it = params.find(key);
  if (it == params.end())
    return std::optional<std::array<double, 2>>{};
  const auto fits = [](const json &v) {
    return v.is_number() && std::isfinite(v.get<double>()) && std::abs(v.get<double>()) <= 1e7;
  };
  if (!it->is_array() || it->size() != 2 || !fits((*it)[0]) || !fits((*it)[1]))
    return std::unexpected(
        copy_to_document_error(fmt::format("`{}` must be [x, y] (pixels)", key)));
  return std::optional<std::array<double, 2>>{{(*it)[0].get<double>(), (*it)[1].get<double>()}};
}

// Rounds halves away from zero, so 7.5 becomes 8 and -7.5 becomes -8. Clamping comes before the
// cast because converting a double outside the integer range is undefined behaviour.
std::int32_t rounded(double value) {
  if (!std::isfinite(value))
    return 0;
  return static_cast<std::int32_t>(std::clamp(std::round(value),
                                              double(std::numeric_limits<std::int32_t>::min()),
                                              double(std::numeric_limits<std::int32_t>::max())));
}

// Returns the name used in the error message for a mode that layers cannot be copied from or to,
// and null for every other mode, so the result serves as both the test and the text.
const char *unsupported_mode(color::ColorMode mode) {
  switch (mode) {
  case color::ColorMode::Bitmap:
    return "Bitmap";
  case color::ColorMode::Indexed:
    return "Indexed";
  case color::ColorMode::Multichannel:
    return "Multichannel";
  case color::ColorMode::Duotone:
    return "Duotone";
  default:
    return nullptr;
  }
}

// Returns the shift to apply, not the final position. The order of choice is center, then at, then
// offset, then no shift. For bounds from (10, 20) to (110, 60) the centre is (60, 40), so centring
// in an 800 by 600 destination gives (340, 260). Layers without bounds fall back to the canvas of
// the source.
EngineResult<std::array<double, 2>> placement(const json &params, const doc::Document &incoming,
                                              const doc::Document &destination) {
  geom::IntRect bounds{0, 0, 0, 0};
  for (const doc::Layer &layer : incoming.layers)
    if (const auto b = layer_tree_bounds(layer))
      bounds = geom::int_rect_union(bounds, *b);
  if (bounds.empty())
    bounds = doc::canvas_rect(incoming);
  const double cx = (double(bounds.x0) + bounds.x1) / 2, cy = (double(bounds.y0) + bounds.y1) / 2;
  // Only the JSON value true counts; false, 1 or a string falls through to the other two ways of
  // placing.
  if (params.value("center", json()) == json(true))
    return std::array<double, 2>{destination.size.width / 2.0 - cx,
                                 destination.size.height / 2.0 - cy};
  if (params.contains("at")) {
    const auto at = param_point(params, "at");
    if (!at)
      return std::unexpected(at.error());
    return std::array<double, 2>{(**at)[0] - cx, (**at)[1] - cy};
  }
  const auto offset = param_point(params, "offset");
  if (!offset)
    return std::unexpected(offset.error());
  return *offset ? **offset : std::array<double, 2>{0, 0};
}

} // namespace

EngineResult<json> copy_layers_to_document(Engine &engine, const json &params) {
  const std::size_t count = engine.documents.size();
  const auto destination_index = param_document_index(count, params, "document");
  if (!destination_index)
    return std::unexpected(destination_index.error());
  // This also turns away parameters that are not an object, because they yield no index; the
  // direct lookups further down rely on that.
  if (!*destination_index)
    return std::unexpected(copy_to_document_error("missing `document` (the destination's index)"));
  const auto source_given = param_document_index(count, params, "source");
  if (!source_given)
    return std::unexpected(source_given.error());
  const std::optional<std::size_t> source_index =
      *source_given ? *source_given : engine.active_document;
  if (!source_index)
    return std::unexpected(EngineError::no_document());
  if (*source_index == **destination_index)
    return std::unexpected(
        copy_to_document_error("the destination is the source document (use layer.duplicate)"));
  const DocumentEntry &source_entry = engine.documents[*source_index];
  const doc::Document &source = *source_entry.state;
  // An explicit list takes precedence over the selection of the source document. Each id is then
  // looked up, so one unknown id refuses the whole copy instead of being skipped.
  std::vector<std::uint64_t> ids;
  if (params.is_object() && params.contains("layers")) {
    const json &list = params["layers"];
    const auto bad = copy_to_document_error("`layers` must be an array of layer ids");
    if (!list.is_array())
      return std::unexpected(bad);
    for (const json &item : list) {
      const auto id = non_negative_integer(item);
      if (!id)
        return std::unexpected(bad);
      ids.push_back(*id);
    }
  } else {
    ids = selected_layer_ids(source_entry);
  }
  for (const std::uint64_t id : ids)
    if (!doc::find_layer_by_id(source.layers, id))
      return std::unexpected(EngineError::no_such_layer(id));
  const std::vector<std::uint64_t> topmost = layer_paths_for_ids(source, ids);
  if (topmost.empty())
    return std::unexpected(copy_to_document_error("no layers to copy"));
  const doc::Document &destination = *engine.documents[**destination_index].state;
  // Both documents are tested, since either the reading or the receiving side may be in a mode
  // without layer support here.
  for (const auto &[document, word] : {std::pair{&source, "source"}, {&destination, "destination"}})
    if (const char *mode = unsupported_mode(document->mode))
      return std::unexpected(EngineError::message(
          fmt::format("layers can't be copied with a {} {} document", mode, word)));
  // The temporary document takes the size, mode, depth, profile and resolution of the source, so
  // the copies keep their meaning until they are adapted.
  doc::Document incoming =
      doc::new_document("", source.size.width, source.size.height, source.mode, source.depth);
  incoming.icc_profile = source.icc_profile;
  incoming.resolution_dpi = source.resolution_dpi;
  for (const std::uint64_t id : topmost) {
    doc::Layer copy = doc::duplicate_layer(*doc::find_layer_by_id(source.layers, id));
    // A copied background becomes an ordinary layer: it drops its locks and takes a name not yet
    // used in the destination.
    if (is_background(source, id)) {
      copy.name = doc::unique_layer_name(destination, "Layer");
      copy.locks = {};
    }
    incoming.layers.push_back(std::move(copy));
  }
  // A requested name applies only when exactly one root layer is copied, and it replaces the name
  // given to a background above. An empty or non-string name is ignored without an error.
  if (const auto it = params.find("name"); it != params.end() && it->is_string() &&
                                           !it->get_ref<const std::string &>().empty() &&
                                           incoming.layers.size() == 1)
    incoming.layers.front().name = it->get<std::string>();
  if (auto adapted = adapt_layers_to_document(engine, incoming, destination); !adapted)
    return std::unexpected(adapted.error());
  const auto offset = placement(params, incoming, destination);
  if (!offset)
    return std::unexpected(offset.error());
  // Rounding happens once for the whole set, so all the layers move by the same whole pixels and
  // keep their distances from each other.
  const std::int32_t dx = rounded((*offset)[0]), dy = rounded((*offset)[1]);
  offset_root_layers(incoming, dx, dy);
  std::vector<doc::Pattern> patterns;
  // Patterns are matched by name alone: one whose name already exists in the destination is not
  // added again. All other source patterns come along, whether or not a copied layer uses them.
  for (const doc::Pattern &pattern : source.patterns)
    if (std::none_of(destination.patterns.begin(), destination.patterns.end(),
                     [&](const doc::Pattern &p) { return p.name == pattern.name; }))
      patterns.push_back(pattern);
  (void)set_active_document(engine, **destination_index);
  const auto inserted = insert_layers_into_active_document(
      engine, topmost.size() == 1 ? "Duplicate Layer" : "Duplicate Layers",
      std::move(incoming.layers), std::move(patterns));
  if (!inserted)
    return std::unexpected(inserted.error());
  const std::optional<std::uint64_t> above =
      inserted->empty() ? std::nullopt : std::optional(inserted->back());
  // The insertion made the last layer active; this selects the whole inserted run and keeps that
  // same layer as the active one.
  set_selected_layers(engine, *inserted, above);
  return json{{"document", **destination_index}, {"layers", *inserted}, {"offset", {dx, dy}}};
}

} // namespace engine::layer_cmds
