#pragma once
// The manifest forms of the colour value and the pixel layout: `Color` {mode, c, alpha} and
// `PixelFormat` {mode, sample, alpha}, every key required; `ColorMode` and `SampleFormat` by
// their variant names. Every record that carries a colour or a pixel format uses these.

#include "codec/container_codec.hpp"
#include "codec/enum_codec.hpp"
#include "codec/record_codec.hpp"
#include "codec/variant_codec.hpp"
#include "doc/color.hpp"
#include "pixel/pixel_format.hpp"

namespace format::codec {

template <> struct EnumNames<color::ColorMode> {
  static constexpr auto &value = color::color_mode_names;
};

template <> struct EnumNames<color::SampleFormat> {
  static constexpr auto &value = color::sample_format_names;
};

template <> inline constexpr bool newtype_payload<color::Color> = true;

template <> struct Spec<color::Color> {
  using C = color::Color;
  static constexpr auto value =
      record<C>("Color", req("mode", &C::mode), req("c", &C::c), req("alpha", &C::alpha));
};

template <> struct Spec<color::PixelFormat> {
  using P = color::PixelFormat;
  static constexpr auto value = record<P>("PixelFormat", req("mode", &P::mode),
                                          req("sample", &P::sample), req("alpha", &P::alpha));
};

} // namespace format::codec
