/*
 * Maps layer styles to and from their manifest form through static tables that the codec templates
 * look up by type. Reading an `EffectsM` goes through its `items` to the `Effect` names, which
 * pick the kind, then through `Newtype` into that kind's record and on to the nested common,
 * contour, paint and gradient tables. `Effect` and `EffectsM` take their codecs from `Compiled`,
 * instantiated in effect_specs.cpp, so a change to a table here takes effect through that file.
 * Name lists carry no enumerators or types, so their order has meaning.
 */
#pragma once
// Layer style records: `EffectsM` {enabled, items, psd_raw, reference}; each item externally
// tagged by its kind ({"DropShadow": {...}}); the shared `FxCommon`, `Contour` ("Linear", or
// {"Custom": {name, points, corners}} with `corners` left out when empty) and `FxPaint`
// ({"Color"}, {"Gradient"}, {"Pattern"}). Every key of every kind is required except a bevel's
// `contour` and `texture` (null) and a pattern overlay's `angle`, `link` (true) and `phase`.

#include "codec/compiled_codec.hpp"
#include "codec/variant_codec.hpp"
#include "doc/effects.hpp"
#include "format/effects_m.hpp"
#include "records/curve_point_specs.hpp"
#include "records/fill_specs.hpp"
#include "records/layer_name_specs.hpp"

namespace format::codec {

// Names are matched by position, so the list has to follow the order of the enum: "Softer" stands
// for value 0 and "Precise" for value 1.
template <> struct EnumNames<doc::GlowTechnique> {
  static constexpr std::array<std::string_view, 2> value{"Softer", "Precise"};
};
template <> struct EnumNames<doc::GlowSource> {
  static constexpr std::array<std::string_view, 2> value{"Center", "Edge"};
};
template <> struct EnumNames<doc::StrokePosition> {
  static constexpr std::array<std::string_view, 3> value{"Outside", "Inside", "Center"};
};
template <> struct EnumNames<doc::BevelStyle> {
  static constexpr std::array<std::string_view, 5> value{"OuterBevel", "InnerBevel", "Emboss",
                                                         "PillowEmboss", "StrokeEmboss"};
};
template <> struct EnumNames<doc::BevelTechnique> {
  static constexpr std::array<std::string_view, 3> value{"Smooth", "ChiselHard", "ChiselSoft"};
};

template <> struct Spec<doc::FxCommon> {
  using C = doc::FxCommon;
  static constexpr auto value = record<C>("FxCommon", req("enabled", &C::enabled),
                                          req("blend", &C::blend), req("opacity", &C::opacity));
};

// A contour with no corner flags is written with two keys, `name` and `points`, and reads back
// with `corners` empty.
template <> struct Spec<doc::CustomContour> {
  using C = doc::CustomContour;
  static constexpr auto value =
      record<C>("CustomContour", req("name", &C::name), req("points", &C::points),
                opt("corners", &C::corners, omit_empty<std::vector<bool>>));
};

template <> struct VariantNames<doc::Contour> {
  static constexpr std::array<std::string_view, 2> value{"Linear", "Custom"};
};

template <> struct Spec<doc::FxPatternPaint> {
  using P = doc::FxPatternPaint;
  static constexpr auto value = record<P>("FxPatternPaint", req("name", &P::name),
                                          req("id", &P::id), req("scale", &P::scale));
};

template <> struct VariantNames<doc::FxPaint> {
  static constexpr std::array<std::string_view, 3> value{"Color", "Gradient", "Pattern"};
};

// Ten effect names share eight records: this one serves the drop and the inner shadow, and `Glow`
// both glows, so `knocks_out` is required for an inner shadow too.
template <> struct Spec<doc::Shadow> {
  using S = doc::Shadow;
  static constexpr auto value =
      record<S>("Shadow", req("common", &S::common), req("color", &S::color),
                req("angle", &S::angle), req("use_global_light", &S::use_global_light),
                req("distance", &S::distance), req("spread", &S::spread), req("size", &S::size),
                req("contour", &S::contour), req("anti_alias", &S::anti_alias),
                req("noise", &S::noise), req("knocks_out", &S::knocks_out));
};

template <> struct Spec<doc::Glow> {
  using G = doc::Glow;
  static constexpr auto value = record<G>(
      "Glow", req("common", &G::common), req("paint", &G::paint), req("technique", &G::technique),
      req("spread", &G::spread), req("size", &G::size), req("contour", &G::contour),
      req("anti_alias", &G::anti_alias), req("range", &G::range), req("jitter", &G::jitter),
      req("noise", &G::noise), req("source", &G::source));
};

template <> struct Spec<doc::StrokeFx> {
  using S = doc::StrokeFx;
  static constexpr auto value =
      record<S>("StrokeFx", req("common", &S::common), req("size", &S::size),
                req("position", &S::position), req("paint", &S::paint));
};

template <> struct Spec<doc::Satin> {
  using S = doc::Satin;
  static constexpr auto value = record<S>(
      "Satin", req("common", &S::common), req("color", &S::color), req("angle", &S::angle),
      req("distance", &S::distance), req("size", &S::size), req("contour", &S::contour),
      req("anti_alias", &S::anti_alias), req("invert", &S::invert));
};

template <> struct Spec<doc::BevelContour> {
  using C = doc::BevelContour;
  static constexpr auto value =
      record<C>("BevelContour", req("contour", &C::contour), req("range", &C::range),
                req("anti_alias", &C::anti_alias));
};

// When a bevel has a texture, all seven keys must be there, `link` and `phase` included; a pattern
// overlay may leave those two out.
template <> struct Spec<doc::BevelTexture> {
  using T = doc::BevelTexture;
  static constexpr auto value =
      record<T>("BevelTexture", req("name", &T::name), req("id", &T::id), req("scale", &T::scale),
                req("depth", &T::depth), req("invert", &T::invert), req("link", &T::link),
                req("phase", &T::phase));
};

// A bevel has no `common` object: `enabled` sits in the record itself, and highlight and shadow
// each have their own colour key. A new key added with `req` would make existing files without it
// fail to read.
template <> struct Spec<doc::Bevel> {
  using B = doc::Bevel;
  static constexpr auto value =
      record<B>("Bevel", req("enabled", &B::enabled), req("style", &B::style),
                req("technique", &B::technique), req("depth", &B::depth), req("up", &B::up),
                req("size", &B::size), req("soften", &B::soften), req("angle", &B::angle),
                req("altitude", &B::altitude), req("use_global_light", &B::use_global_light),
                req("gloss_contour", &B::gloss_contour), req("highlight", &B::highlight),
                req("highlight_color", &B::highlight_color), req("shadow", &B::shadow),
                req("shadow_color", &B::shadow_color), opt("contour", &B::contour),
                opt("texture", &B::texture));
};

template <> struct Spec<doc::ColorOverlay> {
  using O = doc::ColorOverlay;
  static constexpr auto value =
      record<O>("ColorOverlay", req("common", &O::common), req("color", &O::color));
};

template <> struct Spec<doc::GradientOverlay> {
  using O = doc::GradientOverlay;
  static constexpr auto value = record<O>("GradientOverlay", req("common", &O::common),
                                          req("gradient", &O::gradient), req("dither", &O::dither));
};

template <> struct Spec<doc::PatternOverlay> {
  using O = doc::PatternOverlay;
  static constexpr auto value =
      record<O>("PatternOverlay", req("common", &O::common), req("name", &O::name),
                req("id", &O::id), req("scale", &O::scale), opt("angle", &O::angle),
                opt("link", &O::link), opt("phase", &O::phase));
};

// The kinds that share a record are told apart only by their name in the file.
template <class Payload, int Kind> struct Newtype<doc::Tagged<Payload, Kind>> {
  // Points the codec at `fx`, so the payload is written straight under the kind's name,
  // {"DropShadow": {"common": ...}}, with no "fx" level between. `Kind` makes two tagged types
  // with the same payload distinct, which lets a variant tell them apart.
  static constexpr auto member = &doc::Tagged<Payload, Kind>::fx;
};

// The order has to follow the alternatives of the variant. Swapping "DropShadow" and "InnerShadow"
// would still compile and, since both carry the `Shadow` record, files would still read without an
// error but with the two kinds exchanged.
template <> struct VariantNames<doc::Effect> {
  static constexpr std::array<std::string_view, 10> value{
      "DropShadow",   "InnerShadow",     "OuterGlow",      "InnerGlow", "Stroke",
      "ColorOverlay", "GradientOverlay", "PatternOverlay", "Satin",     "BevelEmboss"};
};

// Declared ahead of the `EffectsM` table and codec, because a specialisation has to be seen before
// the first use that would instantiate the general template.
template <> struct Codec<doc::Effect> : Compiled<doc::Effect> {};

template <> struct Spec<EffectsM> {
  using E = EffectsM;
  static constexpr auto value =
      record<E>("EffectsM", req("enabled", &E::enabled), req("items", &E::items),
                opt("psd_raw", &E::psd_raw), opt("reference", &E::reference));
};

template <> struct Codec<EffectsM> : Compiled<EffectsM> {};

} // namespace format::codec
