#pragma once
// The one list of format readers and writers. A format's codec registers its entry point in
// format_registry.cpp; the decode and save dispatchers look formats up here.

#include "codecs/decode.hpp"
#include "codecs/save.hpp"

#include <optional>

namespace codecs::detail {

using DecodeFn = CodecResult<FlatImage> (*)(Bytes, const DecodeLimits &);
using EncodeFn = CodecResult<ByteBlock> (*)(const FlatImage &, SampleType, ChannelLayout,
                                            const SaveOptions &);

struct FormatCodec {
  ImageFormat format;
  DecodeFn decode;
  EncodeFn encode;
};

const FormatCodec *find_codec(ImageFormat format);

} // namespace codecs::detail
