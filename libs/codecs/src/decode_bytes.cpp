#include "codecs/decode_bytes.hpp"

namespace codecs {

CodecResult<FlatImage> decode_bytes(Bytes bytes) { return decode_detected(bytes, DecodeLimits{}); }

} // namespace codecs
