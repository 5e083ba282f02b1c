/*
 * Describes how layers and their kinds of content map to JSON records, and routes encode, decode
 * and check through those descriptions. A layer record holds a content value, which is tagged by
 * its "kind" key and handled by the Spec of the matching content type. A group's content in turn
 * holds layers, so encoding recurses through the layer codec. When reading by way of take_layers,
 * the children have been taken out beforehand and each level is decoded on its own.
 */
#include "records/layer_specs.hpp"

#include "format/record_keys.hpp"

#include "codec/internal_tag_codec.hpp"
#include "records/adjustment_specs.hpp"
#include "records/document_level_specs.hpp"
#include "records/effect_specs.hpp"
#include "records/fill_specs.hpp"
#include "records/path_specs.hpp"
#include "records/shape_stroke_specs.hpp"
#include "records/smart_object_specs.hpp"
#include "records/surface_specs.hpp"
#include "records/text_shape_specs.hpp"

namespace format {

bool operator==(const GroupContentM &a, const GroupContentM &b) {
  return a.children == b.children && a.expanded == b.expanded && a.artboard == b.artboard;
}

} // namespace format

namespace format::codec {

template <> struct Spec<RasterContentM> {
  static constexpr auto value =
      record<RasterContentM>("variant ContentM::Raster", req("surface", &RasterContentM::surface));
};

// "children" is a required key. take_layers therefore leaves an empty array in its place when it
// takes the children out, and puts the layers it has read into the group afterwards.
template <> struct Spec<GroupContentM> {
  using G = GroupContentM;
  static constexpr auto value =
      record<G>("variant ContentM::Group", req("children", &G::children),
                req("expanded", &G::expanded), opt("artboard", &G::artboard));
};

template <> struct Spec<AdjustmentContentM> {
  static constexpr auto value = record<AdjustmentContentM>(
      "variant ContentM::Adjustment", req("adjustment", &AdjustmentContentM::adjustment));
};

template <> struct Spec<FillContentM> {
  static constexpr auto value =
      record<FillContentM>("variant ContentM::Fill", req("fill", &FillContentM::fill));
};

// As in the other specs, field order matters as well as the names, because records also have an
// array form in which values are found by position.
template <> struct Spec<TextContentM> {
  using T = TextContentM;
  static constexpr auto value = record<T>(
      "variant ContentM::Text", req("text", &T::text), req("font_family", &T::font_family),
      req("size_pt", &T::size_pt), req("color", &T::color), req("transform", &T::transform),
      array_req("cache", &T::cache), array_req("psd_raw", &T::psd_raw), opt("runs", &T::runs),
      opt("paragraphs", &T::paragraphs), opt("shape", &T::shape),
      opt("orientation", &T::orientation), opt("antialias", &T::antialias), opt("warp", &T::warp));
};

template <> struct Spec<ShapeContentM> {
  using S = ShapeContentM;
  static constexpr auto value =
      record<S>("variant ContentM::Shape", array_req("fill", &S::fill),
                array_req("cache", &S::cache), array_req("psd_raw", &S::psd_raw),
                opt("path", &S::path), opt("stroke", &S::stroke), opt("live", &S::live));
};

// stack_mode goes through StackModeName instead of the default codec for its type, and perspective
// is the one field here with its own omit rule.
template <> struct Spec<SmartContentM> {
  using S = SmartContentM;
  static constexpr auto value = record<S>(
      "variant ContentM::Smart", opt("contents_id", &S::contents_id), req("source", &S::source),
      req("transform", &S::transform), req("smart_filters", &S::smart_filters),
      array_req("cache", &S::cache), array_req("psd_raw", &S::psd_raw),
      opt("filters_enabled", &S::filters_enabled), opt("filter_mask", &S::filter_mask),
      opt("warp", &S::warp), as<StackModeName>(opt("stack_mode", &S::stack_mode)),
      opt("perspective", &S::perspective, omit_absent));
};

template <> struct VariantNames<ContentM> { static constexpr auto &value = content_kind_names; };

// The tag sits in the same object as the content's own fields, so no content spec may use "kind"
// as a field name.
template <> struct InternalTag<ContentM> {
  static constexpr std::string_view key = "kind";
  static constexpr std::string_view name = "ContentM";
};

namespace {

// Both rules leave a key out when its value is the default, here no excluded channels. The value a
// layer has when the key is absent must stay the same default, or a saved layer would read back
// differently.
bool omit_no_channels(const std::uint32_t &excluded) { return excluded == 0; }
bool omit_default_blend_if(const doc::BlendIf &b) { return doc::blend_if_is_default(b); }

// Array form: "id" to "fill_cache" must be there except "vector_mask"; the rest may be left off.
struct LayerSpec {
  using L = LayerM;
  static constexpr auto value =
      record<L>("LayerM", req("id", &L::id), req("name", &L::name), req("visible", &L::visible),
                req("locks", &L::locks), req("blend", &L::blend), req("opacity", &L::opacity),
                req("fill_opacity", &L::fill_opacity), req("clipped", &L::clipped),
                array_req("mask", &L::mask), opt("vector_mask", &L::vector_mask),
                req("effects", &L::effects), req("label", &L::label), req("content", &L::content),
                req("psd_blocks", &L::psd_blocks), array_req("psd_id", &L::psd_id),
                array_req("fill_cache", &L::fill_cache), opt("link_group", &L::link_group),
                opt("excluded_channels", &L::excluded_channels, omit_no_channels),
                opt("blend_if", &L::blend_if, omit_default_blend_if),
                opt("advanced", &L::advanced, advanced_is_default), opt("video", &L::video));
};

using TaggedContent = InternallyTagged<ContentM>;

} // namespace

ordered_json Codec<ContentM>::encode(const ContentM &c) { return TaggedContent::encode(c); }

// The named local keeps the BufferedRead alive until the decode has returned. Written as a bare
// temporary, it would be destroyed before the decode began.
Status Codec<ContentM>::decode(const json &j, ContentM &out) {
  BufferedRead buffered;
  return TaggedContent::decode(j, out);
}

CheckResult Codec<ContentM>::check(const ContentM &c, CheckPath &path) {
  return TaggedContent::check(c, path);
}

// Uses LayerSpec directly for writing, reading and checking, so a field added there takes part in
// all three.
ordered_json Codec<LayerM>::encode(const LayerM &l) { return write_record(LayerSpec::value, l); }

Status Codec<LayerM>::decode(const json &j, LayerM &out) {
  return read_record(LayerSpec::value, j, out);
}

CheckResult Codec<LayerM>::check(const LayerM &l, CheckPath &path) {
  return check_record(LayerSpec::value, l, path);
}

} // namespace format::codec

// Looks the key up in the same spec that reads and writes shape content, so both share one list of
// names. The result is a position in that list: inserting or reordering fields changes what
// callers get.
std::size_t format::match_shape_content_key(std::string_view key) noexcept {
  return codec::field_position(codec::Spec<ShapeContentM>::value, key);
}
