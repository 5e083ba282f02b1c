#pragma once
// What every writer does first: bring the image to the target pair, and prepare EXIF and XMP so
// that they state orientation 1 and the image's resolution.

#include "codecs/exif.hpp"
#include "codecs/flat_image.hpp"
#include "codecs/xmp.hpp"

#include <optional>

namespace codecs::detail {

// The image itself when it already has the target pair, else its conversion kept in storage.
inline const FlatImage &in_target(const FlatImage &image, SampleType type, ChannelLayout layout,
                                  std::optional<FlatImage> &storage) {
  if (image.sample_type == type && image.layout == layout)
    return image;
  storage = convert_flat_image(image, layout, type);
  return *storage;
}

inline ByteBlock exported_exif(const ByteBlock &exif, std::optional<Resolution> resolution) {
  auto prepared = exif_for_export(exif, resolution);
  return prepared ? std::move(*prepared) : exif;
}

inline std::string exported_xmp(const std::string &xmp, std::optional<Resolution> resolution) {
  auto prepared = xmp_for_export(xmp, resolution);
  return prepared ? std::move(*prepared) : xmp;
}

} // namespace codecs::detail
