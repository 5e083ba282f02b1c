// The handlers of "edit.copy" and "edit.copyMerged", the availability of "edit.copy", and the
// one-channel copies (the layer mask, a colour channel, an alpha channel) as grey plus the
// selection's coverage as alpha.

#include "edit_cmds/clipboard_copy.hpp"

#include "edit_cmds/clipboard_support.hpp"
#include "state_tiles.hpp"

#include "engine/document_entry.hpp"
#include "engine/engine.hpp"

#include "doc/document.hpp"
#include "doc/layer_tree.hpp"
#include "raster/region.hpp"
#include "raster/surface_bounds.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <new>

namespace engine {
namespace {

using nlohmann::json;

// One channel of a surface, copied as grey in the given sample format.
struct Plane {
  const raster::Surface *surface = nullptr;
  std::size_t channel = 0;
  color::SampleFormat sample = color::SampleFormat::U8;
  std::string_view stage;           // names the read of the plane
  std::string_view selection_stage; // names the read of the selection
  std::string_view write_failure;   // fmt text with the allocator's error
};

EngineError empty_copy() {
  return EngineError::message("Could not copy: the selected area is empty");
}

// The canvas, cut to the selection's painted bounds when there is one.
geom::IntRect plane_region(const doc::Document &document) {
  const geom::IntRect canvas = doc::canvas_rect(document);
  const raster::Surface *selection = selection_surface(document);
  if (!selection)
    return canvas;
  return raster::intersect(raster::content_bounds(*selection), canvas);
}

EngineResult<std::vector<float>> read_floats(const raster::Surface &surface,
                                             const geom::IntRect &rect, std::string_view stage) {
  auto pixels = raster::try_read_rect_f32(surface, rect);
  if (!pixels)
    return std::unexpected(EngineError::message(
        fmt::format("not enough memory for {} ({}); the document was not changed", stage,
                    pixels.error().display())));
  return std::move(*pixels);
}

EngineResult<ClipboardContent> copy_plane(const doc::Document &document, const Plane &plane) {
  const geom::IntRect region = plane_region(document);
  if (region.empty())
    return std::unexpected(empty_copy());
  auto values = read_floats(*plane.surface, region, plane.stage);
  if (!values)
    return std::unexpected(values.error());
  std::vector<float> coverage;
  if (const raster::Surface *selection = selection_surface(document)) {
    auto read = read_floats(*selection, region, plane.selection_stage);
    if (!read)
      return std::unexpected(read.error());
    coverage = std::move(*read);
  }
  const std::size_t samples = plane.surface->format.samples_per_pixel();
  const std::size_t count = values->size() / samples;
  std::vector<float> grey;
  try {
    grey.resize(count * 2);
  } catch (const std::bad_alloc &) {
    return std::unexpected(allocation_error(plane.stage, count * 2));
  }
  for (std::size_t i = 0; i < count; ++i) {
    grey[i * 2] = (*values)[i * samples + plane.channel];
    grey[i * 2 + 1] = coverage.empty() ? 1.0f : coverage[i];
  }
  raster::Surface pixels = raster::new_surface({color::ColorMode::Grayscale, plane.sample, true});
  if (auto written = raster::try_write_rect_f32(pixels, region, grey); !written)
    return std::unexpected(EngineError::message(
        fmt::format(fmt::runtime(plane.write_failure), written.error().display())));
  raster::prune_default_tiles(pixels);
  const geom::IntRect bounds = raster::content_bounds(pixels);
  if (bounds.empty())
    return std::unexpected(empty_copy());
  return ClipboardContent{document.resolution_dpi, std::move(pixels), bounds, nullptr};
}

EngineResult<json> copy_layer_mask(Engine &engine) {
  const DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  if (!entry->active_layer)
    return std::unexpected(EngineError::message("no active layer"));
  const doc::Document &document = *entry->state;
  const doc::Layer *layer = doc::find_layer_by_id(document.layers, *entry->active_layer);
  if (!layer)
    return std::unexpected(EngineError::no_such_layer(*entry->active_layer));
  if (!layer->mask)
    return std::unexpected(EngineError::message("the active layer has no layer mask"));
  const raster::Surface &mask = layer->mask->surface;
  auto content = copy_plane(
      document, {&mask, 0, mask.format.sample, "copying the mask", "copying the mask",
                 "not enough memory while copying the mask ({}); the document was not changed"});
  if (!content)
    return std::unexpected(content.error());
  json result = store_clipboard(engine, std::move(*content));
  result["target"] = "mask";
  return result;
}

EngineResult<const raster::Surface *> color_channel_source(const DocumentEntry &entry,
                                                           std::uint32_t channel) {
  if (!entry.active_layer)
    return std::unexpected(EngineError::message("no active layer"));
  const doc::Layer *layer = doc::find_layer_by_id(entry.state->layers, *entry.active_layer);
  const raster::Surface *pixels = layer ? layer_pixel_surface(*layer) : nullptr;
  if (!pixels)
    return std::unexpected(EngineError::message("the active layer has no pixels"));
  if (channel >= pixels->format.samples_per_pixel())
    return std::unexpected(
        EngineError::message(fmt::format("no colour channel {} in this layer", channel)));
  return pixels;
}

bool targets_mask(const json &params) {
  if (!params.is_object())
    return false;
  const auto target = params.find("target");
  return target != params.end() && target->is_string() && *target == "mask";
}

} // namespace

std::optional<EngineResult<json>> copy_channel_to_clipboard(Engine &engine) {
  const DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::nullopt;
  const ChannelTarget target = entry->channel_target;
  const doc::Document &document = *entry->state;
  Plane plane{nullptr,
              0,
              document.depth,
              "copying a channel",
              "copying a channel selection",
              "not enough memory for this operation ({}); the document was not changed"};
  std::uint32_t answered = 0;
  if (target.kind == ChannelTarget::Kind::Color) {
    auto source = color_channel_source(*entry, target.index);
    if (!source)
      return std::unexpected(source.error());
    plane.surface = *source;
    plane.channel = target.index;
    answered = target.index;
  } else if (target.kind == ChannelTarget::Kind::Alpha) {
    if (target.index >= document.channels.size())
      return std::unexpected(EngineError::message(fmt::format(
          "no alpha channel {} (document has {})", target.index, document.channels.size())));
    plane.surface = &document.channels[target.index].surface;
  } else {
    return std::nullopt;
  }
  auto content = copy_plane(document, plane);
  if (!content)
    return std::unexpected(content.error());
  json result = store_clipboard(engine, std::move(*content));
  result["channel"] = answered;
  return result;
}

CheckResult check_copy(const Engine &engine) {
  if (const DocumentEntry *entry = active_entry(engine)) {
    const ChannelTarget target = entry->channel_target;
    if (target.kind == ChannelTarget::Kind::Alpha && target.index < entry->state->channels.size())
      return {};
    if (!layers_to_copy(*entry).empty())
      return {};
  }
  const auto layer = active_layer(engine);
  if (!layer)
    return std::unexpected(layer.error());
  if (layer_pixel_surface(**layer) || copies_single_layer(*active_entry(engine), (*layer)->id))
    return {};
  return std::unexpected("the active layer has no pixels");
}

} // namespace engine

namespace engine::edit_cmds {

EngineResult<nlohmann::json> edit_copy(Engine &engine, const nlohmann::json &params) {
  if (targets_mask(params))
    return copy_layer_mask(engine);
  if (auto channel = copy_channel_to_clipboard(engine))
    return std::move(*channel);
  return copy_to_clipboard(engine, false);
}

EngineResult<nlohmann::json> edit_copy_merged(Engine &engine, const nlohmann::json &) {
  return copy_to_clipboard(engine, true);
}

} // namespace engine::edit_cmds
