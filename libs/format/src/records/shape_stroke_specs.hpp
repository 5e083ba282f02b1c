#pragma once
// The stroke of a shape layer: nine keys, every one optional on reading, a missing one taking
// the stroke a new shape gets (3 pixels of opaque black, centred, butt caps, mitre joins with a
// limit of 100, no dashes).

#include "codec/compiled_codec.hpp"
#include "codec/container_codec.hpp"
#include "codec/enum_codec.hpp"
#include "codec/record_codec.hpp"
#include "doc/shape_stroke.hpp"
#include "records/fill_specs.hpp"

namespace format::codec {

template <> struct EnumNames<doc::StrokeAlign> {
  static constexpr std::array<std::string_view, 3> value{"Inside", "Center", "Outside"};
};

template <> struct EnumNames<doc::LineCap> {
  static constexpr std::array<std::string_view, 3> value{"Butt", "Round", "Square"};
};

template <> struct EnumNames<doc::LineJoin> {
  static constexpr std::array<std::string_view, 3> value{"Miter", "Round", "Bevel"};
};

template <> struct Blank<doc::ShapeStroke> {
  static doc::ShapeStroke make() {
    doc::ShapeStroke stroke;
    stroke.width = 3;
    stroke.paint = doc::SolidFill{color::Color{color::ColorMode::Rgb, {0, 0, 0, 0}, 1}};
    stroke.miter_limit = 100;
    return stroke;
  }
};

template <> struct Spec<doc::ShapeStroke> {
  using S = doc::ShapeStroke;
  static constexpr auto value =
      record<S>("ShapeStroke", opt("width", &S::width), opt("paint", &S::paint),
                opt("opacity", &S::opacity), opt("align", &S::align), opt("cap", &S::cap),
                opt("join", &S::join), opt("miter_limit", &S::miter_limit),
                opt("dashes", &S::dashes), opt("dash_offset", &S::dash_offset));
};

template <> struct Codec<doc::ShapeStroke> : Compiled<doc::ShapeStroke> {};

} // namespace format::codec
