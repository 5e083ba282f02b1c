#pragma once
// Small path builders shared by the vector tests.

#include "doc/path.hpp"

#include <initializer_list>

namespace vector_test {

inline doc::Knot corner(double x, double y) { return {{x, y}, {x, y}, {x, y}, false}; }

inline doc::Subpath polygon(std::initializer_list<doc::Point> points, bool closed = true,
                            doc::SubpathOp op = doc::SubpathOp::Combine) {
  doc::Subpath sub;
  sub.closed = closed;
  sub.op = op;
  for (const doc::Point p : points)
    sub.knots.push_back(corner(p.x, p.y));
  return sub;
}

inline doc::Subpath square(double x0, double y0, double x1, double y1,
                           doc::SubpathOp op = doc::SubpathOp::Combine) {
  return polygon({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, true, op);
}

inline doc::Path path_of(std::initializer_list<doc::Subpath> subs,
                         doc::FillRule rule = doc::FillRule::NonZero, bool inverted = false) {
  return {subs, rule, inverted};
}

} // namespace vector_test
