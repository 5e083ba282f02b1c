#pragma once
// Services of neighbouring families, written here as the least the command road needs; each
// family's own code completes them.

#include "doc/layer.hpp"

#include "geom/rect.hpp"

#include <cstdint>
#include <optional>

namespace engine {

// The canvas region a layer can change, for the given canvas size; none when it cannot be
// bounded without rendering (enabled effects, uncached text, shape or smart-object content).
std::optional<geom::IntRect> layer_render_bounds(const doc::Layer &layer, std::uint32_t width,
                                                 std::uint32_t height);

// Two layers equal in every field apart from their group children; surfaces compare by tile
// identity.
bool layers_equal_shallow(const doc::Layer &a, const doc::Layer &b);

} // namespace engine
