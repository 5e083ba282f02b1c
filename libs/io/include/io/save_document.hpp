#pragma once
// The one entry through which a document is saved in any format: `save_document` turns the
// document into the complete bytes of one file, in the format the target path's extension names,
// with the save warnings (what that format cannot keep), or fails with an IoError. Nothing is
// written to disk: callers write the bytes (atomically), so a failed or cancelled save leaves no
// half-written file. The document is only read.
//
// Routes, tested in this order on the target extension (see `save_extension`): the import-only
// formats "af", "afpub", "afphoto", "afdesign", "pdn", "kra" and "krz" (refused), "ora"
// (OpenRaster), "pdf", "psd" and "psb", "velmar" (the native bundle, its document named after
// the path's last component; a bare format name, holding no '.', '/' or '\', names no file and
// leaves the document its own name), and every other extension through the flat codecs, TIFF
// keeping its layers when `tiff_layers` asks; an extension that names no format is UnknownFormat
// with the whole path. The cancel check is asked on entry and again after the route succeeded (a
// cancel then still discards the result); a successful save ends with one progress report of 1.0.

#include "io/io_error.hpp"
#include "io/progress_token.hpp"
#include "io/save_options.hpp"

#include "codecs/flat_image.hpp"
#include "codecs/image_format.hpp"
#include "doc/document.hpp"

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace io {

[[nodiscard]] std::expected<SaveOutput, IoError> save_document(const doc::Document &document,
                                                               std::string_view path,
                                                               const SaveOptions &options,
                                                               const ProgressToken &progress = {});

// The last step of every flat save: the codec's save warnings for this image and format (a
// format that cannot take the image refuses with Unsupported and the warning's text; the others
// are appended to `warnings`), then the encode (its failure is a Codec error).
[[nodiscard]] std::expected<SaveOutput, IoError>
encode_flat_image(const codecs::FlatImage &image, codecs::ImageFormat format,
                  const SaveOptions &options, std::vector<std::string> warnings);

// The text after the last '.', '/' or '\' of the path (all of it when it holds none), ASCII
// letters lower-cased: a name without a dot gives its last component, a trailing separator an
// empty text.
[[nodiscard]] std::string save_extension(std::string_view path);

// What a caller shows for a failed save to `path`: a flat codec format's refusal or encoder
// failure as the codec words it, every other error as `IoError::display` gives it.
[[nodiscard]] std::string save_error_text(const IoError &error, std::string_view path);

} // namespace io
