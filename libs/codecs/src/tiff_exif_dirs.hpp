#pragma once
// Adding the Exif and GPS sub-directories of an EXIF block to a written TIFF file.

#include "codecs/exif.hpp"

namespace codecs::detail {

// Appends the Exif and GPS directories (values turned to little-endian) and a copy of the first
// directory that points at them, then points the header at that copy. The file must be
// little-endian; nothing changes when both lists are empty or an offset would not fit.
void add_exif_directories(ByteBlock &file, const ExifTagSet &tags, bool big_tiff);

} // namespace codecs::detail
