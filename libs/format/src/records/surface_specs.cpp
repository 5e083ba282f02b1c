/*
 * Emits the compiled codec bodies for surfaces and channels.
 */
#include "records/surface_specs.hpp"

#include "codec/compiled_codec_body.hpp"

namespace format::codec {

template struct Compiled<SurfaceM>;
template struct Compiled<ChannelM>;

} // namespace format::codec
