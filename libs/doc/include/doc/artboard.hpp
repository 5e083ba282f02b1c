#pragma once
// An artboard: a top-level group with a rectangle of its own.

#include "doc/color.hpp"
#include "geom/rect.hpp"

#include <optional>
#include <string>
#include <variant>

namespace doc {

struct ArtboardWhite {
  friend bool operator==(const ArtboardWhite &, const ArtboardWhite &) = default;
};
struct ArtboardBlack {
  friend bool operator==(const ArtboardBlack &, const ArtboardBlack &) = default;
};
struct ArtboardTransparent {
  friend bool operator==(const ArtboardTransparent &, const ArtboardTransparent &) = default;
};

using ArtboardBackground = std::variant<ArtboardWhite, ArtboardBlack, ArtboardTransparent, Color>;

struct Artboard {
  geom::IntRect rect; // document pixels
  ArtboardBackground background;
  std::optional<std::string> preset; // the size preset it was made from
  friend bool operator==(const Artboard &, const Artboard &) = default;
};

} // namespace doc
