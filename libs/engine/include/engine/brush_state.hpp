#pragma once
// The current brush of an engine session: the brush settings the painting commands start from
// when they are given no brush of their own, the preset it was picked from, and what the
// coalescing of brush edits needs. Session state: no document holds it and no history step
// undoes it; "tools.setBrush", "brush.presets.setCurrent" and the preset commands change it.

#include "doc/json_value.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace engine {

// A run of "tools.setBrush" edits under one "coalesce" text, and the brush from before its
// first edit: the command log keeps one record of the run holding the net change.
struct BrushChangeGroup {
  std::string text;
  doc::JsonValue before;
};

struct BrushState {
  // The brush settings record (settings/brush_settings.hpp, every key present); null stands
  // for the record's defaults.
  doc::JsonValue current;
  // The name the current brush was picked or saved under, as the caller wrote it.
  std::optional<std::string> preset;
  // Raised whenever the current brush or its preset name changes.
  std::uint64_t revision = 0;
  std::optional<BrushChangeGroup> change_group;
  // The revision last kept in the preferences' "lastBrush".
  std::uint64_t kept_revision = 0;
};

} // namespace engine
