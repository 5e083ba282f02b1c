#pragma once
// The preset and clone-source record every engine starts with: five Clone Source slots in their
// starting state, the clone-source overlay and the active slot. The preset commands and the
// preset store change it later; each engine owns its own record.
//
// The built-in preset lists (gradients, styles, custom shapes, patterns, tool presets, swatches)
// belong to the preset families and join this record when those are built.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace engine {

struct ClonePoint {
  double x = 0;
  double y = 0;
  friend bool operator==(const ClonePoint &, const ClonePoint &) = default;
};

struct CloneSource {
  std::optional<ClonePoint> source; // document pixels
  std::optional<ClonePoint> anchor;
  std::optional<std::uint64_t> layer;
  double width = 100;  // percent
  double height = 100; // percent
  double rotation = 0; // degrees
  bool flipH = false;
  bool flipV = false;
  bool linked = false; // width and height scale together
  friend bool operator==(const CloneSource &, const CloneSource &) = default;
};

struct CloneOverlay {
  std::string blend_mode = "normal";
  float opacity = 100; // percent
  bool show = true;
  bool clipped = true;
  bool auto_hide = true;
  bool invert = false;
  friend bool operator==(const CloneOverlay &, const CloneOverlay &) = default;
};

inline constexpr std::size_t clone_source_slots = 5;

struct PresetState {
  std::array<CloneSource, clone_source_slots> clone_sources{};
  CloneOverlay clone_overlay;
  std::size_t active_clone_source = 0;
  friend bool operator==(const PresetState &, const PresetState &) = default;
};

// A new record in the starting state. Never fails.
std::shared_ptr<PresetState> preset_state_new();

} // namespace engine
