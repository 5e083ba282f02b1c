/*
 * Turns engine state into JSON at two levels: a short listing of the session's open documents, and
 * a full description of one document with its layer tree. For a document, smart contents are
 * counted over the whole tree first; a second walk then carries that count map and the selected
 * ids down while layers_top_down, layer_summary and add_kind_keys call one another for nested
 * groups. Absent optional values mostly come out as null, while a few layer settings are left out
 * when they hold nothing unusual. The two run_ functions at the end choose the document and turn a
 * bad choice into an EngineError.
 */
#include "engine/inspect.hpp"

#include "engine/availability.hpp"
#include "engine/channel_list.hpp"
#include "engine/edit_target.hpp"
#include "engine/engine.hpp"

#include "image_cmds/adjustment_kinds.hpp"

#include "color/blend_mode_names.hpp"
#include "compose/layer_pixels.hpp"
#include "doc/document.hpp"
#include "doc/layer.hpp"
#include "raster/surface_bounds.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <variant>

namespace engine {
namespace {

using nlohmann::json;

// Indexed by the variant index of doc::Effect in add_departures, so the order here has to follow
// the order of the alternatives in that variant. A new alternative needs a name at the same
// position.
constexpr std::array<std::string_view, 10> effect_names{
    "Drop Shadow",   "Inner Shadow",     "Outer Glow",      "Inner Glow", "Stroke",
    "Color Overlay", "Gradient Overlay", "Pattern Overlay", "Satin",      "Bevel & Emboss"};

// JSON has no spelling for infinity or NaN, so those become null here and readers of any number
// passed through this helper must accept null.
json number(double value) { return std::isfinite(value) ? json(value) : json(); }
json number(float value) { return number(static_cast<double>(value)); }

// Gives [x, y, width, height] rather than two corners. An inverted rectangle gets a zero extent:
// x0 = 10 and x1 = 4 yields width 0, not -6.
json rect_value(const geom::IntRect &r) {
  // Taking the edges as 64-bit values lets a width such as 2000000000 - (-2000000000) come out as
  // 4000000000 instead of overflowing a 32-bit int.
  const auto extent = [](std::int64_t a, std::int64_t b) {
    return std::max<std::int64_t>(b - a, 0);
  };
  return json::array({r.x0, r.y0, extent(r.x0, r.x1), extent(r.y0, r.y1)});
}

json point_value(const geom::Point &p) { return json::array({number(p.x), number(p.y)}); }

json colour_value(const Rgba &c) {
  json out = json::array();
  for (float v : c)
    out.push_back(number(v));
  return out;
}

// Adds to the map instead of resetting it, which lets the recursion into groups share one tally.
// Two layers with contents id 5, one of them inside a group, leave counts[5] at 2.
void count_instances(std::span<const doc::Layer> layers, SmartInstanceCounts &counts) {
  for (const doc::Layer &layer : layers) {
    // operator[] creates a missing entry at zero, so the first layer that uses an id brings it to
    // 1.
    if (const auto *smart = std::get_if<doc::SmartContent>(&layer.content))
      ++counts[smart->contents_id];
    if (const auto *children = doc::children_of(layer))
      count_instances(*children, counts);
  }
}

// Walks the span backwards because layers are stored bottom first, while the output lists the
// topmost layer first. The same reversal applies at each nesting level, since add_kind_keys calls
// this for group children.
json layers_top_down(std::span<const doc::Layer> layers, std::span<const std::uint64_t> selected,
                     const SmartInstanceCounts &instances) {
  json out = json::array();
  for (auto it = layers.rbegin(); it != layers.rend(); ++it)
    out.push_back(layer_summary(*it, selected, instances));
  return out;
}

// Flattens the two pairs into four numbers: both black values, then both white values.
json range_value(const doc::BlendRange &range) {
  return json::array(
      {range.black.first, range.black.second, range.white.first, range.white.second});
}

// Adds the keys that only make sense for one kind of content. A layer whose content matches none
// of the branches gets no extra keys, so readers should test for a key before using it.
void add_kind_keys(json &out, const doc::Layer &layer, std::span<const std::uint64_t> selected,
                   const SmartInstanceCounts &instances) {
  if (const auto *group = std::get_if<doc::GroupContent>(&layer.content)) {
    // Closes the recursion: each child goes through layer_summary, which comes back here if that
    // child is itself a group. The instance map is passed on unchanged, so nested layers report
    // document-wide counts.
    out["children"] = layers_top_down(group->children, selected, instances);
    out["expanded"] = group->expanded;
    if (group->artboard) {
      // Indexed by the variant index of the artboard background, so these names must stay in the
      // order of that variant's alternatives.
      static constexpr std::array<std::string_view, 4> backgrounds{"white", "black", "transparent",
                                                                   "custom"};
      out["artboard"] = {
          {"background", backgrounds[group->artboard->background.index()]},
          {"preset", group->artboard->preset ? json(*group->artboard->preset) : json()},
          {"rect", rect_value(group->artboard->rect)}};
    }
  } else if (const auto *adjustment = std::get_if<doc::AdjustmentContent>(&layer.content)) {
    // The variant index is the only link between the stored adjustment and its name; an index with
    // an empty name is reported as "unsupported" instead of dropping the key.
    const std::size_t kind = adjustment->adjustment.index();
    const std::string_view name = stored_adjustment_kind_name(kind);
    out["adjustment"] = {{"kind", name.empty() ? json("unsupported") : json(name)},
                         {"params", json::object()}};
  } else if (const auto *text = std::get_if<doc::TextContent>(&layer.content)) {
    out["text"] = {
        {"font", text->font_family}, {"sizePt", number(text->size_pt)}, {"text", text->text}};
  } else if (const auto *smart = std::get_if<doc::SmartContent>(&layer.content)) {
    // A contents id that is not in the map counts as one instance, namely this layer. That covers
    // callers that pass a map not built from the layer's own document.
    const auto found = instances.find(smart->contents_id);
    out["smartContents"] = {{"id", smart->contents_id},
                            {"instances", found == instances.end() ? 1 : found->second}};
    out["smartFiltersEnabled"] = smart->filters_enabled;
  }
}

// Writes a key only where the layer departs from the ordinary case, which keeps the summary of a
// plain layer short. A missing key therefore means the default, not an unknown value.
void add_departures(json &out, const doc::Layer &layer) {
  // Only the low four bits matter here; a layer with nothing but higher bits set gets no channels
  // key.
  if (layer.excluded_channels & 0xF) {
    json channels = json::array();
    // Flips exclusion into inclusion, lowest bit first: excluded_channels = 0b0010 gives [true,
    // false, true, true].
    for (int i = 0; i < 4; ++i)
      channels.push_back((layer.excluded_channels & (1u << i)) == 0);
    out["channels"] = channels;
  }
  if (layer.advanced != doc::AdvancedBlending{}) {
    const doc::AdvancedBlending &a = layer.advanced;
    out["advancedBlending"] = {
        {"blendClipped", a.blendClipped},
        {"blendInterior", a.blendInterior},
        {"knockout", doc::knockout_names[static_cast<std::size_t>(a.knockout)]},
        {"layerMaskHidesEffects", a.layerMaskHidesEffects},
        {"transparencyShapes", a.transparencyShapes},
        {"vectorMaskHidesEffects", a.vectorMaskHidesEffects}};
  }
  // blend_if_entries skips default channels, so an empty array means that nothing was changed and
  // the key is left out.
  if (json blend_if = blend_if_entries(layer.blend_if); !blend_if.empty())
    out["blendIf"] = std::move(blend_if);
  if (!layer.effects.items.empty()) {
    json items = json::array();
    // Each effect carries its own enabled flag, separate from the one for the whole list. Disabled
    // effects are still listed.
    for (const doc::Effect &effect : layer.effects.items)
      items.push_back(
          {{"enabled", doc::effect_enabled(effect)}, {"kind", effect_names[effect.index()]}});
    out["effects"] = {{"enabled", layer.effects.enabled}, {"items", std::move(items)}};
  }
}

// Adds up the array lengths under "marks" and "points" in each group; a group holding both
// contributes both. For example [{"marks": [a, b]}, {"points": [c]}] gives 3. Elements that are
// not objects, and keys that are not arrays, add nothing.
std::uint64_t count_marks(const json &groups) {
  std::uint64_t marks = 0;
  for (const json &group : groups)
    for (const char *key : {"marks", "points"})
      if (group.is_object() && group.contains(key) && group[key].is_array())
        marks += group[key].size();
  return marks;
}

// "10 pixels = 2.5000 mm": the pixel length in its shortest plain form, the logical length with
// four decimals.
std::string plain_shortest(double value) {
  // The default format gives the shortest text that reads back as the same double, but switches to
  // an exponent for very large or small values.
  std::string text = fmt::format("{}", value);
  if (text.find_first_of("eE") == std::string::npos)
    return text;
  // Fixed notation replaces the exponent: 1e20 first prints as "1e+20", then as
  // "100000000000000000000.000000".
  text = fmt::format("{:f}", value);
  // The fixed form has a decimal point, so stripping zeros stops there at the latest and cannot
  // eat zeros of the whole part.
  text.erase(text.find_last_not_of('0') + 1);
  // With all decimals gone the point is left dangling, and 1e20 ends up as
  // "100000000000000000000".
  if (text.ends_with('.'))
    text.pop_back();
  return text;
}

std::string scale_text(const doc::MeasurementScale &scale) {
  return fmt::format("{} pixels = {:.4f} {}", plain_shortest(scale.pixel_length),
                     scale.logical_length, scale.units);
}

// Ruler data passes through as stored. The count groups are only summarised, and a value that is
// not an array counts as zero groups.
json measurement_value(const doc::Measurement &m) {
  const json &groups = m.count_groups.json();
  return {{"count", count_marks(groups)},
          {"countGroups", groups.is_array() ? groups.size() : 0},
          {"ruler", m.ruler.json()},
          {"scale", scale_text(m.scale)}};
}

// Returns null when there are neither definitions nor data sets, treating a value of the wrong
// type like an empty one. If just one side has content, the object still holds both lists.
json variables_value(const doc::Variables &v) {
  const json &var_defs = v.defs.json();
  const json &data_sets = v.data_sets.json();
  const bool no_defs = !var_defs.is_array() || var_defs.empty();
  const bool no_sets = !data_sets.is_array() || data_sets.empty();
  if (no_defs && no_sets)
    return nullptr;
  json names = json::array();
  // An object contributes its "name", or null if it has none; any other value, such as a bare
  // string, is listed as it stands.
  for (const json &set : data_sets)
    names.push_back(set.is_object() ? set.value("name", json()) : set);
  json defs = json::array();
  for (const json &def : var_defs)
    defs.push_back({{"layer", def.is_object() ? def.value("layer", json()) : json()},
                    {"name", def.is_object() ? def.value("name", json()) : json()}});
  return {{"active", v.active ? json(*v.active) : json()}, {"dataSets", names}, {"defs", defs}};
}

// Formats other than U8 and U16 report 32.
json depth_bits(color::SampleFormat depth) {
  switch (depth) {
  case color::SampleFormat::U8:
    return 8;
  case color::SampleFormat::U16:
    return 16;
  default:
    return 32;
  }
}

} // namespace

// Since default channels are skipped, the position in the result is not the channel number. Each
// entry carries its own index: if only ranges[2] was changed, the result is one entry with
// "channel" 2.
json blend_if_entries(const doc::BlendIf &blend_if) {
  json out = json::array();
  for (std::size_t i = 0; i < blend_if.ranges.size(); ++i) {
    const doc::BlendIfChannel &channel = blend_if.ranges[i];
    if (channel == doc::BlendIfChannel{})
      continue;
    out.push_back({{"channel", i},
                   {"thisLayer", range_value(channel.this_layer)},
                   {"underlying", range_value(channel.underlying)}});
  }
  return out;
}

// Builds the keys that each layer has, then lets add_kind_keys and add_departures add the
// conditional ones. The caller supplies the selection and the instance counts because neither can
// be worked out from a single layer.
json layer_summary(const doc::Layer &layer, std::span<const std::uint64_t> selected,
                   const SmartInstanceCounts &instances) {
  // Null when the layer has no content surface, in which case bounds is null rather than an empty
  // rectangle.
  const raster::Surface *raster = compose::layer_content_surface(layer);
  json out = json::object();
  out["blend"] = color::blend_mode_display_name(layer.blend);
  out["bounds"] = raster ? rect_value(raster::content_bounds(*raster)) : json();
  out["clipped"] = layer.clipped;
  out["fill"] = number(layer.fill_opacity);
  out["hasMask"] = layer.mask.has_value();
  out["hasVectorMask"] = layer.vector_mask.has_value();
  out["id"] = layer.id;
  out["kind"] = layer_kind_name(layer);
  out["labelColor"] = doc::label_color_command_names[static_cast<std::size_t>(layer.label)];
  out["linkGroup"] = layer.link_group ? json(*layer.link_group) : json();
  out["name"] = layer.name;
  out["opacity"] = number(layer.opacity);
  out["selected"] = std::find(selected.begin(), selected.end(), layer.id) != selected.end();
  // Three outcomes: null without a vector mask, otherwise true or false. That tells a disabled
  // mask from a missing one.
  out["vectorMaskEnabled"] = layer.vector_mask ? json(layer.vector_mask->enabled) : json();
  out["visible"] = layer.visible;
  add_kind_keys(out, layer, selected, instances);
  add_departures(out, layer);
  return out;
}

json inspect_session(const Engine &engine) {
  json documents = json::array();
  for (std::size_t i = 0; i < engine.documents.size(); ++i) {
    const DocumentEntry &entry = engine.documents[i];
    // Dirty compares revisions rather than contents, so a document is clean exactly while its
    // revision equals clean_revision.
    documents.push_back({{"dirty", entry.revision != entry.clean_revision},
                         {"height", entry.state->size.height},
                         {"index", i},
                         {"name", entry.state->name},
                         {"path", entry.path ? json(*entry.path) : json()},
                         {"revision", entry.revision},
                         {"width", entry.state->size.width}});
  }
  // The stored index is checked against the current list, so one that points past the end is
  // reported as null.
  const bool active = engine.active_document && *engine.active_document < engine.documents.size();
  return {{"active", active ? json(*engine.active_document) : json()},
          {"background", colour_value(engine.background)},
          {"documents", std::move(documents)},
          {"foreground", colour_value(engine.foreground)}};
}

json inspect_document(const DocumentEntry &entry) {
  const doc::Document &document = *entry.state;
  SmartInstanceCounts instances;
  // Has to finish before layers_top_down starts, because the first layer written may share its
  // contents with one that comes much later in the tree.
  count_instances(document.layers, instances);
  const std::vector<std::uint64_t> selected = selected_layer_ids(entry);

  json comps = json::array();
  for (const doc::LayerComp &comp : document.layer_comps)
    comps.push_back({{"id", comp.id}, {"name", comp.name}});
  json notes = json::array();
  for (const doc::Note &note : document.notes)
    notes.push_back(
        {{"author", note.author}, {"position", point_value(note.position)}, {"text", note.text}});
  json snapshots = json::array();
  for (const HistorySnapshot &snapshot : entry.snapshots)
    snapshots.push_back({{"id", snapshot.id}, {"name", snapshot.name}});
  // Stays null unless the document has a timeline.
  json timeline;
  if (document.timeline)
    timeline = {{"current", number(document.timeline->current)},
                {"duration", number(document.timeline->duration)},
                {"fps", number(document.timeline->fps)}};

  json out = json::object();
  out["activeLayer"] = entry.active_layer ? json(*entry.active_layer) : json();
  out["canRedo"] = !entry.history.redo.empty();
  out["canUndo"] = !entry.history.undo.empty();
  out["channels"] = channel_list_json(entry);
  out["depth"] = depth_bits(document.depth);
  out["hasSelection"] = document.selection.has_value();
  out["height"] = document.size.height;
  out["history"] = history_list(entry.history);
  out["isolatedLayers"] = entry.isolated_layers;
  out["lastAppliedComp"] = document.last_applied_comp ? json(*document.last_applied_comp) : json();
  out["layerComps"] = std::move(comps);
  out["layerMaskView"] = layer_mask_view_json(entry);
  out["layers"] = layers_top_down(document.layers, selected, instances);
  out["measurement"] = measurement_value(document.measurement);
  out["mode"] = color::name_of(document.mode);
  out["name"] = document.name;
  out["notes"] = std::move(notes);
  out["path"] = entry.path ? json(*entry.path) : json();
  out["quickMask"] = document.quick_mask.has_value();
  out["resolution"] = number(document.resolution_dpi);
  out["revision"] = entry.revision;
  out["selectedLayers"] = selected;
  // Bounds of what the selection surface holds, or null without a selection; hasSelection tells
  // the two apart when the bounds have zero size.
  out["selectionBounds"] =
      document.selection ? rect_value(raster::content_bounds(document.selection->surface)) : json();
  out["snapshots"] = std::move(snapshots);
  out["symmetry"] = nullptr; // painting symmetry is not built yet
  out["timeline"] = std::move(timeline);
  out["variables"] = variables_value(document.variables);
  out["width"] = document.size.width;
  return out;
}

EngineResult<json> run_session_inspect(Engine &engine, const json &) {
  return inspect_session(engine);
}

// A "document" parameter picks an open document by index. If it is missing or null, or the
// parameters are not an object, the active document is used.
EngineResult<json> run_document_inspect(Engine &engine, const json &params) {
  if (params.is_object() && params.contains("document") && !params["document"].is_null()) {
    const json &index = params["document"];
    // The type test comes first because get would throw on a string, and the sign test comes
    // before the unsigned comparison, where -1 would otherwise wrap to a huge index. With three
    // documents open, 3, -1, 1.5 and "0" are all refused.
    const bool in_range = index.is_number_integer() && index.get<std::int64_t>() >= 0 &&
                          index.get<std::uint64_t>() < engine.documents.size();
    if (!in_range)
      return std::unexpected(EngineError::invalid_params(
          "document.inspect", fmt::format("no open document at index {}", index.dump())));
    return inspect_document(engine.documents[index.get<std::size_t>()]);
  }
  const DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  return inspect_document(*entry);
}

} // namespace engine
