#pragma once
// Encoding a whole document into one file through the save dispatcher: OpenRaster and the native
// bundle keep the layers; every flat format gets the visible document merged at its own mode and
// depth, its profile, EXIF, XMP and resolution attached. A format that cannot hold the image
// refuses with the codec's text; what it converts or drops comes back as warnings.

#include "automation/automation_error.hpp"
#include "doc/document.hpp"
#include "io/save_options.hpp"

#include <string_view>

namespace automation {

// `format` is a format name or a file name; its text after the last '.', '/' or '\' decides the
// route, and the errors name it. `file_name` is the file the bytes go to: when its extension is
// the same, a native bundle holds the document named after that file; otherwise (an empty one
// included) the document keeps its own name.
[[nodiscard]] AutomationResult<io::SaveOutput> encode_document(const doc::Document &document,
                                                               std::string_view format,
                                                               std::string_view file_name,
                                                               const io::SaveOptions &options);

} // namespace automation
