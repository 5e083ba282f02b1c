// "image.applyImage" and "image.calculations": a source channel or image blended into the edit
// target, and two channels blended into a new channel, a new document or the selection.

#include "channel_cmds/channel_commands.hpp"

#include "channel_cmds/channel_mix.hpp"
#include "channel_cmds/channel_refs.hpp"
#include "channel_cmds/channel_sources.hpp"
#include "channel_cmds/edit_target_surface.hpp"
#include "channel_cmds/plane_bands.hpp"
#include "channel_cmds/tile_sources.hpp"

#include "engine/availability.hpp"
#include "engine/commit.hpp"
#include "engine/document_entry.hpp"
#include "engine/edit_target.hpp"
#include "engine/engine.hpp"

#include "doc/document.hpp"
#include "doc/layer.hpp"
#include "doc/layer_tree.hpp"
#include "raster/region.hpp"
#include "raster/tile_update.hpp"

#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <memory>

namespace engine::channel_cmds {
namespace {

using nlohmann::json;

// Parameters are parsed and the sources resolved first, then a tile pass reads those sources into
// per-tile scratch and mixes them, and only then is a result committed. apply_image writes into a
// surface of a copied document, either one plane or the colours of the active layer. calculations
// writes into a fresh surface, which becomes a channel, a document or the selection. Both read
// through TileInputs, whose floats_per_pixel sizes the scratch that its read then carves up, so
// the two must stay in step. A failed or cancelled pass returns before the commit, which leaves
// the open document as it was.
constexpr const char *apply_id = "image.applyImage";
constexpr const char *calculations_id = "image.calculations";

// The parser reports a bare reason; this wraps it in an invalid-params error that names the
// command.
EngineResult<ChannelBlend> read_blending(const json &params, const char *command) {
  auto blend = parse_channel_blending(params);
  if (!blend)
    return std::unexpected(invalid_params_error(command, blend.error()));
  return *blend;
}

// A percentage turned into a fraction. A missing or non-numeric value means full opacity, and the
// clamp comes before the division: 35 gives 0.35, 250 gives 1 and -5 gives 0.
float opacity_param(const json &params) {
  const auto it = params.is_object() ? params.find("opacity") : params.end();
  if (!params.is_object() || it == params.end() || !it->is_number())
    return 1.0f;
  return static_cast<float>(std::clamp(it->get<double>(), 0.0, 100.0)) / 100.0f;
}

// Only a JSON true counts as set. A missing key, the number 1 and the string "true" all read as
// false.
bool flag_param(const json &params, const char *key) {
  const auto it = params.is_object() ? params.find(key) : params.end();
  return params.is_object() && it != params.end() && it->is_boolean() && it->get<bool>();
}

// A missing spec becomes an empty object, so the resolver still runs and applies its own defaults.
// apply_image passes single as false because it can use several planes; calculations passes true
// because its mixing takes the number of source floats as the number of pixels.
EngineResult<TileSource> read_spec(const Engine &engine, const json &params, const char *key,
                                   const char *command, bool single) {
  const json spec = channel_spec_param(params, key, key).value_or(json::object());
  return resolve_source_spec(engine, spec, command, single);
}

// The plane targets: an alpha channel, the quick mask, and the layer mask being edited.
bool plane_target(const json &params) {
  return parse_edit_target(params).kind != EditTarget::Kind::Pixels;
}

// What one tile of the target is weighed and blended with, read into the tile's scratch.
struct TileInputs {
  // Held by reference, as the mask and selection are by pointer, so the resolved sources must
  // outlive the whole tile pass.
  const TileSource &source;
  // Null means no mask: it then adds nothing to the scratch size and leaves its weight pointer
  // null. The selection works the same way.
  const TileSource *mask = nullptr;
  const TileSource *selection = nullptr;

  struct Planes {
    std::span<float> source; // source.planes planes
    // The mask and selection pointers in here lead into the tile's scratch, so they hold only
    // while that tile's callback runs.
    MixWeights weights;
  };

  // Must count every source that read takes, or its spans would run past the end of the scratch. A
  // source needing 3 floats and a mask needing 1 ask for 4 per pixel.
  std::size_t floats_per_pixel() const {
    return source.floats_per_pixel() + (mask ? mask->floats_per_pixel() : 0) +
           (selection ? selection->floats_per_pixel() : 0);
  }

  // Carves the scratch from front to back: source, then mask, then selection. Opacity is carried
  // along in the weights, so the callers' mixing calls need nothing but the returned planes.
  Planes read(const raster::TileUpdate &tile, float opacity) const {
    const std::size_t count = std::size_t(tile.inner.width()) * std::size_t(tile.inner.height());
    std::span<float> rest = tile.scratch;
    // Each source gets its output planes first and its private working space right behind them.
    // For a 64 by 64 tile with 3 planes the output is 12288 floats. The remainder then moves past
    // both parts, so a later source can't overwrite planes that were already read.
    const auto take = [&](const TileSource &from) {
      const std::span<float> out = rest.first(count * from.planes);
      from.read(tile.inner, out, rest.subspan(out.size(), count * from.scratch_per_pixel));
      rest = rest.subspan(count * from.floats_per_pixel());
      return out;
    };
    Planes planes{take(source), {opacity, nullptr, nullptr}};
    if (mask)
      planes.weights.mask = take(*mask).data();
    if (selection)
      planes.weights.selection = take(*selection).data();
    return planes;
  }
};

// Sorts the two ways a pass can end early: an error carries a message, while a false value means
// it was cancelled. In both cases apply_image returns without committing, so whatever was written
// to the copied surface is dropped.
EngineResult<void> update_target(raster::Surface &surface, const geom::IntRect &canvas,
                                 const TileInputs &inputs, const raster::TileUpdateFn &fn) {
  const auto done =
      raster::update_tiles_parallel(surface, canvas, fn, {true, true, inputs.floats_per_pixel()});
  if (!done)
    return std::unexpected(EngineError::message(done.error().display()));
  if (!*done)
    return std::unexpected(EngineError::cancelled());
  return {};
}

// The target is resolved inside the copy, not in the entry's own state, so the surface written
// here is the one that gets committed.
EngineResult<void> apply_to_plane_target(doc::Document &next, const DocumentEntry &entry,
                                         const json &params, const TileInputs &inputs,
                                         const ChannelBlend &blend, float opacity) {
  const auto target = resolve_edit_target(next, entry.active_layer, params);
  if (!target)
    return std::unexpected(target.error());
  raster::Surface &surface = *target->surface;
  const std::size_t stride = surface.format.samples_per_pixel();
  return update_target(surface, doc::canvas_rect(next), inputs, [&](const raster::TileUpdate &t) {
    const TileInputs::Planes in = inputs.read(t, opacity);
    // The span holds all planes, so dividing by their number gives the pixels: 12288 floats in 3
    // planes are 4096 pixels.
    const std::size_t count = in.source.size() / inputs.source.planes;
    // The target takes one value per pixel, so the source planes are folded into the first, which
    // is the part apply_to_plane reads from the start of the span.
    mean_into_first(in.source, count, inputs.source.planes);
    apply_to_plane(t.values, stride, in.source.data(), blend, in.weights);
  });
}

EngineResult<void> apply_to_layer(doc::Document &next, const DocumentEntry &entry,
                                  const json &params, const TileInputs &inputs,
                                  const ChannelBlend &blend, float opacity) {
  if (!entry.active_layer)
    return std::unexpected(EngineError::message("no active layer"));
  // The check gets an empty object instead of the request's parameters, so nothing the caller
  // named can steer it away from the active layer.
  const auto surface = check_layer_target_editable(next, *entry.active_layer, json::object());
  if (!surface)
    return std::unexpected(surface.error());
  // Source planes are paired with the layer's colours by index below, so a layer whose format
  // differs from the document's working format is refused before anything is written.
  if (!((*surface)->format == working_format(next)))
    return std::unexpected(
        EngineError::message("the target layer's format doesn't match the document"));
  // A transparency lock keeps the layer's alpha as the parameter does.
  const bool preserve = flag_param(params, "preserveTransparency") ||
                        doc::effective_locks(next, *entry.active_layer).transparency;
  const std::size_t colors = (*surface)->format.color_channels();
  return update_target(**surface, doc::canvas_rect(next), inputs, [&](const raster::TileUpdate &t) {
    const TileInputs::Planes in = inputs.read(t, opacity);
    const std::size_t count = in.source.size() / inputs.source.planes;
    std::array<const float *, 4> planes{};
    // Planes lie one after another, so plane j starts at j times the pixel count: with 4096
    // pixels, plane 2 starts at 8192. A colour with no plane of its own takes plane 0, which lets
    // a grey source feed every colour. Entries beyond the layer's colours stay null.
    for (std::size_t j = 0; j < colors && j < planes.size(); ++j)
      planes[j] = in.source.data() + (j < inputs.source.planes ? j : 0) * count;
    apply_to_pixels(t.values, colors, planes, blend, in.weights, preserve);
  });
}

} // namespace

// All parameters and sources are settled before the state is copied, so a bad request costs no
// copy and leaves no history step.
Result apply_image(Engine &engine, const json &params) {
  const auto blend = read_blending(params, apply_id);
  if (!blend)
    return std::unexpected(blend.error());
  const auto source = read_spec(engine, params, "source", apply_id, false);
  if (!source)
    return std::unexpected(source.error());
  const auto mask = resolve_mask_source(engine, params, apply_id);
  if (!mask)
    return std::unexpected(mask.error());
  const DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  doc::Document next = *entry->state;
  // Read from the state the copy was taken from: the copy's surfaces are being rewritten.
  std::optional<TileSource> selection;
  if (next.selection)
    selection = resolve_source(*entry->state, std::nullopt, std::nullopt,
                               ChannelRef{ChannelRef::Kind::Selection, 0}, true)
                    .value_or(TileSource{});
  // The first star on mask unwraps the result and the second the optional inside it. The inputs
  // point at the locals above, which stay alive until the pass has ended.
  const TileInputs inputs{*source, *mask ? &**mask : nullptr, selection ? &*selection : nullptr};
  const float opacity = opacity_param(params);
  // Both routes edit the same copy and differ only in what they write: a single plane, or the
  // colours of the active layer.
  const auto applied = plane_target(params)
                           ? apply_to_plane_target(next, *entry, params, inputs, *blend, opacity)
                           : apply_to_layer(next, *entry, params, inputs, *blend, opacity);
  if (!applied)
    return std::unexpected(applied.error());
  commit_document_state(engine, std::move(next), "Apply Image");
  return json();
}

CheckResult check_apply_image_target(const Engine &engine) {
  const DocumentEntry *entry = active_entry(engine);
  if (!entry || !entry->state)
    return std::unexpected(std::string("no document open"));
  // Tested before the layer is looked up, so that a channel can be the target while the active
  // layer has no pixels, or while there is no active layer.
  if (target_needs_no_layer(*entry, *entry->state))
    return {};
  const auto layer = active_layer(engine);
  if (!layer)
    return std::unexpected(layer.error());
  if (std::holds_alternative<doc::RasterContent>((*layer)->content))
    return {};
  return std::unexpected(
      fmt::format("Apply Image needs a pixel layer (active layer is {} {} layer)",
                  layer_kind_article(**layer), layer_kind_name(**layer)));
}

namespace {

// The choice decides both the surface format and the way the result is committed. result_format
// and the switch in calculations handle NewChannel as their default case, so a new value would act
// as a channel until both are extended.
enum class CalculationResult : std::uint8_t { NewChannel, NewDocument, Selection };

// A missing or non-string value means a new channel, while an unknown word is an error: 5 gives a
// channel, "mask" is refused.
EngineResult<CalculationResult> read_result(const json &params) {
  const auto it = params.is_object() ? params.find("result") : params.end();
  if (!params.is_object() || it == params.end() || !it->is_string())
    return CalculationResult::NewChannel;
  const std::string &word = it->get_ref<const std::string &>();
  if (word == "newChannel")
    return CalculationResult::NewChannel;
  if (word == "newDocument")
    return CalculationResult::NewDocument;
  if (word == "selection")
    return CalculationResult::Selection;
  return std::unexpected(invalid_params_error(
      calculations_id,
      fmt::format("unknown result `{}` (newChannel|newDocument|selection)", word)));
}

// Nothing is returned for a missing or non-string name, so each caller picks its own fallback: the
// next free "Alpha" name for a channel, "Untitled" for a document. An empty string is kept as
// given.
std::optional<std::string> name_param(const json &params) {
  const auto it = params.is_object() ? params.find("name") : params.end();
  if (!params.is_object() || it == params.end() || !it->is_string())
    return std::nullopt;
  return it->get<std::string>();
}

EngineResult<std::size_t> commit_calculation_channel(Engine &engine,
                                                     std::optional<std::string> name,
                                                     raster::Surface surface) {
  const DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  doc::Document next = *entry->state;
  // The fallback name is chosen from the copy before the new channel joins it, so it is picked
  // against the existing names only.
  if (!name)
    name = next_channel_name(next, "Alpha");
  next.channels.push_back(new_alpha_channel(std::move(*name), std::move(surface)));
  // Taken before the document is moved into the commit. The channel goes last, so with two
  // channels already there the index is 2.
  const std::size_t index = next.channels.size() - 1;
  commit_document_state(engine, std::move(next), "Calculations");
  return index;
}

EngineResult<bool> commit_calculation_selection(Engine &engine, raster::Surface surface) {
  const DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  doc::Document next = *entry->state;
  // The old selection goes first, so a result without tiles ends in no selection and not in the
  // previous one.
  next.selection.reset();
  if (!surface.tiles.empty())
    next.selection = doc::Selection{std::move(surface), 1, true};
  // Must be read before the move below, after which the copy no longer tells whether a selection
  // was set.
  const bool selected = next.selection.has_value();
  commit_document_state(engine, std::move(next), "Calculations");
  return selected;
}

// The surface of each result: a channel, the selection's 8-bit grey, or the new document's
// grey Background with alpha.
color::PixelFormat result_format(CalculationResult result, const doc::Document &document) {
  switch (result) {
  case CalculationResult::Selection:
    return {color::ColorMode::Grayscale, color::SampleFormat::U8, false};
  // The alpha gives this format two samples per pixel, which is what makes mix_into_surface fill
  // in opaque alpha.
  case CalculationResult::NewDocument:
    return {color::ColorMode::Grayscale, document.depth, true};
  default:
    return channel_format(document);
  }
}

// Both sources must have one plane each. There is no selection member because the document's
// selection doesn't limit the mix.
struct CalculationInputs {
  const TileSource &first;
  const TileSource &second;
  const TileSource *mask = nullptr;
};

// The mixed planes written tile by tile into a new surface, nothing canvas-sized in between.
EngineResult<raster::Surface> mix_into_surface(const CalculationInputs &in,
                                               const ChannelBlend &blend, float opacity,
                                               const color::PixelFormat &format,
                                               const geom::IntRect &canvas) {
  raster::Surface surface = raster::new_surface(format);
  // Takes care of the first source and the mask. TileInputs has room for one colour source, so the
  // second is read by hand behind them.
  const TileInputs first{in.first, in.mask, nullptr};
  const std::size_t stride = format.samples_per_pixel();
  const std::size_t floats = first.floats_per_pixel() + in.second.floats_per_pixel();
  const auto done = raster::update_tiles_parallel(
      surface, canvas,
      [&](const raster::TileUpdate &t) {
        const TileInputs::Planes s = first.read(t, opacity);
        // Equals the tile's pixel count only because the first source has a single plane.
        const std::size_t count = s.source.size();
        // Skips all that first.read used, the mask included. If source and mask need 1 float each,
        // the second source starts at 2 times the count, or 8192 in a 64 by 64 tile.
        const std::span<float> rest = t.scratch.subspan(count * first.floats_per_pixel());
        const std::span<float> base = rest.first(count);
        in.second.read(t.inner, base, rest.subspan(count, count * in.second.scratch_per_pixel));
        mix_calculation_planes(s.source.data(), base.data(), count, blend, opacity, s.weights.mask,
                               t.values, stride);
        // Samples are interleaved as grey, alpha, and the mix fills only the grey. Pixel 5 has its
        // alpha at index 11, set to 1 here so the new document is opaque.
        if (stride == 2)
          for (std::size_t i = 0; i < count; ++i)
            t.values[2 * i + 1] = 1.0f;
      },
      {false, true, floats});
  if (!done)
    return std::unexpected(EngineError::message(done.error().display()));
  if (!*done)
    return std::unexpected(EngineError::cancelled());
  return surface;
}

} // namespace

// Sources, mask and result kind are all checked before the mix, so an unknown result word is
// reported without any tile work. Nothing is committed until the complete surface exists.
Result calculations(Engine &engine, const json &params) {
  const auto blend = read_blending(params, calculations_id);
  if (!blend)
    return std::unexpected(blend.error());
  const auto first = read_spec(engine, params, "source1", calculations_id, true);
  if (!first)
    return std::unexpected(first.error());
  const auto second = read_spec(engine, params, "source2", calculations_id, true);
  if (!second)
    return std::unexpected(second.error());
  const auto mask = resolve_mask_source(engine, params, calculations_id);
  if (!mask)
    return std::unexpected(mask.error());
  const auto result = read_result(params);
  if (!result)
    return std::unexpected(result.error());
  const DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  // This one state gives the result's format, the canvas and, for a new document, the settings it
  // is made from, so all three agree.
  const DocState reference = entry->state;
  auto surface =
      mix_into_surface({*first, *second, *mask ? &**mask : nullptr}, *blend, opacity_param(params),
                       result_format(*result, *reference), doc::canvas_rect(*reference));
  if (!surface)
    return std::unexpected(surface.error());
  switch (*result) {
  case CalculationResult::Selection: {
    const auto selected = commit_calculation_selection(engine, std::move(*surface));
    if (!selected)
      return std::unexpected(selected.error());
    // False when the mix left no tiles, in which case the commit has cleared the selection.
    return json{{"selected", *selected}};
  }
  case CalculationResult::NewDocument: {
    doc::Document made = document_from_background(name_param(params).value_or("Untitled"),
                                                  *reference, std::move(*surface));
    return json{{"document", add_document(engine, std::move(made))}};
  }
  default: {
    const auto index = commit_calculation_channel(engine, name_param(params), std::move(*surface));
    if (!index)
      return std::unexpected(index.error());
    return json{{"channel", *index}};
  }
  }
}

} // namespace engine::channel_cmds
