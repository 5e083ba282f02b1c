/*
 * Instantiates the compiled codecs of `Gradient` and `Fill`, once per program.
 */
#include "records/fill_specs.hpp"

#include "codec/compiled_codec_body.hpp"

namespace format::codec {

template struct Compiled<doc::Gradient>;
template struct Compiled<doc::Fill>;

} // namespace format::codec
