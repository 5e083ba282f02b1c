#pragma once
// A flat image file as a document of one raster layer: "Background" (transparency and position
// locked) for an image without alpha, "Layer 0" for one with alpha, in the mode of its channel
// layout and the depth of its samples (16-bit floats widen to 32-bit floats), with its profile
// (linear sRGB or linear grey for an untagged OpenEXR or Radiance file), EXIF, XMP and
// resolution. The decoder's warnings become the notes. Conversions run in bands of tile rows on
// the worker pool, asking the cancel check; progress goes from 0 to 1 over the conversion.

#include "io/io_error.hpp"
#include "io/open_result.hpp"
#include "io/progress_token.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>

namespace io {

// A decoder failure is a Codec error with the decoder's text.
[[nodiscard]] std::expected<OpenResult, IoError>
open_flat_image(const std::string &name, std::span<const std::uint8_t> bytes,
                const ProgressToken &token = {});

// The same document built from the file's headers alone, its layer surface empty; none when the
// headers cannot tell. For describing a file without decoding it; never for editing.
[[nodiscard]] std::optional<OpenResult> open_flat_header(const std::string &name,
                                                         std::span<const std::uint8_t> bytes);

} // namespace io
