#pragma once
// The one entry through which the bytes of a file become a document. The file's extension and
// first bytes choose the reader, in this order: the native bundle (extension "velmar", or a ZIP
// holding "manifest.json"), OpenRaster (a ZIP whose first entry is the stored mimetype
// "image/openraster", or extension "ora"), PSD and PSB (the "8BPS" signature, or extension
// "psd" or "psb") and every flat image format. The path is used only
// for the extension and as the new document's name; nothing is read from disk, and the bytes
// are only borrowed. The cancel check is asked on entry and again after the reader succeeded (a
// cancel then still drops the document); a successful open ends with one progress report of 1.0.
//
// Errors: Bundle for a bundle that cannot be read, OpenRaster (or Unsupported for its limits)
// from the OpenRaster reader, Psd from the PSD reader, Codec from the flat decoders, Cancelled.

#include "io/io_error.hpp"
#include "io/open_result.hpp"
#include "io/progress_token.hpp"

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace io {

// `svg_level` is the depth from which nested SVG groups would be rasterised; the callers pass
// it through unchanged (this build reads no SVG).
[[nodiscard]] std::expected<OpenResult, IoError> open_document(std::string_view path,
                                                               std::span<const std::uint8_t> bytes,
                                                               std::uint64_t svg_level,
                                                               const ProgressToken &token = {});

} // namespace io
