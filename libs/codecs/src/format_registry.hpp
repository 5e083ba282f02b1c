#pragma once
// The one table of image formats: one row per format, in ImageFormat order, holding its names,
// extensions, what it can hold, its signature check and the order that check is tried in, and
// the entry points of its reader and writer. Everything else about formats (names, capabilities,
// recognition by path or bytes, the decode and save dispatch) is read from these rows.

#include "codecs/decode.hpp"
#include "codecs/save.hpp"

#include <array>
#include <span>
#include <string_view>

namespace codecs::detail {

using DecodeFn = CodecResult<FlatImage> (*)(Bytes, const DecodeLimits &);
using EncodeFn = CodecResult<ByteBlock> (*)(const FlatImage &, SampleType, ChannelLayout,
                                            const SaveOptions &);
using SniffFn = bool (*)(Bytes);

struct FormatFacts {
  ImageFormat format;
  std::string_view variant_name;              // in error texts: "Png", "OpenExr"
  std::string_view display_name;              // in user-facing warnings: "PNG", "Radiance HDR"
  std::array<std::string_view, 6> extensions; // lower case; empty slots are unused
  std::span<const SampleType> sample_types;
  std::span<const ChannelLayout> layouts;
  // '1' or '0' for: alpha, icc, exif, xmp, resolution, text, animation, lossy.
  std::string_view keeps;
  SniffFn sniff;
  int sniff_priority; // lower numbers are tried first
  DecodeFn decode;    // null when this build cannot read the format
  EncodeFn encode;    // null when this build cannot write it
};

std::span<const FormatFacts, kFormatCount> format_table();

const FormatFacts &format_facts(ImageFormat format);

// The row of a format this build can read or write; null for one it can do neither with.
const FormatFacts *find_codec(ImageFormat format);

} // namespace codecs::detail
