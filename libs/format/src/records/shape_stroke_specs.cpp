/*
 * Emits the compiled codec body for the shape layer's stroke.
 */
#include "records/shape_stroke_specs.hpp"

#include "codec/compiled_codec_body.hpp"

namespace format::codec {

template struct Compiled<doc::ShapeStroke>;

} // namespace format::codec
