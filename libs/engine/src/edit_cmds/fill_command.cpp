/*
 * Carries out the fill command on the active document. read_request checks the general parameters
 * and finds the layer, build_source turns the chosen contents into one colour or a buffer of
 * display RGBA pixels, and fill blends that into the edit target through the selection. Sources
 * are built from the entry's stored states before the document is copied. The blend writes to that
 * copy, which is committed once everything has succeeded, so an error on the way leaves the
 * document unchanged.
 */
#include "edit_cmds/fill_command.hpp"

#include "channel_cmds/edit_target_surface.hpp"
#include "edit_cmds/fill_blend.hpp"
#include "edit_cmds/fill_content_aware.hpp"
#include "edit_cmds/fill_params.hpp"
#include "layer_cmds/structure_support.hpp"
#include "selection_canvas.hpp"

#include "engine/commit.hpp"
#include "engine/document_entry.hpp"
#include "engine/edit_target.hpp"
#include "engine/engine.hpp"
#include "engine/param_color.hpp"

#include "base/ascii.hpp"
#include "color/profile_context.hpp"
#include "compose/pattern_fill.hpp"
#include "compose/render_driver.hpp"
#include "doc/document.hpp"
#include "doc/layer.hpp"
#include "doc/layer_tree.hpp"
#include "doc/pattern.hpp"
#include "raster/display_readout.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <new>
#include <string>

namespace engine::edit_cmds {
namespace {

using nlohmann::json;

constexpr const char *kFill = "edit.fill";

constexpr std::string_view contents_kinds[] = {"foreground",   "background", "color",
                                               "contentAware", "pattern",    "history",
                                               "black",        "gray",       "white"};

EngineError fill_invalid(std::string message) {
  return invalid_params_error(kFill, std::move(message));
}

// Matches without regard to ASCII case and returns the table's own spelling, so Black comes back
// as black and later code can compare with ==. The view refers to the static table, not to params,
// and so stays valid after the JSON is gone.
EngineResult<std::string_view> param_contents(const json &params) {
  const json *contents = param_member(params, "contents");
  if (!contents)
    return "color";
  if (!contents->is_string())
    return std::unexpected(
        fill_invalid(fmt::format("`contents` must be a string, not {}", contents->dump())));
  const std::string &text = contents->get_ref<const std::string &>();
  for (const std::string_view kind : contents_kinds)
    if (base::ascii_iequals(text, kind))
      return kind;
  return std::unexpected(fill_invalid(
      fmt::format("unknown contents `{}` ({})", text, fmt::join(contents_kinds, "|"))));
}

// The fill's layer for the pixels and mask targets; none for a channel or the quick mask.
EngineResult<std::optional<std::uint64_t>> fill_layer(const Engine &engine, const json &params) {
  // An empty optional is a success here: it says that the target needs no layer. A failed layer
  // lookup is reported as an error instead.
  const EditTarget::Kind kind = parse_edit_target(params).kind;
  if (kind != EditTarget::Kind::Pixels && kind != EditTarget::Kind::LayerMask)
    return std::nullopt;
  const auto layer = layer_cmds::layer_or_active(engine, params);
  if (!layer)
    return std::unexpected(layer.error());
  return *layer;
}

// The surface the same target reads in another state of the document, or null.
const raster::Surface *target_in_state(const doc::Document &state,
                                       std::optional<std::uint64_t> layer, const json &params) {
  // Looks the target up afresh in the given state, layers by id and channels by index. Null covers
  // each way it may be absent: too few channels, no quick mask, no layer with that id, no mask on
  // it, or content that is not raster.
  const EditTarget target = parse_edit_target(params);
  switch (target.kind) {
  case EditTarget::Kind::Channel:
    return target.channel < state.channels.size() ? &state.channels[target.channel].surface
                                                  : nullptr;
  case EditTarget::Kind::QuickMask:
    return state.quick_mask ? &state.quick_mask->surface : nullptr;
  default:
    break;
  }
  // Pixels and LayerMask reach this point with the id that fill_layer found for them.
  const doc::Layer *found = layer ? doc::find_layer_by_id(state.layers, *layer) : nullptr;
  if (!found)
    return nullptr;
  if (target.kind == EditTarget::Kind::LayerMask)
    return found->mask ? &found->mask->surface : nullptr;
  const auto *raster = std::get_if<doc::RasterContent>(&found->content);
  return raster ? &raster->surface : nullptr;
}

// The surface's pixels over the rectangle as display RGBA, refused rather than aborting when
// the buffer cannot be had.
EngineResult<FillSource> read_history_source(const raster::Surface &surface,
                                             const geom::IntRect &rect) {
  // Widened before multiplying: 50000 x 50000 is 2,500,000,000, more than a signed 32-bit integer
  // holds.
  const auto pixels =
      static_cast<std::uint64_t>(rect.width()) * static_cast<std::uint64_t>(rect.height());
  PixelSource source{{}, rect};
  try {
    // Four floats for each pixel make 16 bytes, the size the message below reports: 1000 x 1000
    // pixels need 16,000,000 bytes. An empty rectangle gives an empty buffer.
    source.data.resize(static_cast<std::size_t>(pixels) * 4);
  } catch (const std::bad_alloc &) {
    return std::unexpected(EngineError::message(fmt::format(
        "not enough memory for reading Fill's history source (not enough memory for {} bytes); "
        "the document was not changed",
        pixels * 16)));
  }
  raster::read_rect_display_rgba_f32(surface, rect, source.data);
  return source;
}

EngineResult<FillSource> history_source(const DocumentEntry &entry,
                                        std::optional<std::uint64_t> layer, const json &params,
                                        const geom::IntRect &rect) {
  // Indexes below held name undo entries, and held itself names the current state. With three
  // entries 0 to 2 are undo states, 3 is the document as it stands and 4 is refused. Without
  // `state` the index is 0, which is the current state when the undo list is empty.
  const std::size_t held = entry.history.undo.size();
  std::size_t index = 0;
  if (const json *state = param_member(params, "state")) {
    // nlohmann::json keeps signed and unsigned integers apart, so a non-negative value stored as
    // signed needs the second test. -1 and 2.0 are refused.
    if (!state->is_number_unsigned() &&
        !(state->is_number_integer() && state->get<std::int64_t>() >= 0))
      return std::unexpected(fill_invalid(
          fmt::format("`state` must be a history state index, not {}", state->dump())));
    index = state->get<std::size_t>();
    if (index > held)
      return std::unexpected(
          fill_invalid(fmt::format("no history state {} (0..={})", index, held)));
  }
  const doc::Document &state = index < held ? *entry.history.undo[index].state : *entry.state;
  const raster::Surface *surface = target_in_state(state, layer, params);
  // A valid index can still end here, for example when the layer was added after that state.
  if (!surface)
    return std::unexpected(EngineError::message(
        "the target did not exist (as pixels, a mask or a channel) in that history state"));
  return read_history_source(*surface, rect);
}

// The pattern by id or name among the document's own patterns; an empty name has nothing to
// pick from, since the engine keeps no pattern library of its own in this build.
EngineResult<const doc::Pattern *> param_pattern(const doc::Document &document,
                                                 const json &params) {
  const json *given = param_member(params, "pattern");
  // A pattern that is missing or not a string becomes the empty name and gets the same refusal as
  // an unknown one.
  const std::string name = given && given->is_string() ? given->get<std::string>() : "";
  const doc::Pattern *found =
      name.empty() ? nullptr : doc::find_pattern(document.patterns, name, name);
  if (!found)
    return std::unexpected(fill_invalid(fmt::format("no pattern \"{}\" (see pattern.list)", name)));
  // Points into the document's own pattern list, so the document must outlive its use.
  return found;
}

// A value of the wrong type is treated like a missing one: it gives the fallback, not an error.
float number_or(const json &params, const char *key, float fallback) {
  const json *value = param_member(params, key);
  return value && value->is_number() ? value->get<float>() : fallback;
}

compose::Placement param_pattern_placement(const json &params) {
  std::pair<float, float> phase{0, 0};
  // Each part falls back to 0 by itself: [12] gives (12, 0), and ["a", 5] gives (0, 5).
  if (const json *given = param_member(params, "phase");
      given && given->is_array() && !given->empty()) {
    const json &x = (*given)[0];
    phase.first = x.is_number() ? x.get<float>() : 0;
    if (given->size() > 1 && (*given)[1].is_number())
      phase.second = (*given)[1].get<float>();
  }
  // The parameter is a percentage and the result a factor between 0.01 and 10: 250 gives 2.5, 5000
  // is held at 10, and zero or a negative value becomes 0.01.
  const float scale = std::clamp(number_or(params, "scale", 100) / 100, 0.01f, 10.0f);
  const float angle = number_or(params, "angle", 0);
  // Linked unless the parameter is exactly false; a missing value or one of another type counts as
  // true.
  const json *link = param_member(params, "link");
  // Anchored at the document origin, not at the fill rectangle.
  return compose::pattern_transform({}, !link || !link->is_boolean() || link->get<bool>(), phase,
                                    scale, angle);
}

EngineResult<FillSource> pattern_source(const doc::Document &document, const json &params,
                                        const geom::IntRect &rect, json &result) {
  const auto pattern = param_pattern(document, params);
  if (!pattern)
    return std::unexpected(pattern.error());
  const std::optional<compose::Tile> tile = compose::pattern_source(**pattern);
  if (!tile)
    return std::unexpected(fill_invalid("the pattern is empty or too large to paint"));
  // The reply carries the pattern's stored name, even when the request gave its id.
  result["pattern"] = (*pattern)->name;
  return PixelSource{compose::pattern_fill(*tile, param_pattern_placement(params), rect), rect};
}

// Any value but a non-negative integer counts as the default seed.
std::uint64_t param_seed(const json &params) {
  const json *seed = param_member(params, "seed");
  if (seed &&
      (seed->is_number_unsigned() || (seed->is_number_integer() && seed->get<std::int64_t>() >= 0)))
    return seed->get<std::uint64_t>();
  // So 7 gives 7, while -3, 2.5 and the string "7" all give 1.
  return 1;
}

EngineResult<FillSource> content_aware_source(const doc::Document &document,
                                              std::optional<std::uint64_t> layer,
                                              const json &params) {
  // Tested before anything is computed, and needed for the dereference of document.selection
  // further down.
  if (!document.selection)
    return std::unexpected(EngineError::message("Content-Aware fill needs a selection"));
  if (parse_edit_target(params).kind != EditTarget::Kind::Pixels)
    return std::unexpected(EngineError::message("Content-Aware fill works on layer pixels only"));
  const auto adaptation = param_bool(kFill, params, "colorAdaptation", true);
  if (!adaptation)
    return std::unexpected(adaptation.error());
  // An id that is not found and a layer whose content is not raster end in the same refusal.
  const doc::Layer *found = layer ? doc::find_layer_by_id(document.layers, *layer) : nullptr;
  const auto *raster = found ? std::get_if<doc::RasterContent>(&found->content) : nullptr;
  if (!raster)
    return std::unexpected(EngineError::message("Content-Aware fill needs a pixel layer"));
  auto source =
      content_aware_fill_region(raster->surface, document.selection->surface,
                                doc::canvas_rect(document), *adaptation, param_seed(params));
  if (!source)
    return std::unexpected(source.error());
  return std::move(*source);
}

// What read_request has checked. contents is spelled exactly as in contents_kinds, and layer is
// empty when the target is a channel or the quick mask.
struct FillRequest {
  std::string_view contents;
  BlendParams blend;
  std::optional<std::uint64_t> layer;
};

// Picks the source by the canonical spelling of the contents. The pattern branch is the one that
// also adds a member to result.
EngineResult<FillSource> build_source(const Engine &engine, const DocumentEntry &entry,
                                      const FillRequest &request, const json &params,
                                      const geom::IntRect &rect, json &result) {
  const std::string_view kind = request.contents;
  if (kind == "history")
    return history_source(entry, request.layer, params, rect);
  if (kind == "pattern")
    return pattern_source(*entry.state, params, rect, result);
  if (kind == "black")
    return SolidSource{{0, 0, 0, 1}};
  // 128 of 255 is about 0.502, not exactly one half.
  if (kind == "gray")
    return SolidSource{{128.0f / 255, 128.0f / 255, 128.0f / 255, 1}};
  if (kind == "white")
    return SolidSource{{1, 1, 1, 1}};
  if (kind == "foreground")
    return SolidSource{engine.foreground};
  if (kind == "background")
    return SolidSource{engine.background};
  if (kind == "color") {
    // Since param_contents defaults to color, a request that names neither contents nor a colour
    // comes here with engine.foreground as the fallback.
    const auto colour = param_color(kFill, params, "color", engine.foreground);
    if (!colour)
      return std::unexpected(colour.error());
    return SolidSource{*colour};
  }
  // contentAware is the one kind left, because param_contents lets no string outside its table
  // through. A kind added to that table needs its own branch above, or it would be filled as
  // content-aware.
  return content_aware_source(*entry.state, request.layer, params);
}

EngineResult<FillRequest> read_request(const Engine &engine, const json &params) {
  FillRequest request;
  const auto contents = param_contents(params);
  if (!contents)
    return std::unexpected(contents.error());
  request.contents = *contents;
  const auto mode = param_blend_mode(kFill, params, "`mode`");
  if (!mode)
    return std::unexpected(mode.error());
  request.blend.mode = *mode;
  const auto opacity = param_opacity(kFill, params);
  if (!opacity)
    return std::unexpected(opacity.error());
  request.blend.opacity = *opacity;
  const auto preserve = param_bool(kFill, params, "preserveTransparency", false);
  if (!preserve)
    return std::unexpected(preserve.error());
  request.blend.preserve_transparency = *preserve;
  // Lets Normal and Dissolve bring back transparency. At full opacity and coverage, a source pixel
  // with alpha 0 clears the present pixel; merely laid over it, that source would change nothing.
  request.blend.replace = request.contents == "history";
  const auto layer = fill_layer(engine, params);
  if (!layer)
    return std::unexpected(layer.error());
  request.layer = *layer;
  return request;
}

} // namespace

EngineResult<json> fill(Engine &engine, const json &params) {
  const auto request = read_request(engine, params);
  if (!request)
    return std::unexpected(request.error());
  const DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  const geom::IntRect rect = selected_canvas_rect(*entry->state);
  json result = {{"contents", request->contents}};
  // Comes before the test for an empty rectangle, so wrong parameters are refused even when there
  // is nothing to paint.
  const auto source = build_source(engine, *entry, *request, params, rect, result);
  if (!source)
    return std::unexpected(source.error());
  // Succeeds without a commit, so a fill that covers nothing leaves the document state alone.
  if (rect.empty())
    return result;
  // All writing goes to this copy; the entry's state stays as it was until the commit.
  doc::Document next = *entry->state;
  // Must stay alive through the blend: blend_pixels_into_target takes the calling thread's CMYK
  // context and puts it in force on the pool threads.
  const color::ThreadCmykScope colour(compose::document_color_context(next));
  // Resolved in next, not in the entry's state, because the blend writes through target->surface.
  const auto target = resolve_edit_target(next, request->layer, params);
  if (!target)
    return std::unexpected(target.error());
  BlendParams blend = request->blend;
  // Either side can switch the rule on and neither can switch it off: a target that sets it wins
  // over a request with preserveTransparency false.
  blend.preserve_transparency = blend.preserve_transparency || target->preserve_transparency;
  // Without a selection the null mask means full coverage. With one, rect merely bounds the work
  // and the mask sets the strength at each pixel, so soft selection edges stay soft.
  const raster::Surface *mask = next.selection ? &next.selection->surface : nullptr;
  if (auto done = blend_pixels_into_target(*target->surface, rect, *source, mask, blend); !done)
    return std::unexpected(done.error());
  // next is moved away here. target->surface and mask refer to data inside it and must not be used
  // afterwards.
  commit_document_state(engine, std::move(next), "Fill");
  return result;
}

} // namespace engine::edit_cmds
