#pragma once
// The content of a type layer: UTF-8 text, its base attributes (used where no character run says
// otherwise), character and paragraph runs (normalised by doc/text_runs.hpp), and its shape,
// orientation, anti-aliasing and warp.

#include "doc/color.hpp"
#include "doc/path.hpp"
#include "doc/shared_bytes.hpp"
#include "doc/text_style.hpp"
#include "geom/affine.hpp"
#include "raster/surface.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace doc {

struct PointText {
  friend bool operator==(const PointText &, const PointText &) = default;
};

struct BoxText {
  float x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const BoxText &, const BoxText &) = default;
};

struct PathText {
  Path path;
  float start = 0;
  bool flip = false;
  friend bool operator==(const PathText &, const PathText &) = default;
};

using TextShape = std::variant<PointText, BoxText, PathText>;

enum class TextOrientation : std::uint8_t { Horizontal, Vertical };

enum class TextAntialias : std::uint8_t { None, Sharp, Crisp, Strong, Smooth, Windows, WindowsLcd };

struct TextWarp {
  std::string style;
  float value = 0;
  float horizontal_distortion = 0;
  float vertical_distortion = 0;
  bool horizontal = true;
  friend bool operator==(const TextWarp &, const TextWarp &) = default;
};

struct TextContent {
  std::string text;
  std::string font_family;
  float size_pt = 12;
  Color color{color::ColorMode::Rgb, {0, 0, 0, 0}, 1};
  geom::Affine transform;
  std::vector<TextRun> runs;
  std::vector<ParagraphRun> paragraphs;
  TextShape shape;
  TextOrientation orientation = TextOrientation::Horizontal;
  TextAntialias antialias = TextAntialias::Smooth;
  std::optional<TextWarp> warp;
  std::optional<raster::Surface> cache; // the cached raster
  SharedBytes psd_raw;
};

} // namespace doc
