#include "doc/shape_stroke.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using doc::ShapeStroke;

TEST(ValidateShapeStroke, FirstFailingCheckWins) {
  const std::string width = "stroke width must be finite and between 0 and 1000000 px";
  const std::string opacity = "stroke opacity must be between 0 and 100%";
  const std::string miter = "miter limit must be between 1 and 500";
  const std::string offset = "dash offset must be finite and within ±1000000 widths";
  const std::string lengths =
      "dash pattern must contain at most 32 finite lengths between 0 and 10000 widths";
  const std::string total = "dash pattern total must be at least 0.01 widths";

  struct Case {
    const char *what;
    void (*edit)(ShapeStroke &);
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"defaults", [](ShapeStroke &) {}, std::nullopt},
      {"width 0", [](ShapeStroke &s) { s.width = 0; }, std::nullopt},
      {"width too big", [](ShapeStroke &s) { s.width = 1000000.5f; }, width},
      {"width NaN", [](ShapeStroke &s) { s.width = std::nanf(""); }, width},
      {"width and miter bad",
       [](ShapeStroke &s) {
         s.width = -1;
         s.miter_limit = 0;
       },
       width},
      {"opacity 1.01", [](ShapeStroke &s) { s.opacity = 1.01f; }, opacity},
      {"miter 0.5", [](ShapeStroke &s) { s.miter_limit = 0.5f; }, miter},
      {"miter 501", [](ShapeStroke &s) { s.miter_limit = 501; }, miter},
      {"offset inf",
       [](ShapeStroke &s) { s.dash_offset = -std::numeric_limits<float>::infinity(); }, offset},
      {"33 dashes", [](ShapeStroke &s) { s.dashes.assign(33, 0.0f); }, lengths},
      {"negative dash",
       [](ShapeStroke &s) {
         s.dashes = {1, -0.5f};
       },
       lengths},
      {"NaN dash", [](ShapeStroke &s) { s.dashes = {std::nanf("")}; }, lengths},
      {"dash 10001", [](ShapeStroke &s) { s.dashes = {10001}; }, lengths},
      {"zero dashes",
       [](ShapeStroke &s) {
         s.dashes = {0, 0};
       },
       total},
      {"negative zero",
       [](ShapeStroke &s) {
         s.dashes = {-0.0f, 1};
       },
       std::nullopt},
      {"32 dashes", [](ShapeStroke &s) { s.dashes.assign(32, 10000.0f); }, std::nullopt},
  };
  for (const Case &c : cases) {
    ShapeStroke s;
    c.edit(s);
    EXPECT_EQ(doc::validate_shape_stroke(s), c.want) << c.what;
  }
}

} // namespace
