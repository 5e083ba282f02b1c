#pragma once
// The layer records of a parsed PSD file as document layers, bottom first, groups from the
// section dividers.

#include "psd_read_context.hpp"

#include "base/cancel.hpp"
#include "doc/layer.hpp"
#include "psd/psd_layer_tree.hpp"

#include <optional>
#include <vector>

namespace io {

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
