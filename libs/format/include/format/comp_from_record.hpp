#pragma once
// Document channels and layer comps from their manifest records when a bundle is opened. A comp
// state's layer id is translated through the ids the layers received; an id that no converted
// layer had becomes its bitwise complement (the id first capped at 2^63 - 1), a value with the
// top bit set that matches no layer, so the state stays in the comp and applies to nothing.

#include "doc/document_records.hpp"
#include "doc/layer_comp.hpp"
#include "format/layer_comp_m.hpp"
#include "format/open_context.hpp"
#include "format/surface_m.hpp"

#include <cstdint>
#include <expected>

namespace format {

[[nodiscard]] std::expected<doc::Channel, BundleError> channel_from_record(const ChannelM &record,
                                                                           OpenContext &context);

[[nodiscard]] std::expected<doc::LayerComp, BundleError>
layer_comp_from_record(const LayerCompM &record, OpenContext &context);

// The runtime id a reference to `manifest_id` gets after the open.
std::uint64_t translated_layer_ref(const OpenContext &context, std::uint64_t manifest_id);

} // namespace format
