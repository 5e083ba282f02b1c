#pragma once
// What the layer structure commands share: reading their "layer" parameter, the Background
// test, the pixel format of layers made for a document, new groups, the layers that replace a
// removed active layer, and the "layer" member's path choice between one layer and the
// selection.

#include "engine/engine_error.hpp"

#include "doc/layer.hpp"
#include "pixel/pixel_format.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace doc {
struct Document;
}

namespace engine {
struct Engine;
}

namespace engine::layer_cmds {

// The "layer" parameter by id or name, else the active layer ("no active layer").
[[nodiscard]] EngineResult<std::uint64_t> layer_or_active(const Engine &engine,
                                                          const nlohmann::json &params);

// True when the parameters are an object holding a "layer" member, null included.
bool names_layer(const nlohmann::json &params);

// The bottom root layer when it is a pixel layer with transparency and position locked and
// not clipped.
bool is_background(const doc::Document &document, std::uint64_t id);
bool has_background(const doc::Document &document);

// The compositing mode of the document's mode (Bitmap and Duotone as Grayscale, Indexed and
// Multichannel as Rgb) in the document's sample format, with alpha.
color::PixelFormat layer_pixel_format(const doc::Document &document);

// An empty, expanded PassThrough group with a fresh id.
doc::Layer new_group_layer(std::string name);

// A pixel layer with a fresh id holding `surface`, every other field at its default.
doc::Layer new_pixel_layer(std::string name, raster::Surface surface);

// The layers that may become active once `id` is gone: the Layers panel's rows below it,
// nearest first, then those above it, nearest first; every layer counts as a row when `id`
// lies inside a collapsed group.
std::vector<std::uint64_t> next_active_candidates(const doc::Document &document, std::uint64_t id);

// The first candidate still in the tree.
std::optional<std::uint64_t> first_existing(const doc::Document &document,
                                            const std::vector<std::uint64_t> &candidates);

// The list holding the layer with that id (the root list for a top-level layer), or null.
std::vector<doc::Layer> *parent_list(doc::Document &document, std::uint64_t id);
const std::vector<doc::Layer> *parent_list(const doc::Document &document, std::uint64_t id);

} // namespace engine::layer_cmds
