#include "edit_cmds/clipboard_paste_target.hpp"

#include "channel_cmds/edit_target_surface.hpp"
#include "edit_cmds/clipboard_placement.hpp"
#include "edit_cmds/clipboard_support.hpp"

#include "engine/clipboard.hpp"
#include "engine/commit.hpp"
#include "engine/document_entry.hpp"
#include "engine/engine.hpp"

#include "base/parallel.hpp"
#include "doc/document.hpp"
#include "raster/display_readout.hpp"
#include "raster/region.hpp"
#include "raster/surface_bounds.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <new>

namespace engine {
namespace {

using nlohmann::json;

constexpr std::int64_t kBandRows = 64;
constexpr std::string_view kStage = "pasting pixels";

EngineError memory_error(std::string_view detail) {
  return EngineError::message(
      fmt::format("not enough memory for {} ({}); the document was not changed", kStage, detail));
}

// Every pixel of `rect` in the target moves toward the pasted grey by the pasted alpha times
// the mask.
EngineResult<void> blend_grey(raster::Surface &target, const raster::Surface &pasted,
                              const geom::IntRect &rect, const raster::Surface *mask) {
  auto values = raster::try_read_rect_f32(target, rect);
  if (!values)
    return std::unexpected(memory_error(values.error().display()));
  std::vector<float> colours;
  std::vector<float> coverage;
  try {
    colours = raster::read_rect_display_rgba_f32(pasted, rect);
    if (mask)
      coverage = raster::read_rect_f32(*mask, rect);
  } catch (const std::bad_alloc &) {
    return std::unexpected(memory_error(fmt::format("{} pixels", rect.width() * rect.height())));
  }
  const std::size_t samples = target.format.samples_per_pixel();
  const std::int64_t width = rect.width();
  std::vector<float> &out = *values;
  (void)base::parallel_bands(
      0, rect.height(), kBandRows, [&](std::int64_t begin, std::int64_t end) {
        for (std::int64_t i = begin * width; i < end * width; ++i) {
          const auto p = static_cast<std::size_t>(i);
          const float *rgba = &colours[p * 4];
          const float grey = 0.299f * rgba[0] + 0.587f * rgba[1] + 0.114f * rgba[2];
          const float weight = std::clamp(rgba[3] * (mask ? coverage[p] : 1.0f), 0.0f, 1.0f);
          float &value = out[p * samples];
          value += (grey - value) * weight;
        }
      });
  if (auto written = raster::try_write_rect_f32(target, rect, out); !written)
    return std::unexpected(memory_error(written.error().display()));
  return {};
}

} // namespace

EngineResult<json> paste_into_target(Engine &engine, const json &params, bool in_place,
                                     const raster::Surface *mask, std::string step_name) {
  const std::shared_ptr<const ClipboardContent> clipboard = engine.clipboard;
  if (!clipboard)
    return std::unexpected(EngineError::message("the clipboard is empty"));
  const DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  const geom::IntRect canvas = doc::canvas_rect(*entry->state);
  const PasteOffset offset = paste_offset(*clipboard, canvas, params, in_place);
  const raster::Surface pixels = shift_surface(clipboard->pixels, offset.dx, offset.dy);
  const geom::IntRect rect = raster::intersect(raster::content_bounds(pixels), canvas);
  doc::Document next = *entry->state;
  auto target = resolve_edit_target(next, entry->active_layer, params);
  if (!target)
    return std::unexpected(target.error());
  if (!rect.empty())
    if (auto blended = blend_grey(*target->surface, pixels, rect, mask); !blended)
      return std::unexpected(blended.error());
  raster::prune_default_tiles(*target->surface);
  next.selection.reset();
  commit_document_state(engine, std::move(next), std::move(step_name));
  const bool names_target = params.is_object() && params.contains("target");
  return json{{"target", names_target ? params.at("target") : json(nullptr)},
              {"offset", json::array({offset.dx, offset.dy})}};
}

} // namespace engine
