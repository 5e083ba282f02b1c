/*
 * Instantiates the compiled codec body for adjustments in this one place.
 */
#include "records/adjustment_specs.hpp"

#include "codec/compiled_codec_body.hpp"

namespace format::codec {

template struct Compiled<doc::Adjustment>;

} // namespace format::codec
