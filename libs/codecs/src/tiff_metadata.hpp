#pragma once
// The metadata of one TIFF page: ICC profile, XMP, resolution, text tags, Photoshop blocks and,
// for the file's first directory, a standalone EXIF block rebuilt from its tags.

#include "codecs/exif.hpp"
#include "codecs/image_metadata.hpp"
#include "tiff_ifd.hpp"

#include <optional>
#include <vector>

namespace codecs::detail {

ImageMetadata tiff_page_metadata(const TiffView &view, const TiffDirectory &page,
                                 std::optional<ByteBlock> &icc);

// Appends one IFD (entries sorted by tag, long values after it) to a block being built; offsets
// count from the start of the block.
void write_exif_ifd(ByteBlock &out, std::vector<ExifTag> tags, bool big_endian);

// The bytes an IFD takes when written by write_exif_ifd.
std::uint64_t exif_ifd_size(const std::vector<ExifTag> &tags);

} // namespace codecs::detail
