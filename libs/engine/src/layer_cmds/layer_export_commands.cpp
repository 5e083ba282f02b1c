/*
 * Writes a single layer to an image file. export_layer_file finds the layer, has
 * layer_to_new_document composite and trim it into a separate document, rescales that if asked,
 * and then encodes and writes it. The engine's own document is only read, since compositing and
 * scaling work on copies. The layer is composited before the path is checked, so an empty layer is
 * reported ahead of a missing path.
 */
#include "layer_cmds/layer_export_commands.hpp"

#include "file_cmds/flat_save.hpp"
#include "layer_cmds/structure_support.hpp"
#include "prefs_cmds/export_files.hpp"

#include "engine/document_entry.hpp"
#include "engine/engine.hpp"
#include "engine/jobs.hpp"
#include "engine/run_command.hpp"

#include "compose/merged.hpp"
#include "doc/document.hpp"
#include "doc/layer_tree.hpp"
#include "raster/region.hpp"
#include "raster/surface_bounds.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace engine {
namespace {

using nlohmann::json;

// Ignores case, so "A.PNG" passes. The lambda takes unsigned char because std::tolower is
// undefined for negative values, which plain char can hold for non-ASCII bytes.
bool ends_with_png(std::string_view path) {
  if (path.size() < 4)
    return false;
  std::string tail(path.substr(path.size() - 4));
  std::transform(tail.begin(), tail.end(), tail.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return tail == ".png";
}

// A missing or non-numeric scale means 100 percent, and numbers outside the range are clamped
// rather than refused: 5000 becomes 1000.
float read_scale(const json &params) {
  const auto it = params.find("scale");
  const float scale = it != params.end() && it->is_number() ? it->get<float>() : 100.0f;
  return std::clamp(scale, 1.0f, 1000.0f);
}

// The one-layer document at `scale` percent: "image.imageSize" on a private engine, given only
// the rounded width, so that the export sizes by the very rule of Image Size.
EngineResult<void> resize(const Engine &engine, doc::Document &document, float scale) {
  // 333 pixels at 50 percent give 166.5, rounded to 167. The lower bound matters for small layers:
  // 40 pixels at 1 percent would round to 0.
  const float width =
      std::max(1.0f, std::round(static_cast<float>(document.size.width) * scale / 100.0f));
  // The document is moved into this engine and comes back only on success, so after an error the
  // caller must not use it again.
  Engine sizing = engine_new(engine.commands);
  add_document(sizing, std::move(document));
  auto outcome = run_command(sizing, "image.imageSize", json{{"width", width}});
  if (!outcome)
    return std::unexpected(std::move(outcome.error()));
  // The command may hand back a job instead of finishing at once; it has to be completed before
  // the state is read below.
  if (outcome->job)
    if (auto finished = finish_command(sizing, *outcome->job); !finished)
      return std::unexpected(std::move(finished.error()));
  const DocumentEntry *entry = active_entry(sizing);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  // Copied out because the private engine is destroyed on return.
  document = *entry->state;
  return {};
}

} // namespace

EngineResult<doc::Document> layer_to_new_document(const doc::Document &document, std::uint64_t id) {
  const doc::Layer *source = doc::find_layer_by_id(document.layers, id);
  if (!source)
    return std::unexpected(EngineError::no_such_layer(id));
  // Works on a copy with the properties reset that depend on surrounding layers. A hidden layer is
  // exported as if shown, and a clipped one is released because its base is not in the new stack.
  doc::Layer lone = *source;
  lone.visible = true;
  lone.clipped = false;
  lone.blend = std::holds_alternative<doc::GroupContent>(lone.content) ? doc::BlendMode::PassThrough
                                                                       : doc::BlendMode::Normal;
  // Copying the whole document keeps the canvas and colour settings, so the layer is composited as
  // it would be in place; only the layers and the selection are replaced.
  doc::Document alone = document;
  alone.layers = {std::move(lone)};
  alone.selection.reset();
  const color::PixelFormat format = layer_cmds::layer_pixel_format(document);
  const raster::Surface composite =
      compose::flatten_to_surface(alone, doc::canvas_rect(alone), format);
  // Bounds are in canvas coordinates, with exclusive right and bottom edges: {10, 20, 110, 70}
  // gives a 100 by 50 document whose pixel (0, 0) was (10, 20).
  const geom::IntRect trim = raster::content_bounds(composite);
  if (trim.empty())
    return std::unexpected(EngineError::message("the layer is empty"));
  const auto width = static_cast<std::uint32_t>(trim.x1 - trim.x0);
  const auto height = static_cast<std::uint32_t>(trim.y1 - trim.y0);
  doc::Document out = doc::new_document(source->name, width, height, document.mode, document.depth);
  out.resolution_dpi = document.resolution_dpi;
  out.icc_profile = document.icc_profile;
  raster::Surface pixels = raster::new_surface(format);
  raster::write_rect_f32_parallel(pixels, {0, 0, std::int32_t(width), std::int32_t(height)},
                                  raster::read_rect_f32(composite, trim));
  out.layers.push_back(layer_cmds::new_pixel_layer(source->name, std::move(pixels)));
  return out;
}

EngineResult<json> export_layer_file(Engine &engine, const json &params, std::string_view id,
                                     bool png_only) {
  const auto target = layer_cmds::layer_or_active(engine, params);
  if (!target)
    return std::unexpected(target.error());
  const DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  auto single = layer_to_new_document(*entry->state, *target);
  if (!single)
    return std::unexpected(single.error());
  const auto path_it = params.find("path");
  if (path_it == params.end() || !path_it->is_string())
    return std::unexpected(
        invalid_params_error(std::string(id), "missing `path` (UIs ask for one)"));
  const std::string path = path_it->get<std::string>();
  if (png_only && !ends_with_png(path))
    return std::unexpected(
        invalid_params_error(std::string(id), "Quick Export as PNG writes .png files"));
  // The small tolerance lets a scale of 100 skip the resize, and with it the private engine.
  if (const float scale = read_scale(params); std::abs(scale - 100.0f) > 0.001f)
    if (auto resized = resize(engine, *single, scale); !resized)
      return std::unexpected(std::move(resized.error()));
  // The file is encoded in memory first, so an encoding failure leaves the target path untouched.
  auto saved = file_cmds::encode_document_file(*single, path, {});
  if (!saved)
    return std::unexpected(std::move(saved.error()));
  const std::vector<std::uint8_t> &bytes = saved->bytes;
  const std::vector<std::string> &warnings = saved->warnings;
  const std::size_t size = bytes.size();
  auto written = prefs::write_files_atomically({{path, std::string(bytes.begin(), bytes.end())}});
  if (!written)
    return std::unexpected(EngineError::message(written.error()));
  return json{{"path", path},
              {"bytes", size},
              {"width", single->size.width},
              {"height", single->size.height},
              {"warnings", warnings}};
}

} // namespace engine

namespace engine::layer_cmds {

EngineResult<nlohmann::json> export_layer_as(Engine &engine, const nlohmann::json &params) {
  return export_layer_file(engine, params, "layer.exportAs", false);
}

EngineResult<nlohmann::json> quick_export_png(Engine &engine, const nlohmann::json &params) {
  return export_layer_file(engine, params, "layer.quickExportAsPng", true);
}

} // namespace engine::layer_cmds
