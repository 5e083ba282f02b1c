#pragma once
// The vector records: `Path` {subpaths, fill_rule, inverted}, `Subpath` {closed, knots, op},
// `Knot` {anchor, in_ctrl, out_ctrl, smooth} with point objects; the live shape tagged by
// "kind" (rect and ellipse as [x, y, w, h] quads, line ends as pairs); the smart object's warp
// with its lower camel case keys, bounds as [x0, y0, x1, y1] and the mesh points as pairs.
// Every float of them is 64-bit and tested by the number check.

#include "codec/compiled_codec.hpp"
#include "codec/enum_codec.hpp"
#include "codec/geometry_codec.hpp"
#include "codec/internal_tag_codec.hpp"
#include "doc/live_shape.hpp"
#include "doc/path.hpp"
#include "geom/warp.hpp"

namespace format::codec {

template <> struct EnumNames<doc::SubpathOp> {
  static constexpr std::array<std::string_view, 5> value{"Combine", "Subtract", "Intersect",
                                                         "Exclude", "Join"};
};

template <> struct EnumNames<doc::FillRule> {
  static constexpr std::array<std::string_view, 2> value{"NonZero", "EvenOdd"};
};

template <> struct EnumNames<geom::WarpStyle> {
  static constexpr std::array<std::string_view, 17> value{
      "none",  "custom",     "arc",        "arcLower", "arcUpper", "arch",
      "bulge", "shellLower", "shellUpper", "flag",     "wave",     "fish",
      "rise",  "fisheye",    "inflate",    "squeeze",  "twist"};
};

template <> struct Spec<doc::Knot> {
  using K = doc::Knot;
  static constexpr auto value =
      record<K>("Knot", req("anchor", &K::anchor), req("in_ctrl", &K::in_ctrl),
                req("out_ctrl", &K::out_ctrl), opt("smooth", &K::smooth));
};

template <> struct Spec<doc::Subpath> {
  using S = doc::Subpath;
  static constexpr auto value =
      record<S>("Subpath", req("closed", &S::closed), req("knots", &S::knots), opt("op", &S::op));
};

template <> struct Spec<doc::Path> {
  using P = doc::Path;
  static constexpr auto value =
      record<P>("Path", req("subpaths", &P::subpaths), opt("fill_rule", &P::fill_rule),
                opt("inverted", &P::inverted));
};

template <> struct Codec<doc::Path> : Compiled<doc::Path> {};

template <> struct Spec<doc::LiveShape::Rect> {
  using S = doc::LiveShape::Rect;
  static constexpr auto value = record<S>("Rect", req("rect", &S::rect), req("radii", &S::radii));
};

template <> struct Spec<doc::LiveShape::Ellipse> {
  using S = doc::LiveShape::Ellipse;
  static constexpr auto value = record<S>("Ellipse", req("rect", &S::rect));
};

template <> struct Spec<doc::LiveShape::Polygon> {
  using S = doc::LiveShape::Polygon;
  static constexpr auto value = record<S>("Polygon", req("rect", &S::rect), req("sides", &S::sides),
                                          req("star_ratio", &S::star_ratio));
};

template <> struct Spec<doc::LiveShape::Line> {
  using S = doc::LiveShape::Line;
  static constexpr auto value =
      record<S>("Line", as<PointPair>(req("from", &S::from)), as<PointPair>(req("to", &S::to)),
                req("weight", &S::weight));
};

using LiveShapeKind = decltype(doc::LiveShape::shape);

template <> struct VariantNames<LiveShapeKind> {
  static constexpr std::array<std::string_view, 4> value{"rect", "ellipse", "polygon", "line"};
};

template <> struct InternalTag<LiveShapeKind> {
  static constexpr std::string_view key = "kind";
  static constexpr std::string_view name = "LiveShape";
};

// The shape variant cannot be default-constructed (its alternatives are nested in the record).
template <> struct Blank<doc::LiveShape> {
  static doc::LiveShape make() { return {doc::LiveShape::Rect{}}; }
};

template <> struct Codec<doc::LiveShape> {
  using Tagged = InternallyTagged<LiveShapeKind>;
  static ordered_json encode(const doc::LiveShape &s) { return Tagged::encode(s.shape); }
  static Status decode(const json &j, doc::LiveShape &out) { return Tagged::decode(j, out.shape); }
  static CheckResult check(const doc::LiveShape &s, CheckPath &path) {
    return Tagged::check(s.shape, path);
  }
};

template <> struct Spec<geom::BezierMesh> {
  using M = geom::BezierMesh;
  static constexpr auto value = record<M>("BezierMesh", req("us", &M::us), req("vs", &M::vs),
                                          as<ListOf<PointPair>>(req("points", &M::points)));
};

template <> struct Spec<geom::Warp> {
  using W = geom::Warp;
  static constexpr auto value = record<W>(
      "Warp", req("style", &W::style), opt("bend", &W::bend), opt("hDistort", &W::hDistort),
      opt("vDistort", &W::vDistort), opt("vertical", &W::vertical),
      as<RectQuad>(req("bounds", &W::bounds)), opt("mesh", &W::mesh));
};

template <> struct Codec<geom::Warp> : Compiled<geom::Warp> {};

} // namespace format::codec
