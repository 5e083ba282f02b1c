#pragma once
// The manifest mirrors of layer comps and the last document state: per-layer states whose
// visibility, position and appearance are each recorded or not, and the appearance's style as
// an `EffectsM`.

#include "doc/blending.hpp"
#include "format/effects_m.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace format {

struct CompAppearanceM {
  color::BlendMode blend = color::BlendMode::Normal;
  float opacity = 1;
  float fill_opacity = 1;
  EffectsM effects;
  friend bool operator==(const CompAppearanceM &, const CompAppearanceM &) = default;
};

struct CompStateM {
  std::uint64_t layer = 0; // the layer's id
  std::optional<bool> visible;
  std::optional<std::pair<std::int32_t, std::int32_t>> position;
  std::optional<CompAppearanceM> appearance;
  friend bool operator==(const CompStateM &, const CompStateM &) = default;
};

struct LayerCompM {
  std::uint32_t id = 0;
  std::string name;
  std::string comment;
  bool apply_visibility = true;
  bool apply_position = true;
  bool apply_appearance = true;
  std::vector<CompStateM> states;
  friend bool operator==(const LayerCompM &, const LayerCompM &) = default;
};

} // namespace format
