#pragma once
// A channel reference of a document read as planes over its canvas: a composite gives one plane
// per colour channel of its working mode, every other source one. Only reads the state.
//
// Errors are Message texts ("no colour channel {}", "not in Quick Mask mode", "transparency
// needs a layer", ...) or NoSuchLayer for a layer id that is not in the document.

#include "channel_cmds/channel_refs.hpp"

#include <cstdint>
#include <optional>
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

} // namespace engine
