#pragma once
// Encoding a whole document into one file through the save dispatcher: OpenRaster keeps the
// layers; every flat format gets the visible document merged at its own mode and depth, its
// profile, EXIF, XMP and resolution attached. A format that cannot hold the image refuses with
// the codec's text; what it converts or drops comes back as warnings.

#include "automation/automation_error.hpp"
#include "automation/save_options.hpp"
#include "doc/document.hpp"

#include <string_view>

namespace automation {

// `format` is a format name or a file name; its text after the last '.', '/' or '\' decides.
[[nodiscard]] AutomationResult<EncodedFile>
encode_document(const doc::Document &document, std::string_view format, const SaveOptions &options);

} // namespace automation
