/*
 * Finds the surface that an edit may write to and refuses when a lock or a missing part stands in
 * the way. `resolve_edit_target` answers alpha channel and quick mask targets itself, without
 * needing a layer or asking its locks, and passes the rest to `check_layer_target_editable`. The
 * pointers returned lead into the given document, so they hold only as long as that part of it
 * does.
 */
#include "channel_cmds/edit_target_surface.hpp"

#include "engine/edit_target.hpp"

#include "doc/document.hpp"
#include "doc/layer.hpp"
#include "doc/layer_tree.hpp"

#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include <variant>

namespace engine {
namespace {

EngineError locked(const doc::Layer &layer) {
  return EngineError::message(fmt::format(
      "Could not complete your request because the layer \"{}\" is locked", layer.name));
}

} // namespace

EngineResult<raster::Surface *> check_layer_target_editable(doc::Document &document,
                                                            std::uint64_t id,
                                                            const nlohmann::json &params) {
  doc::Layer *layer = doc::layer_by_index_path(document, id);
  if (!layer)
    return std::unexpected(EngineError::no_such_layer(id));
  const doc::Locks locks = doc::effective_locks(document, id);
  // A mask edit is stopped by the full lock alone; a lock on pixels still lets the mask be
  // changed. The lock is tested first, so a locked layer without a mask reports the lock.
  if (parse_edit_target(params).kind == EditTarget::Kind::LayerMask) {
    if (locks.all)
      return std::unexpected(locked(*layer));
    if (!layer->mask)
      return std::unexpected(EngineError::message("layer has no mask"));
    return &layer->mask->surface;
  }
  // Reached for whatever target is not the layer mask, so a caller that passes no mask target gets
  // the layer's pixels.
  if (locks.pixels || locks.all)
    return std::unexpected(locked(*layer));
  auto *raster = std::get_if<doc::RasterContent>(&layer->content);
  if (!raster)
    return std::unexpected(EngineError::message("not a pixel layer"));
  return &raster->surface;
}

EngineResult<TargetSurface> resolve_edit_target(doc::Document &document,
                                                std::optional<std::uint64_t> layer,
                                                const nlohmann::json &params) {
  const EditTarget target = parse_edit_target(params);
  switch (target.kind) {
  case EditTarget::Kind::Channel:
    if (target.channel >= document.channels.size())
      return std::unexpected(EngineError::message(fmt::format(
          "no alpha channel {} (document has {})", target.channel, document.channels.size())));
    return TargetSurface{&document.channels[target.channel].surface, false};
  case EditTarget::Kind::QuickMask:
    if (!document.quick_mask)
      return std::unexpected(EngineError::message("not in Quick Mask mode"));
    return TargetSurface{&document.quick_mask->surface, false};
  default:
    break;
  }
  if (!layer)
    return std::unexpected(EngineError::message("no active layer"));
  const bool transparency_locked = doc::effective_locks(document, *layer).transparency;
  auto surface = check_layer_target_editable(document, *layer, params);
  if (!surface)
    return std::unexpected(surface.error());
  // The transparency lock does not refuse the edit but is handed on as a flag, and just for
  // pixels: a mask edit gets false even when the lock is set.
  return TargetSurface{*surface, target.kind == EditTarget::Kind::Pixels && transparency_locked};
}

} // namespace engine
