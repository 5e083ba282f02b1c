#pragma once
// The layer records of a parsed PSD file as document layers, bottom first, groups from the
// section dividers.

#include "psd_read_context.hpp"

#include "base/cancel.hpp"
#include "doc/layer.hpp"
#include "psd/psd_layer_tree.hpp"

#include <optional>
#include <span>
#include <vector>

namespace io {

// One colour plane per colour channel, then transparency; absent planes read 0 and opaque.
using LayerPlane = std::optional<std::span<const std::uint8_t>>;

// The planes over `rect` as a surface of the context's layer format: CMYK inks uninverted,
// 16-bit Lab a and b moved to the document's neutral.
raster::Surface planes_to_layer_surface(const PsdReadContext &context,
                                        std::span<const LayerPlane> planes,
                                        const geom::IntRect &rect);

// The pixels of one layer record in the context's layer format; a channel that fails to decode
// empties the layer and adds a note.
raster::Surface import_layer_pixels(PsdReadContext &context, const psd::LayerRecord &record,
                                    const std::string &name);

// The record's layer mask (channel -2), when it has one that decodes.
std::optional<doc::Mask> import_layer_mask(PsdReadContext &context, const psd::LayerRecord &record,
                                           const std::string &name);

// None when cancelled.
std::optional<std::vector<doc::Layer>>
import_layer_tree(PsdReadContext &context, const std::vector<psd::LayerTreeNode> &nodes,
                  const base::CancelCheck &cancel);

} // namespace io
