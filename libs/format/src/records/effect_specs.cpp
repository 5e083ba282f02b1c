/*
 * Instantiates the compiled codecs of `Effect` and `EffectsM`, once per program.
 */
#include "records/effect_specs.hpp"

#include "codec/compiled_codec_body.hpp"

namespace format::codec {

template struct Compiled<doc::Effect>;
template struct Compiled<EffectsM>;

} // namespace format::codec
