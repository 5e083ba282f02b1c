#pragma once
// Questions about a layer answered without rendering it: where its content lies, what compositing
// it can change, whether its blend-if ranges and channel exclusions matter in a colour mode, and
// whether its effects render the same wherever their region begins. {0, 0, 0, 0} is the empty
// answer; none of these fails or changes anything.

#include "doc/document.hpp"
#include "doc/layer.hpp"
#include "geom/rect.hpp"
#include "pixel/pixel_format.hpp"

#include <array>
#include <optional>
#include <span>

namespace compose {

// The rectangle of the layer's own content, within `rect` where the content is unbounded.
[[nodiscard]] geom::IntRect layer_bounds(const doc::Layer &layer, const geom::IntRect &rect);

// What compositing the layer can change, effects included, cut to `rect`; none when unbounded.
[[nodiscard]] std::optional<geom::IntRect> layer_render_bounds(const doc::Layer &layer,
                                                               const geom::IntRect &rect);

// The whole-pixel bounds of a shape layer's path (far sides floored too).
[[nodiscard]] std::optional<geom::IntRect> shape_path_pixel_bounds(const doc::Layer &layer);

// The area that going from state `before` to state `after` of a document uncovers or covers for
// layers whose effects follow their position and whose place changed.
[[nodiscard]] geom::IntRect moved_layers_region(const doc::Document &before,
                                                const doc::Document &after);

[[nodiscard]] bool blend_if_active(const doc::Layer &layer, color::ColorMode mode);

// Red, green and blue weights of the channels the layer composites into; none when all count.
[[nodiscard]] std::optional<std::array<float, 3>> channel_include_weights(const doc::Layer &layer,
                                                                          color::ColorMode mode);

[[nodiscard]] bool effects_position_independent(std::span<const doc::Effect> items);

// The layer's advanced blending needs the CPU compositor.
[[nodiscard]] bool plan_layer_effects_query(const doc::Layer &layer,
                                            std::span<const doc::Layer> clipped);

} // namespace compose
