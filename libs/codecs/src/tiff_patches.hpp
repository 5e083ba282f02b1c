#pragma once
// The patched view the TIFF decoder reads a page through: the header points at the page, the
// page's next-directory field is zero, and where the reader converts the samples itself the
// PhotometricInterpretation is rewritten so that the decoder delivers them untouched.

#include "codecs/codec_error.hpp"
#include "codecs/patched_reader.hpp"
#include "tiff_ifd.hpp"

#include <optional>
#include <vector>

namespace codecs::detail {

// `photometric` is the value to write in place of the page's own, or nothing to keep it.
[[nodiscard]] CodecResult<std::vector<BytePatch>>
tiff_page_patches(const TiffView &view, const TiffDirectory &page,
                  std::optional<std::uint16_t> photometric);

} // namespace codecs::detail
