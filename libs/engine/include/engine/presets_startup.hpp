#pragma once
// The preset and clone-source record every engine starts with: five Clone Source slots in their
// starting state, the clone-source overlay and the active slot. The preset commands and the
// preset store change it later; each engine owns its own record.
//
// It also holds the preset libraries: the twelve the preferences document carries under
// "presets" and the brush presets of the preset store, each as the JSON value of its record
// (settings/). A library that was never loaded is null and is saved as an empty one.

#include "doc/json_value.hpp"
#include "engine/shared_json.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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

// The libraries of the preferences document's "presets", under their record keys.
struct PresetLibraries {
  doc::JsonValue gradients;        // groups of gradient presets
  doc::JsonValue gradient;         // the current gradient; null when none is set
  doc::JsonValue styles;           // groups of style presets
  doc::JsonValue shapes;           // groups of shape presets
  doc::JsonValue pattern_groups;   // groups of pattern ids
  doc::JsonValue tool_presets;     // [{name, tool, options}]
  doc::JsonValue documents;        // [{name, settings}]
  doc::JsonValue recent_documents; // [document settings]
  doc::JsonValue export_presets;   // [{name, settings}]
  doc::JsonValue custom_shapes;    // [{name, path}]
  doc::JsonValue layer_defaults;   // effect kind to its default parameters
  doc::JsonValue swatches;         // groups of swatches
  friend bool operator==(const PresetLibraries &, const PresetLibraries &) = default;
};

struct PresetStore;

// The brush presets the preset store loaded, with the store they came from.
struct BrushPresetLibrary {
  SharedJson presets;                       // [BrushPreset], in display order
  std::vector<std::string> hidden_builtins; // built-in presets the user removed
  std::vector<std::string> order;           // every preset name in list order, or empty
  std::shared_ptr<PresetStore> store;       // null until a store is attached
  friend bool operator==(const BrushPresetLibrary &, const BrushPresetLibrary &) = default;
};

struct PresetState {
  std::array<CloneSource, clone_source_slots> clone_sources{};
  CloneOverlay clone_overlay;
  std::size_t active_clone_source = 0;
  PresetLibraries libraries;
  std::uint64_t presets_revision = 0; // raised whenever `libraries` is replaced
  BrushPresetLibrary brushes;
  std::uint64_t brush_presets_revision = 0; // raised whenever `brushes` changes
  friend bool operator==(const PresetState &, const PresetState &) = default;
};

// A new record in the starting state. Never fails.
std::shared_ptr<PresetState> preset_state_new();

} // namespace engine
