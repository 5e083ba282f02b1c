/*
 * Describes fills and gradients to the codec templates through tables found by type. A `Fill` is
 * read by its variant name, then by the table of the chosen fill, with `Blank` supplying the
 * starting value in which missing optional keys keep their defaults. Stops have record tables too
 * but go through `TupleOf`, which drops the keys and keeps the order. `Gradient` and `Fill` use
 * `Compiled`, instantiated in fill_specs.cpp.
 */
#pragma once
// Fills and gradients: `Fill` is externally tagged ({"Solid": Color}, {"Gradient": {...}},
// {"Pattern": {...}}); a gradient fill's missing `align` and a pattern fill's missing `link`
// read as true. The effects' `Gradient` record requires all eight keys. Stops are arrays
// [location, colour] and [location, opacity]. Also the gradient style and placement anchor
// names.

#include "codec/compiled_codec.hpp"
#include "codec/tuple_record_codec.hpp"
#include "codec/variant_codec.hpp"
#include "doc/fill.hpp"
#include "doc/gradient.hpp"
#include "records/color_specs.hpp"

namespace format::codec {

template <> struct EnumNames<doc::GradientStyle> {
  static constexpr std::array<std::string_view, 5> value{"Linear", "Radial", "Angle", "Reflected",
                                                         "Diamond"};
};

// The anchor of a pixel-replacement variable's picture.
inline constexpr std::array<std::string_view, 9> placement_anchor_names{
    "topLeft",     "topCenter",  "topRight",     "centerLeft", "center",
    "centerRight", "bottomLeft", "bottomCenter", "bottomRight"};

// The order of the entries is the order in the array, so swapping them would change the file form;
// the member `position` is called "location" here.
template <> struct Spec<doc::ColorStop> {
  using S = doc::ColorStop;
  static constexpr auto value =
      record<S>("ColorStop", req("location", &S::position), req("color", &S::color));
};

template <> struct Codec<doc::ColorStop> : TupleOf<doc::ColorStop> {};

template <> struct Spec<doc::OpacityStop> {
  using S = doc::OpacityStop;
  static constexpr auto value =
      record<S>("OpacityStop", req("location", &S::position), req("opacity", &S::opacity));
};

template <> struct Codec<doc::OpacityStop> : TupleOf<doc::OpacityStop> {};

template <> inline constexpr bool newtype_payload<doc::Gradient> = true;

template <> struct Spec<doc::Gradient> {
  using G = doc::Gradient;
  static constexpr auto value =
      record<G>("Gradient", req("stops", &G::stops), req("opacity_stops", &G::opacity_stops),
                req("style", &G::style), req("angle", &G::angle), req("scale", &G::scale),
                req("reverse", &G::reverse), req("align", &G::align), req("offset", &G::offset));
};

template <> struct Codec<doc::Gradient> : Compiled<doc::Gradient> {};

template <> struct Blank<doc::GradientFill> {
  static doc::GradientFill make() {
    doc::GradientFill fill;
    // Set before the keys are read: a fill without "align" keeps true, while an explicit false
    // replaces it.
    fill.align = true;
    return fill;
  }
};

// Five keys are required and five optional, so this is looser than `Gradient`, where
// `opacity_stops`, `align` and `offset` must be there.
template <> struct Spec<doc::GradientFill> {
  using G = doc::GradientFill;
  static constexpr auto value =
      record<G>("GradientFill", req("stops", &G::stops), req("angle", &G::angle),
                req("scale", &G::scale), req("style", &G::style), req("reverse", &G::reverse),
                opt("opacity_stops", &G::opacity_stops), opt("midpoints", &G::midpoints),
                opt("offset", &G::offset), opt("dither", &G::dither), opt("align", &G::align));
};

template <> struct Blank<doc::PatternFill> {
  static doc::PatternFill make() {
    doc::PatternFill fill;
    fill.link = true;
    return fill;
  }
};

template <> struct Spec<doc::PatternFill> {
  using P = doc::PatternFill;
  static constexpr auto value =
      record<P>("PatternFill", req("name", &P::name), req("scale", &P::scale), opt("id", &P::id),
                opt("angle", &P::angle), opt("link", &P::link), opt("phase", &P::phase));
};

// A solid fill is written as its colour alone, {"Solid": {"mode": ...}}, without a "color" key in
// between.
template <> struct Newtype<doc::SolidFill> {
  static constexpr auto member = &doc::SolidFill::color;
};

// Listed in the order of the variant's alternatives, which is what ties a name to its type.
template <> struct VariantNames<doc::Fill> {
  static constexpr std::array<std::string_view, 3> value{"Solid", "Gradient", "Pattern"};
};

template <> struct Codec<doc::Fill> : Compiled<doc::Fill> {};

} // namespace format::codec
