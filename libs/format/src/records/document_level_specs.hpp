#pragma once
// The document-wide settings of the document record: global light, colour table, duotone inks,
// patterns and file encoding options; and the artboard of a group layer with its integer
// rectangle "rect" {"x0", "y0", "x1", "y1"}.

#include "codec/container_codec.hpp"
#include "codec/record_codec.hpp"
#include "codec/variant_codec.hpp"
#include "doc/artboard.hpp"
#include "doc/document_records.hpp"
#include "doc/duotone.hpp"
#include "format/pattern_m.hpp"
#include "records/color_specs.hpp"
#include "records/curve_point_specs.hpp"
#include "records/surface_specs.hpp"

namespace format::codec {

template <> struct Spec<doc::GlobalLight> {
  using G = doc::GlobalLight;
  static constexpr auto value =
      record<G>("GlobalLight", req("angle", &G::angle), req("altitude", &G::altitude));
};

template <> struct Spec<doc::ColorTable> {
  using T = doc::ColorTable;
  static constexpr auto value =
      record<T>("ColorTable", req("colors", &T::colors), opt("transparent", &T::transparent));
};

template <> struct Spec<doc::DuotoneInk> {
  using I = doc::DuotoneInk;
  static constexpr auto value = record<I>("DuotoneInk", req("name", &I::name),
                                          req("color", &I::color), req("curve", &I::curve));
};

// Raw data kept as a JSON array of bytes, or null when there is none.
struct ByteArray {
  static ordered_json encode(const doc::SharedBytes &bytes);
  static Status decode(const json &j, doc::SharedBytes &out);
  static CheckResult check(const doc::SharedBytes &, CheckPath &) { return {}; }
};

template <> struct Codec<doc::Duotone> {
  static ordered_json encode(const doc::Duotone &d);
  static Status decode(const json &j, doc::Duotone &out);
  static CheckResult check(const doc::Duotone &d, CheckPath &path) {
    auto scope = path.key("inks");
    return codec::check(d.inks, path);
  }
};

template <> struct Spec<PatternM> {
  using P = PatternM;
  static constexpr auto value =
      record<P>("PatternM", req("id", &P::id), req("name", &P::name), req("width", &P::width),
                req("height", &P::height), req("surface", &P::surface));
};

// The options the flat formats keep ("jpegQuality", "webpLossless", "webpQuality",
// "pngStereo"), each written only when present; the model holds them in its options object.
template <> struct Codec<doc::FileEncoding> : Untested {
  static ordered_json encode(const doc::FileEncoding &e);
  static Status decode(const json &j, doc::FileEncoding &out);
};

// True when the document record writes "file_encoding" at all.
[[nodiscard]] bool file_encoding_has_members(const std::optional<doc::FileEncoding> &e);

template <> struct Spec<geom::IntRect> {
  using R = geom::IntRect;
  static constexpr auto value =
      record<R>("Rect", req("x0", &R::x0), req("y0", &R::y0), req("x1", &R::x1), req("y1", &R::y1));
};

template <> struct VariantNames<doc::ArtboardBackground> {
  static constexpr std::array<std::string_view, 4> value{"white", "black", "transparent", "custom"};
};

// An artboard's preset is always written as text; an empty text reads as no preset.
template <> struct Codec<doc::Artboard> {
  static ordered_json encode(const doc::Artboard &a);
  static Status decode(const json &j, doc::Artboard &out);
  static CheckResult check(const doc::Artboard &a, CheckPath &path);
};

} // namespace format::codec
