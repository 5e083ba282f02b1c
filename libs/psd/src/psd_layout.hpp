#pragma once
// The quantities every channel operation derives from a ChannelLayout, in one place so that
// decoding, checking and encoding agree on them and on their errors.

#include "psd/psd_compression.hpp"

#include <fmt/format.h>

namespace psd {

struct DerivedLayout {
  std::uint64_t rows = 0;
  std::uint64_t row_length = 0;
  std::uint64_t size = 0;
};

// rows (overflow: "decoded size overflow"), row length (saturating), decoded size (overflow:
// the same), then the kMaxDecodedBytes limit.
inline std::expected<DerivedLayout, PsdError> derive_layout(const ChannelLayout &layout) {
  const auto overflow = [] { return std::unexpected(PsdError::limit("decoded size overflow")); };
  DerivedLayout derived;
  if (layout.planes != 0 && layout.height > UINT64_MAX / layout.planes)
    return overflow();
  derived.rows = layout.planes * layout.height;
  if (layout.depth == 1) {
    derived.row_length = layout.width / 8 + (layout.width % 8 != 0 ? 1 : 0);
  } else {
    const std::uint64_t bytes = layout.depth < 8 ? 1 : layout.depth / 8;
    derived.row_length = layout.width > UINT64_MAX / bytes ? UINT64_MAX : layout.width * bytes;
  }
  if (derived.rows != 0 && derived.row_length > UINT64_MAX / derived.rows)
    return overflow();
  derived.size = derived.rows * derived.row_length;
  if (derived.size > kMaxDecodedBytes)
    return std::unexpected(PsdError::limit("decoded channel data exceeds MAX_DECODED_BYTES"));
  return derived;
}

} // namespace psd
