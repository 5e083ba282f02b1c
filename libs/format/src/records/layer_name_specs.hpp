#pragma once
// The names the layer record's values are written under: blend modes, label colours, knockout,
// the content kinds and stack modes; the `Locks` and `AdvancedBlending` objects; the layer mask
// `MaskM`, the vector mask, the video record `VideoDataM` and the fill cache `FillCacheM`
// (every key of the masks and the fill cache required). Every "blend" key of the manifest reads
// through the same blend-mode names.

#include "codec/variant_codec.hpp"
#include "doc/blending.hpp"
#include "doc/label_color.hpp"
#include "doc/locks.hpp"
#include "doc/vector_mask.hpp"
#include "format/layer_parts_m.hpp"
#include "records/fill_specs.hpp"
#include "records/path_specs.hpp"
#include "records/surface_specs.hpp"

#include <array>
#include <string_view>

namespace format::codec {

// The blend modes' stored names come from the one table in `color`, in enumeration order.
std::span<const std::string_view> blend_mode_names();

template <> struct EnumNames<color::BlendMode> {
  static inline const std::span<const std::string_view> value = blend_mode_names();
};

template <> struct EnumNames<doc::LabelColor> {
  static constexpr auto &value = doc::label_color_names;
};

template <> struct EnumNames<doc::Knockout> { static constexpr auto &value = doc::knockout_names; };

// The "kind" of a layer content record, in the order of the content variant.
inline constexpr std::array<std::string_view, 7> content_kind_names{
    "raster", "group", "adjustment", "fill", "text", "shape", "smart"};

// The values of a smart object's "stack_mode", alphabetical.
inline constexpr std::array<std::string_view, 11> stack_mode_names{
    "Entropy", "Kurtosis", "Maximum",           "Mean",      "Median",  "Minimum",
    "Range",   "Skewness", "StandardDeviation", "Summation", "Variance"};

template <> struct Spec<doc::Locks> {
  using L = doc::Locks;
  static constexpr auto value =
      record<L>("Locks", req("transparency", &L::transparency), req("pixels", &L::pixels),
                req("position", &L::position), req("artboard", &L::artboard), req("all", &L::all));
};

template <> struct Spec<doc::AdvancedBlending> {
  using A = doc::AdvancedBlending;
  static constexpr auto value = record<A>(
      "AdvancedBlending", opt("knockout", &A::knockout), opt("blendInterior", &A::blendInterior),
      opt("blendClipped", &A::blendClipped), opt("transparencyShapes", &A::transparencyShapes),
      opt("layerMaskHidesEffects", &A::layerMaskHidesEffects),
      opt("vectorMaskHidesEffects", &A::vectorMaskHidesEffects));
};

// The layer record leaves "advanced" out when every setting is at its default.
inline bool advanced_is_default(const doc::AdvancedBlending &a) {
  return a == doc::AdvancedBlending{};
}

template <> struct Spec<MaskM> {
  static constexpr auto value =
      record<MaskM>("MaskM", req("surface", &MaskM::surface), req("enabled", &MaskM::enabled),
                    req("linked", &MaskM::linked), req("density", &MaskM::density),
                    req("feather", &MaskM::feather));
};

template <> struct Spec<doc::VectorMask> {
  using V = doc::VectorMask;
  static constexpr auto value = record<V>("VectorMask", req("path", &V::path),
                                          req("enabled", &V::enabled), req("linked", &V::linked),
                                          req("density", &V::density), req("feather", &V::feather));
};

template <> struct Blank<FillCacheM> {
  static FillCacheM make() { return {doc::SolidFill{}, {}}; }
};

template <> struct Spec<FillCacheM> {
  static constexpr auto value = record<FillCacheM>("FillCacheM", req("fill", &FillCacheM::fill),
                                                   req("surface", &FillCacheM::surface));
};

template <> struct Spec<VideoFile> {
  static constexpr auto value =
      record<VideoFile>("variant VideoSource::File", req("path", &VideoFile::path));
};

template <> struct VariantNames<VideoSource> {
  static constexpr std::array<std::string_view, 2> value{"Blank", "File"};
};

template <> struct Spec<VideoDataM> {
  using V = VideoDataM;
  static constexpr auto value =
      record<V>("VideoDataM", req("frames", &V::frames),
                opt("original_frames", &V::original_frames, omit_absent), req("source", &V::source),
                req("fps", &V::fps), opt("show_altered", &V::show_altered));
};

} // namespace format::codec
