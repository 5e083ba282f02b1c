#pragma once
// Turning the manifest's layer records back into layers when a bundle is opened: surfaces from
// their tiles, payloads from their blobs, ids kept or renewed as the open decided, and every
// manifest layer id mapped to its runtime id in the context (comps, slices and variables refer
// to layers through that map). Children convert before their group, so renewed ids are drawn
// depth first. A layer inside more than 100 nested groups is "layer groups nested deeper than
// 100". A smart object's warp mesh or perspective that cannot be used is dropped, not refused.

#include "doc/layer.hpp"
#include "format/layer_m.hpp"
#include "format/open_context.hpp"

#include <expected>
#include <vector>

namespace format {

[[nodiscard]] std::expected<doc::Layer, BundleError>
layer_tree_from_record(const LayerM &record, OpenContext &context, std::size_t depth);

[[nodiscard]] std::expected<doc::Layer, BundleError>
layer_from_record(const LayerM &record, OpenContext &context, std::vector<doc::Layer> children);

[[nodiscard]] std::expected<doc::Effects, BundleError> effects_from_record(const EffectsM &record,
                                                                           OpenContext &context);

// A mesh the warp can use: us and vs from exactly 0 to exactly 1, rising, the point count
// (3 us - 2) x (3 vs - 2), every coordinate finite.
bool usable_mesh(const geom::BezierMesh &mesh) noexcept;

} // namespace format
