#pragma once
// Filling the engine's clipboard: "edit.copy" (the active layer's pixels, the selected layers
// themselves, or the layer mask) and "edit.copyMerged" (the visible composite). A copy replaces
// the clipboard only when it succeeds; every error leaves the previous record and the document
// as they were. Results carry "bounds": [x0, y0, width, height] of what was stored.

#include "engine/clipboard.hpp"
#include "engine/command_spec.hpp"
#include "engine/engine_error.hpp"

#include "geom/rect.hpp"
#include "raster/surface.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <vector>

namespace doc {
struct Document;
}

namespace engine {

struct DocumentEntry;
struct Engine;

struct SurfaceCopy {
  raster::Surface surface; // the source's mode and sample format, always with alpha
  geom::IntRect bounds;    // the copy's painted bounds; all zero when nothing was copied
};

// The source's pixels inside the coverage's painted bounds (the source's own without coverage)
// cut to `clip`, each alpha times the coverage; colour is not premultiplied. Whole tiles that the
// coverage leaves untouched are shared with the source, not copied.
[[nodiscard]] EngineResult<SurfaceCopy> copy_surface_region(const raster::Surface &source,
                                                            const raster::Surface *coverage,
                                                            const geom::IntRect &clip);

// The copy behind both commands (and "edit.cut"): merged, or the active layer's pixels and,
// when whole layers are copied, the clipboard document.
[[nodiscard]] EngineResult<nlohmann::json> copy_to_clipboard(Engine &engine, bool merged);

// The selected layers copied as layers: outermost ones in tree order when there is no selection,
// the mode takes layers and two or more are selected; empty otherwise.
std::vector<std::uint64_t> layers_to_copy(const DocumentEntry &entry);

// Without a selection and with at most one selected layer, a non-pixel active layer is copied
// as a layer too.
bool copies_single_layer(const DocumentEntry &entry, std::uint64_t layer);

// An empty document with the source's canvas, mode, depth, profile, resolution and patterns.
doc::Document new_clipboard_document(const doc::Document &source);

// With a colour or alpha channel as the edit target, that channel copied as grey with the
// selection's coverage as alpha ({"bounds", "channel"}); none for every other target.
[[nodiscard]] std::optional<EngineResult<nlohmann::json>> copy_channel_to_clipboard(Engine &engine);

[[nodiscard]] CheckResult check_copy(const Engine &engine);

} // namespace engine

namespace engine::edit_cmds {

EngineResult<nlohmann::json> edit_copy(Engine &engine, const nlohmann::json &params);
EngineResult<nlohmann::json> edit_copy_merged(Engine &engine, const nlohmann::json &params);

} // namespace engine::edit_cmds
