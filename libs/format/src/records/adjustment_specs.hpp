/*
 * Describes how each adjustment is stored, as constexpr tables that tie a JSON key to a member
 * pointer and mark it required or optional. The generic codecs work from these tables, so one
 * entry serves writing, reading and checking. Nested types such as level channels and hue ranges
 * have tables of their own. At the end, the variant codec ties the adjustments together under
 * their stored names, and its body is instantiated in adjustment_specs.cpp.
 */
#pragma once
// Adjustment records: externally tagged by kind ({"Levels": {...}}), `Invert` as the bare name.
// Every key is required except those with a reading default (Levels and Curves `space` and
// `black`, Curves `pencil`, Hue/Saturation `ranges`, Black & White `tint`, Color Lookup `lut`,
// `tetrahedral` and `dither`, Gradient Map `dither`); gradient map stops are [location, rgb].

#include "codec/compiled_codec.hpp"
#include "codec/container_codec.hpp"
#include "codec/tuple_record_codec.hpp"
#include "codec/variant_codec.hpp"
#include "doc/adjustment.hpp"
#include "records/curve_point_specs.hpp"

#include <memory>

namespace format::codec {

// The names stand for the enumerators by position, so a change of order in the enum has to be made
// here too.
template <> struct EnumNames<doc::AdjustmentSpace> {
  static constexpr std::array<std::string_view, 3> value{"Rgb", "Cmyk", "Lab"};
};

// A lookup table shared between document states: null when none is loaded.
template <> struct Codec<std::shared_ptr<const std::vector<float>>> {
  using Table = std::shared_ptr<const std::vector<float>>;
  // A null pointer is written as null and an empty table as an empty array, so the two stay
  // distinct when read back.
  static ordered_json encode(const Table &t) { return t ? codec::encode(*t) : nullptr; }
  static Status decode(const json &j, Table &out) {
    if (j.is_null()) {
      out.reset();
      return {};
    }
    // Values go into a local vector first, so a bad element leaves out unchanged. The finished
    // table is const, which lets several holders share it without one changing it for the others.
    std::vector<float> values;
    if (auto status = codec::decode(j, values); !status)
      return status;
    out = std::make_shared<const std::vector<float>>(std::move(values));
    return {};
  }
  // No table means nothing to check; otherwise the values are checked under the caller's path.
  static CheckResult check(const Table &t, CheckPath &path) {
    return t ? codec::check(*t, path) : CheckResult{};
  }
};

template <> struct Spec<color::LevelsChannel> {
  using L = color::LevelsChannel;
  static constexpr auto value = record<L>(
      "LevelsChannel", req("in_black", &L::in_black), req("in_white", &L::in_white),
      req("gamma", &L::gamma), req("out_black", &L::out_black), req("out_white", &L::out_white));
};

// The four keys are required inside a range, even though Hue/Saturation may leave out its whole
// list of ranges.
template <> struct Spec<doc::HueRange> {
  using H = doc::HueRange;
  static constexpr auto value =
      record<H>("HueRange", req("hue", &H::hue), req("saturation", &H::saturation),
                req("lightness", &H::lightness), req("bounds", &H::bounds));
};

template <> struct Spec<doc::BrightnessContrast> {
  using A = doc::BrightnessContrast;
  static constexpr auto value = record<A>("BrightnessContrast", req("brightness", &A::brightness),
                                          req("contrast", &A::contrast), req("legacy", &A::legacy));
};

template <> struct Spec<doc::Levels> {
  using A = doc::Levels;
  static constexpr auto value =
      record<A>("Levels", req("master", &A::master), req("per_channel", &A::per_channel),
                opt("space", &A::space), opt("black", &A::black));
};

template <> struct Spec<doc::Curves> {
  using A = doc::Curves;
  static constexpr auto value =
      record<A>("Curves", req("master", &A::master), req("per_channel", &A::per_channel),
                opt("space", &A::space), opt("black", &A::black), opt("pencil", &A::pencil));
};

template <> struct Spec<doc::Exposure> {
  using A = doc::Exposure;
  static constexpr auto value = record<A>("Exposure", req("exposure", &A::exposure),
                                          req("offset", &A::offset), req("gamma", &A::gamma));
};

template <> struct Spec<doc::Vibrance> {
  using A = doc::Vibrance;
  static constexpr auto value =
      record<A>("Vibrance", req("vibrance", &A::vibrance), req("saturation", &A::saturation));
};

// match_hue_saturation_key looks its keys up in this table, so a key added or renamed here changes
// that lookup as well.
template <> struct Spec<doc::HueSaturation> {
  using A = doc::HueSaturation;
  static constexpr auto value = record<A>(
      "HueSaturation", req("hue", &A::hue), req("saturation", &A::saturation),
      req("lightness", &A::lightness), req("colorize", &A::colorize), opt("ranges", &A::ranges));
};

// Also the table behind match_color_balance_key, so edits here reach beyond reading and writing.
template <> struct Spec<doc::ColorBalance> {
  using A = doc::ColorBalance;
  static constexpr auto value = record<A>(
      "ColorBalance", req("shadows", &A::shadows), req("midtones", &A::midtones),
      req("highlights", &A::highlights), req("preserve_luminosity", &A::preserve_luminosity));
};

template <> struct Spec<doc::BlackWhite> {
  using A = doc::BlackWhite;
  static constexpr auto value =
      record<A>("BlackWhite", req("weights", &A::weights), opt("tint", &A::tint));
};

template <> struct Spec<doc::PhotoFilter> {
  using A = doc::PhotoFilter;
  static constexpr auto value =
      record<A>("PhotoFilter", req("color", &A::color), req("density", &A::density),
                req("preserve_luminosity", &A::preserve_luminosity));
};

template <> struct Spec<doc::ChannelMixer> {
  using A = doc::ChannelMixer;
  static constexpr auto value =
      record<A>("ChannelMixer", req("matrix", &A::matrix), req("monochrome", &A::monochrome));
};

// The size stays required even when lut is null or left out, so a lookup that has lost its table
// still records its size. match_color_lookup_key uses this table too.
template <> struct Spec<doc::ColorLookup> {
  using A = doc::ColorLookup;
  static constexpr auto value =
      record<A>("ColorLookup", req("name", &A::name), opt("lut", &A::lut), req("size", &A::size),
                opt("tetrahedral", &A::tetrahedral), opt("dither", &A::dither));
};

template <> struct Spec<doc::Posterize> {
  static constexpr auto value =
      record<doc::Posterize>("Posterize", req("levels", &doc::Posterize::levels));
};

template <> struct Spec<doc::Threshold> {
  static constexpr auto value =
      record<doc::Threshold>("Threshold", req("level", &doc::Threshold::level));
};

// The stored name differs from the member: location is read into position. The order of the two
// entries matters, because a stop is written as an array with the location first and the color
// second.
template <> struct Spec<doc::GradientMapStop> {
  using S = doc::GradientMapStop;
  static constexpr auto value =
      record<S>("GradientMapStop", req("location", &S::position), req("color", &S::color));
};

// Replaces the keyed object form with the array form. It has to be declared before anything uses
// the codec for a stop, or the general form would be instantiated first.
template <> struct Codec<doc::GradientMapStop> : TupleOf<doc::GradientMapStop> {};

template <> struct Spec<doc::GradientMap> {
  using A = doc::GradientMap;
  static constexpr auto value = record<A>("GradientMap", req("stops", &A::stops),
                                          req("reverse", &A::reverse), opt("dither", &A::dither));
};

template <> struct Spec<doc::SelectiveColor> {
  using A = doc::SelectiveColor;
  static constexpr auto value = record<A>("SelectiveColor", req("relative", &A::relative),
                                          req("adjustments", &A::adjustments));
};

// Both parts are required, so a record that lacks its key or its raw data is refused and not read
// as an empty one.
template <> struct Spec<doc::UnsupportedAdjustment> {
  using A = doc::UnsupportedAdjustment;
  static constexpr auto value =
      record<A>("Unsupported", req("psd_key", &A::psd_key), req("raw", &A::raw));
};

// The seventeen names match the variant's alternatives by position. A new alternative needs its
// name at the same index, or the records after it would be read as the wrong type; Invert, for
// example, has to be alternative 11 counted from 0. Invert is the one name without a Spec above,
// as it has no fields to describe.
template <> struct VariantNames<doc::Adjustment> {
  static constexpr std::array<std::string_view, 17> value{
      "BrightnessContrast", "Levels",       "Curves",     "Exposure",    "Vibrance",
      "HueSaturation",      "ColorBalance", "BlackWhite", "PhotoFilter", "ChannelMixer",
      "ColorLookup",        "Invert",       "Posterize",  "Threshold",   "GradientMap",
      "SelectiveColor",     "Unsupported"};
};

// Inherits from Compiled so that the costly variant code can be built in adjustment_specs.cpp and
// not again wherever this header is included. A source file that needs the body itself includes
// compiled_codec_body.hpp.
template <> struct Codec<doc::Adjustment> : Compiled<doc::Adjustment> {};

} // namespace format::codec
