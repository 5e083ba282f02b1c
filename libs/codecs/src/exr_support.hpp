#pragma once
// Shared pieces of the OpenEXR readers.

#include "codecs/codec_error.hpp"

#include <string>
#include <string_view>

namespace codecs::detail {

CodecError exr_malformed(std::string text);
CodecError exr_unsupported(std::string text);
// Channel and attribute names are Latin-1 bytes.
std::string latin1_to_utf8(std::string_view bytes);

} // namespace codecs::detail
