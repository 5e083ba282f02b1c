#pragma once
// The last four values of a type layer's content: where its text sits ("shape": point text, a
// box, or text along a path), its orientation, its anti-aliasing and its warp.

#include "codec/container_codec.hpp"
#include "codec/enum_codec.hpp"
#include "codec/record_codec.hpp"
#include "codec/variant_codec.hpp"
#include "doc/text_content.hpp"
#include "records/path_specs.hpp"

namespace format::codec {

template <> struct VariantNames<doc::TextShape> {
  static constexpr std::array<std::string_view, 3> value{"Point", "Box", "Path"};
};

template <> struct Spec<doc::BoxText> {
  using B = doc::BoxText;
  static constexpr auto value =
      record<B>("variant TextShape::Box", req("x", &B::x), req("y", &B::y), req("width", &B::width),
                req("height", &B::height));
};

template <> struct Spec<doc::PathText> {
  using P = doc::PathText;
  static constexpr auto value = record<P>("variant TextShape::Path", req("path", &P::path),
                                          req("start", &P::start), req("flip", &P::flip));
};

template <> struct EnumNames<doc::TextOrientation> {
  static constexpr std::array<std::string_view, 2> value{"Horizontal", "Vertical"};
};

template <> struct EnumNames<doc::TextAntialias> {
  static constexpr std::array<std::string_view, 7> value{"None",   "Sharp",   "Crisp",     "Strong",
                                                         "Smooth", "Windows", "WindowsLcd"};
};

template <> struct Spec<doc::TextWarp> {
  using W = doc::TextWarp;
  static constexpr auto value = record<W>(
      "TextWarp", req("style", &W::style), req("value", &W::value),
      req("horizontal_distortion", &W::horizontal_distortion),
      req("vertical_distortion", &W::vertical_distortion), req("horizontal", &W::horizontal));
};

} // namespace format::codec
