#pragma once
// Layer comps: named snapshots of how the layers look (visibility, position, appearance). The
// capture and the missing-layer check are in doc/comps.hpp; applying a comp is the commands'.

#include "doc/blending.hpp"
#include "doc/effects.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace doc {

struct CompAppearance {
  BlendMode blend = BlendMode::Normal;
  float opacity = 1;
  float fill_opacity = 1;
  Effects effects;
  friend bool operator==(const CompAppearance &, const CompAppearance &) = default;
};

struct CompState {
  std::uint64_t id = 0; // the layer's id
  bool visible = true;
  std::optional<std::pair<std::int32_t, std::int32_t>> position; // top-left of content bounds
  CompAppearance appearance;
  friend bool operator==(const CompState &, const CompState &) = default;
};

struct LayerComp {
  std::uint64_t id = 0; // unique among the document's comps
  std::string name;
  std::optional<std::string> comment;
  bool apply_visibility = true;
  bool apply_position = true;
  bool apply_appearance = true;
  std::vector<CompState> states; // one per layer at capture time, in document order
  friend bool operator==(const LayerComp &, const LayerComp &) = default;
};

} // namespace doc
