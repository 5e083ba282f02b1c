/*
 * Emits the compiled codec bodies for vector paths and warps.
 */
#include "records/path_specs.hpp"

#include "codec/compiled_codec_body.hpp"

namespace format::codec {

template struct Compiled<doc::Path>;
template struct Compiled<geom::Warp>;

} // namespace format::codec
