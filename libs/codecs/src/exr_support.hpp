#pragma once
// Shared pieces of the OpenEXR readers.

#include "codecs/decode.hpp"
#include "codecs/exr_read.hpp"

#include <OpenEXR/openexr.h>

#include <functional>

#include <string>
#include <string_view>

namespace codecs::detail {

CodecError exr_malformed(std::string text);
CodecError exr_unsupported(std::string text);
// The OpenEXR library's worker threads, which compress and decompress blocks in parallel; the
// first call sizes its pool.
int exr_worker_threads();
// Channel and attribute names are Latin-1 bytes.
std::string latin1_to_utf8(std::string_view bytes);

// One part's header as the OpenEXR core parser holds it, valid during the visit.
struct ExrCoreHeader {
  exr_const_context_t context;
  int part;
  const ExrPartInfo &info;
};
// Parses the header section (no pixel data) and visits each part in order; the first error ends
// the visit.
[[nodiscard]] CodecResult<void>
exr_core_visit(Bytes bytes, const DecodeLimits &limits,
               const std::function<CodecResult<void>(const ExrCoreHeader &)> &fn);

} // namespace codecs::detail
