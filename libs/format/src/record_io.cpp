/*
 * Gives callers three functions for each listed record type, to write it as JSON, read it back and
 * check its numbers, without showing them the codecs behind it. The template bodies are defined
 * here and forward to the codec layer, and the macro list instantiates them. The spec headers have
 * to come before that list, because a codec is chosen by template specialization.
 */
#include "format/record_io.hpp"

#include "records/adjustment_specs.hpp"
#include "records/document_level_specs.hpp"
#include "records/effect_specs.hpp"
#include "records/fill_specs.hpp"
#include "records/layer_comp_specs.hpp"
#include "records/layer_name_specs.hpp"
#include "records/layer_specs.hpp"
#include "records/measurement_specs.hpp"
#include "records/metadata_codec.hpp"
#include "records/note_specs.hpp"
#include "records/path_specs.hpp"
#include "records/shape_stroke_specs.hpp"
#include "records/slice_specs.hpp"
#include "records/smart_object_specs.hpp"
#include "records/surface_specs.hpp"
#include "records/text_shape_specs.hpp"
#include "records/text_style_specs.hpp"
#include "records/timeline_specs.hpp"
#include "records/variable_specs.hpp"

namespace format {

// ordered_json keeps keys in the order they were added, where plain json would sort them.
template <class T> nlohmann::ordered_json write_record(const T &record) {
  return codec::encode(record);
}

// The caller gets either a whole record or a ReadError, never a partly filled record beside an
// error.
template <class T> std::expected<T, ReadError> read_record(const nlohmann::json &value) {
  return codec::read_value<T>(value);
}

// The path may already hold steps from the caller, so a failure inside the record is named from
// the caller's starting point.
template <class T> CheckResult check_record(const T &record, CheckPath &path) {
  return codec::check(record, path);
}

// Instantiates the three together, so a listed type cannot have a writer without a reader. The
// macro takes one argument: a type with a comma between template arguments would need an alias.
#define FORMAT_RECORD_IO(T)                                                                        \
  template nlohmann::ordered_json write_record<T>(const T &);                                      \
  template std::expected<T, ReadError> read_record<T>(const nlohmann::json &);                     \
  template CheckResult check_record<T>(const T &, CheckPath &);

// A type used from another source file but absent from this list fails at link time, not when it
// is compiled. A vector needs its own entry, since std::vector<LayerM> and LayerM are different
// types.
FORMAT_RECORD_IO(EffectsM)
FORMAT_RECORD_IO(doc::Effect)
FORMAT_RECORD_IO(doc::Adjustment)
FORMAT_RECORD_IO(doc::Fill)
FORMAT_RECORD_IO(doc::Gradient)
FORMAT_RECORD_IO(doc::Path)
FORMAT_RECORD_IO(doc::Subpath)
FORMAT_RECORD_IO(doc::LiveShape)
FORMAT_RECORD_IO(geom::Warp)
FORMAT_RECORD_IO(doc::Color)
FORMAT_RECORD_IO(SurfaceM)
FORMAT_RECORD_IO(ChannelM)
FORMAT_RECORD_IO(MaskM)
FORMAT_RECORD_IO(VideoDataM)
FORMAT_RECORD_IO(FillCacheM)
FORMAT_RECORD_IO(doc::VectorMask)
FORMAT_RECORD_IO(doc::Locks)
FORMAT_RECORD_IO(doc::AdvancedBlending)
FORMAT_RECORD_IO(LayerCompM)
FORMAT_RECORD_IO(doc::TextStyles)
FORMAT_RECORD_IO(doc::CharStyle)
FORMAT_RECORD_IO(doc::ParagraphStyle)
FORMAT_RECORD_IO(doc::GlobalLight)
FORMAT_RECORD_IO(doc::ColorTable)
FORMAT_RECORD_IO(doc::Duotone)
FORMAT_RECORD_IO(PatternM)
FORMAT_RECORD_IO(doc::FileEncoding)
FORMAT_RECORD_IO(doc::Artboard)
FORMAT_RECORD_IO(MetadataM)
FORMAT_RECORD_IO(doc::Measurement)
FORMAT_RECORD_IO(std::vector<doc::Note>)
FORMAT_RECORD_IO(doc::Slices)
FORMAT_RECORD_IO(doc::Variables)
FORMAT_RECORD_IO(doc::Timeline)
FORMAT_RECORD_IO(doc::TextShape)
FORMAT_RECORD_IO(doc::TextWarp)
FORMAT_RECORD_IO(doc::ShapeStroke)
FORMAT_RECORD_IO(SmartSourceM)
FORMAT_RECORD_IO(geom::Affine)
FORMAT_RECORD_IO(LayerM)
FORMAT_RECORD_IO(std::vector<LayerM>)
FORMAT_RECORD_IO(ContentM)
FORMAT_RECORD_IO(doc::BlendIf)
FORMAT_RECORD_IO(doc::SmartFilter)

#undef FORMAT_RECORD_IO

} // namespace format
