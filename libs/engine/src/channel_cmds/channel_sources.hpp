#pragma once
// A channel reference of a document read as planes over its canvas: a composite gives one plane
// per colour channel of its working mode, every other source one. Only reads the state.
//
// Errors are Message texts ("no colour channel {}", "not in Quick Mask mode", "transparency
// needs a layer", ...) or NoSuchLayer for a layer id that is not in the document.

#include "channel_cmds/channel_refs.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

using Plane = std::vector<float>;

// `layer` is the given layer; `fallback` the layer that transparency and masks read without one.
[[nodiscard]] EngineResult<std::vector<Plane>> source_planes(const doc::Document &document,
                                                             std::optional<std::uint64_t> layer,
                                                             std::optional<std::uint64_t> fallback,
                                                             const ChannelRef &ref);

// The one plane of a single-channel source; a composite's luma (0.299 R + 0.587 G + 0.114 B).
[[nodiscard]] EngineResult<Plane> source_gray_plane(const doc::Document &document,
                                                    std::optional<std::uint64_t> layer,
                                                    std::optional<std::uint64_t> fallback,
                                                    const ChannelRef &ref);

// The source keys of a command ("document", "channel", "layer", "invert") read as planes of an
// open document of the active document's size; with `single`, exactly one grey plane.
[[nodiscard]] EngineResult<std::vector<Plane>> read_source_planes(const Engine &engine,
                                                                  const nlohmann::json &params,
                                                                  std::string_view command,
                                                                  bool single);

// A source spec named by `key` (any JSON value, copied), else gathered from the flat keys
// `prefix` + "Document", "Layer" (not "merged"), "Channel" and "Invert"; nothing when neither.
std::optional<nlohmann::json> channel_spec_param(const nlohmann::json &params, std::string_view key,
                                                 std::string_view prefix);

// The mask plane of "mask" (or the "mask..." flat keys): nothing without an object naming a
// "channel" other than "none"; else its single grey plane, read as `command`.
[[nodiscard]] EngineResult<std::optional<Plane>>
read_mask_plane(const Engine &engine, const nlohmann::json &params, std::string_view command);

// {working mode, the document's sample format, alpha}: Bitmap and Duotone read as Grayscale,
// Indexed and Multichannel as RGB.
color::PixelFormat working_format(const doc::Document &document);

// The composite (or the given layer's own pixels) as interleaved working-format samples of every
// canvas pixel, alpha 1 for the composite.
[[nodiscard]] EngineResult<std::vector<float>>
document_mode_pixels(const doc::Document &document, std::optional<std::uint64_t> layer);

// A Grayscale document of the reference's size, depth and resolution whose one layer, a locked
// "Background", holds the plane; not yet added to the engine.
doc::Document document_from_plane(std::string name, const doc::Document &reference,
                                  std::span<const float> plane);
// The same with the Background's pixels given: grey with alpha in the reference's depth.
doc::Document document_from_background(std::string name, const doc::Document &reference,
                                       raster::Surface pixels);

} // namespace engine
