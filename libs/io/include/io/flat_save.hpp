#pragma once
// Saving a document to one flat codec format: the visible document merged at its own mode and
// depth (a single plain layer read straight from its tiles), alpha kept when some pixel is not
// fully opaque (or as `tga_bits` asks of a Targa), its profile, EXIF, XMP (unless
// `omit_metadata`) and resolution attached, then `encode_flat_image`. The document is only read.

#include "io/io_error.hpp"
#include "io/progress_token.hpp"
#include "io/save_options.hpp"

#include "codecs/flat_image.hpp"
#include "codecs/image_format.hpp"
#include "doc/document.hpp"

#include <expected>
#include <optional>

namespace io {

[[nodiscard]] std::expected<SaveOutput, IoError> save_flat(const doc::Document &document,
                                                           codecs::ImageFormat format,
                                                           const SaveOptions &options,
                                                           const ProgressToken &progress = {});

// The visible document merged by the compositor into the flat layout of its mode and depth,
// alpha kept when `alpha` says so, or (no value) when some pixel is not fully opaque.
[[nodiscard]] std::expected<codecs::FlatImage, IoError> merged_pixels(const doc::Document &document,
                                                                      std::optional<bool> alpha);

} // namespace io
