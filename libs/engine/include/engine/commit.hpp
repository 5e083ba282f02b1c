#pragma once
// The commit that ends every document-changing handler: the new state replaces the active
// entry's, the untargeted channels come back, the layer selection and edit targets are
// revalidated, colour samplers follow the canvas, the changed region is found, and the previous
// state becomes a named history step (or merges into the newest one when the command carries
// the same "coalesce" text as the one before). It cannot fail once called; a handler without an
// active document answers NoDocument instead.

#include "engine/document_entry.hpp"
#include "engine/engine.hpp"

#include "geom/rect.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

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

// Replaces the active entry's selected layers (and, with `active`, its active and anchor layer),
// brings them in line with the layer tree and records them with the current history state; no
// history step is added. Without an active document the list is dropped.
void set_selected_layers(Engine &engine, std::vector<std::uint64_t> ids,
                         std::optional<std::uint64_t> active);

// The colour channel a command is confined to: set when it edits the default pixel target while
// the active entry targets one colour channel.
std::optional<std::uint32_t> single_channel_restriction(const Engine &engine, std::string_view id,
                                                        const nlohmann::json &prepared);

// Whether two states can be compared layer by layer (same canvas and document-wide records).
bool same_canvas(const doc::Document &a, const doc::Document &b);

// Merges into `rect` the region where the two layer lists render differently; false when the
// difference cannot be bounded and the whole document counts as changed.
[[nodiscard]] bool changed_region(std::span<const doc::Layer> before,
                                  std::span<const doc::Layer> after, std::uint32_t before_width,
                                  std::uint32_t before_height, std::uint32_t after_width,
                                  std::uint32_t after_height, geom::IntRect &rect);

// The changed region from `earlier` to `later`: known with its rectangle when the two states
// share a canvas and the layer difference can be bounded, else the whole document.
ChangedRegion region_between(const doc::Document &earlier, const doc::Document &later);

} // namespace engine
