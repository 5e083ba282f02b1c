// "image.applyImage" and "image.calculations": a source channel or image blended into the edit
// target, and two channels blended into a new channel, a new document or the selection.

#include "channel_cmds/channel_commands.hpp"

#include "channel_cmds/channel_mix.hpp"
#include "channel_cmds/channel_refs.hpp"
#include "channel_cmds/edit_target_surface.hpp"
#include "channel_cmds/plane_bands.hpp"

#include "engine/availability.hpp"
#include "engine/commit.hpp"
#include "engine/document_entry.hpp"
#include "engine/edit_target.hpp"
#include "engine/engine.hpp"

#include "doc/document.hpp"
#include "doc/layer.hpp"
#include "doc/layer_tree.hpp"
#include "raster/region.hpp"

#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <memory>

namespace engine::channel_cmds {
namespace {

using nlohmann::json;

constexpr const char *apply_id = "image.applyImage";
constexpr const char *calculations_id = "image.calculations";

EngineResult<ChannelBlend> read_blending(const json &params, const char *command) {
  auto blend = parse_channel_blending(params);
  if (!blend)
    return std::unexpected(invalid_params_error(command, blend.error()));
  return *blend;
}

float opacity_param(const json &params) {
  const auto it = params.is_object() ? params.find("opacity") : params.end();
  if (!params.is_object() || it == params.end() || !it->is_number())
    return 1.0f;
  return static_cast<float>(std::clamp(it->get<double>(), 0.0, 100.0)) / 100.0f;
}

bool flag_param(const json &params, const char *key) {
  const auto it = params.is_object() ? params.find(key) : params.end();
  return params.is_object() && it != params.end() && it->is_boolean() && it->get<bool>();
}

EngineResult<std::vector<Plane>> read_spec(const Engine &engine, const json &params,
                                           const char *key, const char *command, bool single) {
  const json spec = channel_spec_param(params, key, key).value_or(json::object());
  return read_source_planes(engine, spec, command, single);
}

// The plane targets: an alpha channel, the quick mask, and the layer mask being edited.
bool plane_target(const json &params) {
  return parse_edit_target(params).kind != EditTarget::Kind::Pixels;
}

EngineResult<void> apply_to_plane_target(doc::Document &next, const DocumentEntry &entry,
                                         const json &params, std::vector<Plane> source,
                                         const ChannelBlend &blend, const MixWeights &weights) {
  const Plane reduced = mean_plane(std::move(source));
  const auto target = resolve_edit_target(next, entry.active_layer, params);
  if (!target)
    return std::unexpected(target.error());
  raster::Surface &surface = *target->surface;
  const geom::IntRect canvas = doc::canvas_rect(next);
  Plane values = read_plane(surface, canvas);
  if (!apply_to_plane(values, reduced, blend, weights, {}))
    return std::unexpected(EngineError::cancelled());
  surface = plane_to_surface(surface.format, canvas, values);
  return {};
}

EngineResult<void> apply_to_layer(doc::Document &next, const DocumentEntry &entry,
                                  const json &params, const std::vector<Plane> &source,
                                  const ChannelBlend &blend, const MixWeights &weights) {
  if (!entry.active_layer)
    return std::unexpected(EngineError::message("no active layer"));
  const auto surface = check_layer_target_editable(next, *entry.active_layer, json::object());
  if (!surface)
    return std::unexpected(surface.error());
  if (!((*surface)->format == working_format(next)))
    return std::unexpected(
        EngineError::message("the target layer's format doesn't match the document"));
  // A transparency lock keeps the layer's alpha as the parameter does.
  const bool preserve = flag_param(params, "preserveTransparency") ||
                        doc::effective_locks(next, *entry.active_layer).transparency;
  const geom::IntRect canvas = doc::canvas_rect(next);
  const std::size_t colors = (*surface)->format.color_channels();
  const std::size_t count = canvas.empty() ? 0 : std::size_t(canvas.x1) * std::size_t(canvas.y1);
  // Left unset here: the banded read clears and fills it on the pool.
  const std::unique_ptr<float[]> buffer(new float[count * (colors + 1)]);
  const std::span<float> samples(buffer.get(), count * (colors + 1));
  read_rect_in_bands(**surface, canvas, samples);
  if (!apply_to_pixels(samples, colors, source, blend, weights, preserve, {}))
    return std::unexpected(EngineError::cancelled());
  if (!canvas.empty())
    raster::write_rect_f32_parallel(**surface, canvas, samples);
  raster::prune_default_tiles(**surface);
  return {};
}

} // namespace

Result apply_image(Engine &engine, const json &params) {
  const auto blend = read_blending(params, apply_id);
  if (!blend)
    return std::unexpected(blend.error());
  auto source = read_spec(engine, params, "source", apply_id, false);
  if (!source)
    return std::unexpected(source.error());
  const auto mask = read_mask_plane(engine, params, apply_id);
  if (!mask)
    return std::unexpected(mask.error());
  const DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  doc::Document next = *entry->state;
  const geom::IntRect canvas = doc::canvas_rect(next);
  std::optional<Plane> selection;
  if (next.selection)
    selection = read_plane(next.selection->surface, canvas);
  const MixWeights weights{opacity_param(params), *mask ? &**mask : nullptr,
                           selection ? &*selection : nullptr};
  const auto applied =
      plane_target(params)
          ? apply_to_plane_target(next, *entry, params, std::move(*source), *blend, weights)
          : apply_to_layer(next, *entry, params, *source, *blend, weights);
  if (!applied)
    return std::unexpected(applied.error());
  commit_document_state(engine, std::move(next), "Apply Image");
  return json();
}

CheckResult check_apply_image_target(const Engine &engine) {
  const DocumentEntry *entry = active_entry(engine);
  if (!entry || !entry->state)
    return std::unexpected(std::string("no document open"));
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

enum class CalculationResult : std::uint8_t { NewChannel, NewDocument, Selection };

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

std::optional<std::string> name_param(const json &params) {
  const auto it = params.is_object() ? params.find("name") : params.end();
  if (!params.is_object() || it == params.end() || !it->is_string())
    return std::nullopt;
  return it->get<std::string>();
}

EngineResult<std::size_t>
commit_calculation_channel(Engine &engine, std::optional<std::string> name, const Plane &plane) {
  const DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  doc::Document next = *entry->state;
  if (!name)
    name = next_channel_name(next, "Alpha");
  next.channels.push_back(new_alpha_channel(
      std::move(*name), plane_to_surface(channel_format(next), doc::canvas_rect(next), plane)));
  const std::size_t index = next.channels.size() - 1;
  commit_document_state(engine, std::move(next), "Calculations");
  return index;
}

EngineResult<bool> commit_calculation_selection(Engine &engine, const Plane &plane) {
  const DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  doc::Document next = *entry->state;
  const color::PixelFormat format{color::ColorMode::Grayscale, color::SampleFormat::U8, false};
  raster::Surface surface = plane_to_surface(format, doc::canvas_rect(next), plane);
  next.selection.reset();
  if (!surface.tiles.empty())
    next.selection = doc::Selection{std::move(surface), 1, true};
  const bool selected = next.selection.has_value();
  commit_document_state(engine, std::move(next), "Calculations");
  return selected;
}

} // namespace

Result calculations(Engine &engine, const json &params) {
  const auto blend = read_blending(params, calculations_id);
  if (!blend)
    return std::unexpected(blend.error());
  auto first = read_spec(engine, params, "source1", calculations_id, true);
  if (!first)
    return std::unexpected(first.error());
  const auto second = read_spec(engine, params, "source2", calculations_id, true);
  if (!second)
    return std::unexpected(second.error());
  const auto mask = read_mask_plane(engine, params, calculations_id);
  if (!mask)
    return std::unexpected(mask.error());
  // The result takes the first source's buffer: each value is read before it is replaced.
  Plane mixed = std::move(first->front());
  if (!mix_calculation_planes(mixed, second->front(), *blend, opacity_param(params),
                              *mask ? &**mask : nullptr, mixed, {}))
    return std::unexpected(EngineError::cancelled());
  const auto result = read_result(params);
  if (!result)
    return std::unexpected(result.error());
  switch (*result) {
  case CalculationResult::Selection: {
    const auto selected = commit_calculation_selection(engine, mixed);
    if (!selected)
      return std::unexpected(selected.error());
    return json{{"selected", *selected}};
  }
  case CalculationResult::NewDocument: {
    const DocumentEntry *entry = active_entry(engine);
    if (!entry)
      return std::unexpected(EngineError::no_document());
    doc::Document made =
        document_from_plane(name_param(params).value_or("Untitled"), *entry->state, mixed);
    return json{{"document", add_document(engine, std::move(made))}};
  }
  default: {
    const auto index = commit_calculation_channel(engine, name_param(params), mixed);
    if (!index)
      return std::unexpected(index.error());
    return json{{"channel", *index}};
  }
  }
}

} // namespace engine::channel_cmds
