#include "edit_cmds/clipboard_copy.hpp"

#include "edit_cmds/clipboard_support.hpp"
#include "layer_cmds/fill_region.hpp"
#include "layer_cmds/structure_support.hpp"
#include "state_tiles.hpp"

#include "engine/document_entry.hpp"
#include "engine/engine.hpp"

#include "compose/merged.hpp"
#include "doc/document.hpp"
#include "doc/layer_tree.hpp"
#include "raster/region.hpp"
#include "raster/surface_bounds.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <new>
#include <set>

namespace engine {
namespace {

using nlohmann::json;

constexpr std::size_t kNestingLimit = 100;

EngineError empty_area() {
  return EngineError::message("Could not copy: the selected area is empty");
}

EngineError write_failed(const raster::SurfaceAllocError &error) {
  return EngineError::message(
      fmt::format("not enough memory while copying pixels ({}); the document was not changed",
                  error.display()));
}

// Buffers for one tile of the copy, reserved once so the tile walk allocates nothing more.
struct TileBuffers {
  std::vector<float> source;
  std::vector<float> widened;
  std::vector<float> coverage;
};

EngineResult<TileBuffers> tile_buffers(const color::PixelFormat &format) {
  TileBuffers buffers;
  const std::size_t samples = format.samples_per_pixel();
  try {
    buffers.source.reserve(raster::kTilePixels * samples);
    buffers.widened.reserve(raster::kTilePixels * (samples + 1));
  } catch (const std::bad_alloc &) {
    return std::unexpected(allocation_error("copying pixels", raster::kTilePixels * (samples + 1)));
  }
  try {
    buffers.coverage.reserve(raster::kTilePixels);
  } catch (const std::bad_alloc &) {
    return std::unexpected(
        allocation_error("applying the selection to copied pixels", raster::kTilePixels));
  }
  return buffers;
}

bool all_zero(std::span<const std::uint8_t> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

// The source's own tile goes into the copy unchanged when the copy would reproduce it exactly.
const raster::TilePtr *shareable_tile(const raster::Surface &source,
                                      const raster::Surface *coverage, raster::TileKey key,
                                      const geom::IntRect &part) {
  if (!source.format.alpha || part != raster::tile_rect(key.tx, key.ty))
    return nullptr;
  const auto it = source.tiles.find(key);
  if (it == source.tiles.end())
    return nullptr;
  if (coverage && !region_fully_set(*coverage, part))
    return nullptr;
  return &it->second;
}

// Reads `part` of the source with an alpha of its own, times the coverage, into `out`.
std::span<const float> copied_pixels(const raster::Surface &source, const raster::Surface *coverage,
                                     const geom::IntRect &part, TileBuffers &buffers) {
  raster::read_rect_f32_reuse(source, part, buffers.source);
  std::vector<float> *pixels = &buffers.source;
  const std::size_t colours = source.format.color_channels();
  const std::size_t samples = colours + 1;
  const std::size_t count = buffers.source.size() / source.format.samples_per_pixel();
  if (!source.format.alpha) {
    buffers.widened.resize(count * samples);
    for (std::size_t i = 0; i < count; ++i) {
      std::copy_n(&buffers.source[i * colours], colours, &buffers.widened[i * samples]);
      buffers.widened[i * samples + colours] = 1.0f;
    }
    pixels = &buffers.widened;
  }
  if (coverage) {
    raster::read_rect_f32_reuse(*coverage, part, buffers.coverage);
    for (std::size_t i = 0; i < count; ++i)
      (*pixels)[i * samples + colours] *= buffers.coverage[i];
  }
  return *pixels;
}

// Walks a layer list the way the linked smart-object lookup does, refusing lists nested too
// deeply for it.
EngineResult<void> check_nesting(const std::vector<doc::Layer> &layers, std::size_t depth) {
  if (depth > kNestingLimit)
    return std::unexpected(
        EngineError::message("can't copy linked smart objects from layers nested too deeply"));
  for (const doc::Layer &layer : layers)
    if (const auto *children = doc::children_of(layer); children && !children->empty())
      if (auto checked = check_nesting(*children, depth + 1); !checked)
        return checked;
  return {};
}

// The copy of a layer the clipboard document holds; the Background becomes an ordinary layer.
doc::Layer clipboard_layer(const doc::Document &source, const doc::Layer &layer) {
  doc::Layer copy = layer;
  if (layer_cmds::is_background(source, layer.id)) {
    copy.name = "Layer 0";
    copy.locks = {};
  }
  return copy;
}

// The clipboard document of the copy, or none when no layers are copied as layers.
EngineResult<std::optional<doc::Document>> clipboard_document(const DocumentEntry &entry,
                                                              std::uint64_t active) {
  const doc::Document &source = *entry.state;
  std::vector<std::uint64_t> ids = layers_to_copy(entry);
  if (ids.empty() && copies_single_layer(entry, active))
    ids = {active};
  if (ids.empty())
    return std::optional<doc::Document>{};
  doc::Document copy = new_clipboard_document(source);
  for (const std::uint64_t id : ids) {
    const doc::Layer *layer = doc::find_layer_by_id(source.layers, id);
    if (!layer)
      return std::unexpected(EngineError::message("the active layer has no pixels"));
    copy.layers.push_back(clipboard_layer(source, *layer));
  }
  if (auto checked = check_nesting(copy.layers, 0); !checked)
    return std::unexpected(checked.error());
  return std::optional<doc::Document>(std::move(copy));
}

// The clipboard document's layers, every top-level one shown, composited over its canvas.
EngineResult<SurfaceCopy> rendered_layers(const doc::Document &layers,
                                          const geom::IntRect &canvas) {
  doc::Document shown = layers;
  for (doc::Layer &layer : shown.layers)
    layer.visible = true;
  const raster::Surface rendered = compose::flatten_to_surface(
      shown, doc::canvas_rect(shown), layer_cmds::layer_pixel_format(shown));
  auto copied = copy_surface_region(rendered, nullptr, canvas);
  if (copied && copied->bounds.empty())
    copied->bounds = canvas;
  return copied;
}

EngineResult<ClipboardContent> copy_merged(const doc::Document &document) {
  const geom::IntRect canvas = doc::canvas_rect(document);
  const raster::Surface merged =
      compose::flatten_to_surface(document, canvas, layer_cmds::layer_pixel_format(document));
  auto copied = copy_surface_region(merged, selection_surface(document), canvas);
  if (!copied)
    return std::unexpected(copied.error());
  return ClipboardContent{std::nullopt, std::move(copied->surface), copied->bounds, nullptr};
}

EngineResult<ClipboardContent> copy_active(const DocumentEntry &entry) {
  if (!entry.active_layer)
    return std::unexpected(EngineError::message("no active layer"));
  const doc::Document &document = *entry.state;
  const std::uint64_t active = *entry.active_layer;
  auto layers = clipboard_document(entry, active);
  if (!layers)
    return std::unexpected(layers.error());
  const doc::Layer *layer = doc::find_layer_by_id(document.layers, active);
  const raster::Surface *pixels = layer ? layer_pixel_surface(*layer) : nullptr;
  EngineResult<SurfaceCopy> copied = std::unexpected(empty_area());
  if (layers_to_copy(entry).empty() && pixels)
    copied = copy_surface_region(*pixels, selection_surface(document), doc::canvas_rect(document));
  else if (!*layers)
    return std::unexpected(EngineError::message("the active layer has no pixels"));
  else
    copied = rendered_layers(**layers, doc::canvas_rect(document));
  if (!copied)
    return std::unexpected(copied.error());
  std::shared_ptr<const doc::Document> held;
  if (*layers)
    held = std::make_shared<const doc::Document>(std::move(**layers));
  return ClipboardContent{std::nullopt, std::move(copied->surface), copied->bounds,
                          std::move(held)};
}

} // namespace

EngineResult<SurfaceCopy> copy_surface_region(const raster::Surface &source,
                                              const raster::Surface *coverage,
                                              const geom::IntRect &clip) {
  const color::PixelFormat format{source.format.mode, source.format.sample, true};
  SurfaceCopy out{raster::new_surface(format), {}};
  const geom::IntRect region =
      raster::intersect(raster::content_bounds(coverage ? *coverage : source), clip);
  if (region.empty())
    return out;
  auto buffers = tile_buffers(source.format);
  if (!buffers)
    return std::unexpected(buffers.error());
  // Where the source has no tile its default pixel shows; a transparent one copies as nothing.
  const bool blank_default = source.format.alpha && all_zero(source.default_pixel);
  std::vector<std::pair<raster::TileKey, raster::TilePtr>> shared;
  const raster::TileRange range = raster::tile_range(region);
  for (std::int32_t ty = range.ty0; ty <= range.ty1; ++ty) {
    for (std::int32_t tx = range.tx0; tx <= range.tx1; ++tx) {
      const raster::TileKey key{tx, ty};
      const geom::IntRect part = raster::intersect(raster::tile_rect(tx, ty), region);
      if (const raster::TilePtr *tile = shareable_tile(source, coverage, key, part)) {
        shared.emplace_back(key, *tile);
        continue;
      }
      if (blank_default && !source.tiles.contains(key))
        continue;
      const std::span<const float> pixels = copied_pixels(source, coverage, part, *buffers);
      if (auto written = raster::try_write_rect_f32(out.surface, part, pixels); !written)
        return std::unexpected(write_failed(written.error()));
    }
  }
  for (auto &[key, tile] : shared)
    out.surface.tiles.insert_or_assign(key, std::move(tile));
  raster::prune_default_tiles(out.surface);
  const geom::IntRect bounds = raster::content_bounds(out.surface);
  out.bounds = bounds.empty() ? geom::IntRect{} : bounds;
  return out;
}

std::vector<std::uint64_t> layers_to_copy(const DocumentEntry &entry) {
  const doc::Document &document = *entry.state;
  const std::vector<std::uint64_t> selected = selected_layer_ids(entry);
  if (document.selection || !mode_takes_layers(document.mode) || selected.size() < 2)
    return {};
  const std::set<std::uint64_t> wanted(selected.begin(), selected.end());
  std::vector<doc::IndexPath> taken;
  std::vector<std::uint64_t> outermost;
  for (const doc::FlatEntry &flat : doc::flatten_layers(document)) {
    if (!wanted.contains(flat.layer->id))
      continue;
    const bool inside = std::any_of(taken.begin(), taken.end(), [&](const doc::IndexPath &p) {
      return p.size() < flat.path.size() && std::equal(p.begin(), p.end(), flat.path.begin());
    });
    taken.push_back(flat.path);
    if (!inside)
      outermost.push_back(flat.layer->id);
  }
  return outermost;
}

bool copies_single_layer(const DocumentEntry &entry, std::uint64_t layer) {
  const doc::Document &document = *entry.state;
  if (document.selection || !mode_takes_layers(document.mode) ||
      selected_layer_ids(entry).size() >= 2)
    return false;
  const doc::Layer *found = doc::find_layer_by_id(document.layers, layer);
  return found && !std::holds_alternative<doc::RasterContent>(found->content);
}

doc::Document new_clipboard_document(const doc::Document &source) {
  doc::Document copy =
      doc::new_document("", source.size.width, source.size.height, source.mode, source.depth);
  copy.icc_profile = source.icc_profile;
  copy.resolution_dpi = source.resolution_dpi;
  copy.patterns = source.patterns;
  return copy;
}

EngineResult<json> copy_to_clipboard(Engine &engine, bool merged) {
  const DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  auto content = merged ? copy_merged(*entry->state) : copy_active(*entry);
  if (!content)
    return std::unexpected(content.error());
  if (content->bounds.empty())
    return std::unexpected(empty_area());
  content->resolution = entry->state->resolution_dpi;
  return store_clipboard(engine, std::move(*content));
}

} // namespace engine
