#pragma once
// Writing a document as an OpenRaster file, and asking beforehand what it would lose.
//
// The file is a stored ZIP archive built in memory: "mimetype" (first, the 16 bytes
// "image/openraster"), one "data/layer{n}.png" per written layer, "stack.xml",
// "mergedimage.png" and "Thumbnails/thumbnail.png". Only Grayscale and RGB documents can be
// written; every layer becomes an RGBA PNG of 8 bits per sample (16 for 16- and 32-bit
// documents) holding its own pixels with its mask and fill opacity baked in. Groups keep their
// isolation; adjustment layers are left out (the merged image keeps their look). Every loss is a
// warning, in the order it arose: document-level texts first, then one text per message naming
// the layers it concerns. Nothing is written to disk.

#include "io/io_error.hpp"
#include "io/save_options.hpp"

#include "base/cancel.hpp"
#include "doc/document.hpp"

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace io {

// Fails with Unsupported for a document of another mode or groups nested deeper than 100, with
// Codec when a picture cannot be encoded, with Bundle when the archive passes a ZIP limit, and
// with Cancelled when the check answers true (asked on entry, per layer and at the end).
[[nodiscard]] std::expected<SaveOutput, IoError>
write_openraster(const doc::Document &document, const base::CancelCheck &cancel = {});

// Exactly the warnings write_openraster would give, without rendering, encoding or archiving
// anything; a document it would refuse gives the one refusal text. Empty when nothing would be
// lost.
[[nodiscard]] std::vector<std::string> check_openraster_save(const doc::Document &document);

} // namespace io
