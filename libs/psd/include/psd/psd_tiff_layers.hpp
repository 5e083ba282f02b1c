#pragma once
// The Photoshop layer data a layered TIFF keeps in its tag 37724: the 36-byte header
// "Adobe Photoshop Document Data Block" (or "... V0002" with PSB field widths), then tagged
// blocks: the layer info ("Layr", "Lr16" or "Lr32", padded to 4 inside its length), the global
// layer mask info ("LMsk") and the other global blocks, then the section's tail. Written
// big-endian; a little-endian TIFF would need the byte-order conversion, which is not built.

#include "psd/cursor.hpp"
#include "psd/psd_file.hpp"

#include <string>
#include <vector>

namespace psd {

struct TiffLayerBlock {
  Bytes bytes;
  std::vector<std::string> notes; // what the conversion could not keep; empty big-endian
};

// The layer data of `file` (its layer info, global layer mask info, global blocks and tail).
[[nodiscard]] PsdResult<TiffLayerBlock> write_tiff_layer_block(const PsdFile &file);

} // namespace psd
