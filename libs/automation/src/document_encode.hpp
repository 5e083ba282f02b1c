#pragma once
// Encoding a whole document into one flat file: the visible document merged at its own mode and
// depth, its profile, EXIF, XMP and resolution attached. Alpha is written when some pixel is
// not opaque (or a TGA is asked for 32 bits). A format that cannot hold the image refuses with
// the codec's text; what it converts or drops comes back as warnings.

#include "automation/automation_error.hpp"
#include "automation/save_options.hpp"
#include "doc/document.hpp"
#include "plain_layer_pixels.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace automation {

// `format` is a format name or a file name; its text after the last '.', '/' or '\' decides.
[[nodiscard]] AutomationResult<EncodedFile>
encode_document(const doc::Document &document, std::string_view format, const SaveOptions &options);

// The visible document merged by the compositor into the flat layout of its mode and depth,
// alpha kept or dropped as `alpha` decides. encode_document takes the plain layer's short road
// where it serves, which gives the same image.
[[nodiscard]] AutomationResult<codecs::FlatImage> merged_pixels(const doc::Document &document,
                                                                AlphaChoice alpha);

} // namespace automation
