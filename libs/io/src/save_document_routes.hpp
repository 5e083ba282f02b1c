#pragma once
// The save dispatcher's routes that have no header of their own.

#include "io/io_error.hpp"
#include "io/progress_token.hpp"
#include "io/save_options.hpp"

#include "doc/document.hpp"

#include <expected>
#include <string_view>

namespace io {

// The bundle of the document named after the path's last component, with its thumbnail and
// preview; a bundle error is Bundle.
[[nodiscard]] std::expected<SaveOutput, IoError> save_native_bundle(const doc::Document &document,
                                                                    std::string_view path,
                                                                    const ProgressToken &progress);

// A TIFF target: layered when `tiff_layers` asks and the document has layers to keep, else
// flat.
[[nodiscard]] std::expected<SaveOutput, IoError>
save_tiff(const doc::Document &document, const SaveOptions &options, const ProgressToken &progress);

} // namespace io
