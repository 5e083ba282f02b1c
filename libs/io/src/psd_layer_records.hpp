#pragma once
// The layer records of a PSD export, bottom first: each group is bracketed by a divider record
// ("</Layer group>", "lsct" kind 3) below its children and its own record ("lsct" open or
// closed, with its blend key) above them. Every record carries "luni", "lyid" and "iOpa"
// blocks, "lspf" and "lclr" when they say something, then the layer's preserved blocks.

#include "psd_export_context.hpp"

namespace io {

// Appends the records of `layers` to the context; stops early when the cancel check says so.
void export_layer_records(PsdExportContext &context, const std::vector<doc::Layer> &layers,
                          ExportProgress &progress);

// The record's four-character blend key; the six modes without one are "norm".
psd::FourCC psd_blend_key(doc::BlendMode mode);

// The blending ranges of a record: defaults for an all-default BlendIf, else one entry per
// channel (composite first), at least n + 1.
psd::Bytes blending_ranges(const doc::BlendIf &blend_if, std::size_t colour_channels);

// At most 255 printable ASCII bytes; every other character becomes "?".
psd::Bytes pascal_ascii(std::string_view text);

} // namespace io
