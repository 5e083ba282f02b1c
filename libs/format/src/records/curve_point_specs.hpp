#pragma once
// A point of a transfer curve, {"input", "output"}, both required 32-bit floats; curves are
// lists of them, kept in their own order (duotone inks, Curves adjustments, custom contours).

#include "codec/container_codec.hpp"
#include "codec/record_codec.hpp"
#include "doc/curve_point.hpp"

namespace format::codec {

template <> struct Spec<doc::CurvePoint> {
  using P = doc::CurvePoint;
  static constexpr auto value =
      record<P>("CurvePoint", req("input", &P::input), req("output", &P::output));
};

} // namespace format::codec
