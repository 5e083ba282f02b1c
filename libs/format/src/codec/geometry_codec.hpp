#pragma once
// The geometry values' manifest forms. A point is an object {"x", "y"} (the knots of paths) or,
// where a record says so, a pair [x, y] (line ends, mesh points); a rectangle given by its
// edges is a quad [x0, y0, x1, y1]. Fields pick the pair and quad forms with `as<...>`.

#include "codec/container_codec.hpp"
#include "codec/record_codec.hpp"
#include "geom/rect.hpp"

namespace format::codec {

template <> struct Spec<geom::Point> {
  static constexpr auto value =
      record<geom::Point>("Point", req("x", &geom::Point::x), req("y", &geom::Point::y));
};

struct PointPair {
  static ordered_json encode(const geom::Point &p) {
    return codec::encode(std::array<double, 2>{p.x, p.y});
  }
  static Status decode(const json &j, geom::Point &out) {
    std::array<double, 2> v{};
    auto status = codec::decode(j, v);
    if (status)
      out = {v[0], v[1]};
    return status;
  }
  static CheckResult check(const geom::Point &p, CheckPath &path) {
    return codec::check(std::array<double, 2>{p.x, p.y}, path);
  }
};

struct RectQuad {
  static ordered_json encode(const geom::Rect &r) {
    return codec::encode(std::array<double, 4>{r.x0, r.y0, r.x1, r.y1});
  }
  static Status decode(const json &j, geom::Rect &out) {
    std::array<double, 4> v{};
    auto status = codec::decode(j, v);
    if (status)
      out = {v[0], v[1], v[2], v[3]};
    return status;
  }
  static CheckResult check(const geom::Rect &r, CheckPath &path) {
    return codec::check(std::array<double, 4>{r.x0, r.y0, r.x1, r.y1}, path);
  }
};

// A list whose elements use the codec `C`.
template <class C> struct ListOf {
  template <class T> static ordered_json encode(const std::vector<T> &list) {
    ordered_json out = ordered_json::array();
    for (const T &item : list)
      out.push_back(C::encode(item));
    return out;
  }
  template <class T> static Status decode(const json &j, std::vector<T> &out) {
    if (!j.is_array())
      return invalid_type(j, "a sequence");
    std::vector<T> list;
    list.reserve(j.size());
    for (const json &item : j) {
      T value = Blank<T>::make();
      if (auto status = C::decode(item, value); !status)
        return status;
      list.push_back(std::move(value));
    }
    out = std::move(list);
    return {};
  }
  template <class T> static CheckResult check(const std::vector<T> &list, CheckPath &path) {
    for (std::size_t i = 0; i < list.size(); ++i) {
      auto scope = path.index(i);
      if (auto checked = C::check(list[i], path); !checked)
        return checked;
    }
    return {};
  }
};

} // namespace format::codec
