#pragma once
// Whether layers and document states render the same. What only the Layers panel or the file
// formats see (name, locks, colour label, link group, preserved PSD data) does not count, so
// renaming, locking, labelling or linking never asks for a redraw; a group is compared without
// its children and its expanded flag, which callers walk themselves. Surfaces compare by tiles,
// shared tiles being equal at once; a NaN setting equals nothing.

#include <cstddef>
#include <span>

namespace doc {
struct Document;
struct Layer;
} // namespace doc

namespace engine {
struct Engine;

bool layers_render_equal(const doc::Layer &a, const doc::Layer &b);

// Same length and, pair by pair, no video frames, rendering equal and groups on both sides
// whose children satisfy the same rule; deeper than 255 levels counts as different.
bool layer_lists_render_same(std::span<const doc::Layer> a, std::span<const doc::Layer> b,
                             std::size_t depth);

// The document-wide records equal (same_canvas) and the layer trees rendering the same.
bool layers_render_same(const doc::Document &a, const doc::Document &b);

// The active entry's changed region from `before` to its current state; nothing without an
// active document.
void store_changed_region(Engine &engine, const doc::Document &before);

} // namespace engine
