#pragma once
// The commit that ends every document-changing handler: the new state replaces the active
// entry's, the untargeted channels come back, the layer selection and edit targets are
// revalidated, colour samplers follow the canvas, the changed region is found, and the previous
// state becomes a named history step (or merges into the newest one when the command carries
// the same "coalesce" text as the one before). It cannot fail once called; a handler without an
// active document answers NoDocument instead.

#include "engine/engine.hpp"

#include "geom/rect.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace doc {
struct Document;
struct Layer;
} // namespace doc

namespace engine {

struct ActiveLayerChoice {
  bool keep = true;                   // leave the entry's active layer as it is
  std::optional<std::uint64_t> layer; // used when keep is false
};

void commit_document_state(Engine &engine, doc::Document new_document, std::string step_name,
                           ActiveLayerChoice active = {});

// In `next`'s layer, copies back from `previous` every sample except colour channel `channel`,
// touching only tiles the two states do not share.
void keep_untargeted_channels(const doc::Document &previous, doc::Document &next,
                              std::uint64_t layer, std::uint32_t channel);

// Whether two states can be compared layer by layer (same canvas and document-wide records).
bool same_canvas(const doc::Document &a, const doc::Document &b);

// Merges into `rect` the region where the two layer lists render differently; false when the
// difference cannot be bounded and the whole document counts as changed.
bool changed_region(std::span<const doc::Layer> before, std::span<const doc::Layer> after,
                    std::uint32_t before_width, std::uint32_t before_height,
                    std::uint32_t after_width, std::uint32_t after_height, geom::IntRect &rect);

// The changed region from `earlier` to `later`: known with its rectangle when the two states
// share a canvas and the layer difference can be bounded, else the whole document.
ChangedRegion region_between(const doc::Document &earlier, const doc::Document &later);

} // namespace engine
