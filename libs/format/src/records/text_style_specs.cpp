/*
 * Emits the compiled codec bodies for both run styles and `TextStyles`.
 */
#include "records/text_style_specs.hpp"

#include "codec/compiled_codec_body.hpp"

namespace format::codec {

template struct Compiled<doc::CharStyle>;
template struct Compiled<doc::ParagraphStyle>;
template struct Compiled<doc::TextStyles>;

} // namespace format::codec
