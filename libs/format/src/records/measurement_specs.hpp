#pragma once
// The document record's "measurement": the scale, the count groups with their marks, the active
// group and the ruler line. The model keeps the count groups and the ruler as JSON; they are
// read through their typed records here, so the model only ever holds their checked form, and
// written back in their records' key order.

#include "codec/container_codec.hpp"
#include "codec/record_codec.hpp"
#include "codec/usize_codec.hpp"
#include "doc/measurement.hpp"
#include "records/color_specs.hpp"

namespace format::codec {

template <> struct Spec<doc::MeasurementScale> {
  using S = doc::MeasurementScale;
  static constexpr auto value =
      record<S>("MeasurementScale", opt("pixel_length", &S::pixel_length),
                opt("logical_length", &S::logical_length), opt("units", &S::units));
};

template <> struct Codec<doc::Measurement> {
  static ordered_json encode(const doc::Measurement &m);
  static Status decode(const json &j, doc::Measurement &out);
  static CheckResult check(const doc::Measurement &m, CheckPath &path);
};

} // namespace format::codec
