#pragma once
// The compact status bar of the pro themes: a zoom field, one readout the user picks from a
// small menu (sizes, profile, dimensions, scale, scratch, efficiency, tool, layer count) and the
// window's status message. Texts and the memory estimate are plain functions of the document.

#include "editor_ui/palette.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace doc {
struct Document;
}

namespace ui {

struct ReadoutRow {
  std::string_view key;
  std::string_view menu_label;
};

inline constexpr std::array<ReadoutRow, 8> STATUS_READOUTS{{
    {"sizes", "Document Sizes"},
    {"profile", "Document Profile"},
    {"dimensions", "Document Dimensions"},
    {"measurementScale", "Measurement Scale"},
    {"scratch", "Scratch Sizes"},
    {"efficiency", "Efficiency"},
    {"tool", "Current Tool"},
    {"layers", "Layer Count"},
}};

struct MemorySizes {
  std::uint64_t flat = 0, layered = 0;
};

// flat = width x height x channels x bytes; layered = max(flat, the stored tiles of every
// raster layer clipped to the canvas, with alpha).
[[nodiscard]] MemorySizes document_memory_sizes(const doc::Document &document);

// "Untagged {mode}", "Invalid {mode} profile", "Unnamed {mode} profile" or the description.
[[nodiscard]] std::string profile_text(const doc::Document &document);

struct RulerSettings {
  std::string_view unit = "pixels"; // "pixels", "inches", "cm", "mm", "points", "picas", "percent"
  bool traditional_points = false;  // 72.27 points per inch instead of 72
};
[[nodiscard]] std::string dimensions_text(std::uint32_t width, std::uint32_t height,
                                          float resolution, const RulerSettings &rulers);

// The readout for `key` (an unknown key shows the dimensions); `tool_name` is the current
// tool's translated display name.
[[nodiscard]] std::string readout_text(std::string_view key, const doc::Document &document,
                                       const RulerSettings &rulers, std::string_view tool_name);

// The zoom field: its range in percent, and the zoom a typed value gives.
struct ZoomRange {
  float min_percent, max_percent, min_zoom;
};
[[nodiscard]] ZoomRange zoom_field_range(float zoom, std::uint32_t image_width,
                                         std::uint32_t image_height) noexcept;
[[nodiscard]] float zoom_from_field(float percent, float min_zoom) noexcept;

// The status message's colour: warning when flagged or when the text begins with "Couldn".
[[nodiscard]] Rgba status_message_colour(std::string_view text, bool warning,
                                         const Palette &p) noexcept;

struct StatusInput {
  const doc::Document *active_document = nullptr;
  std::string *status_readout = nullptr;
  float *zoom = nullptr;
  bool *fit = nullptr;
  std::uint32_t image_width = 0, image_height = 0;
  RulerSettings rulers;
  std::string_view tool_name;
  std::string_view status_text;
  bool status_warning = false;
};

// Draws the readouts into the current horizontal layout.
void status_readouts(StatusInput &input);
void status_message(std::string_view text, bool warning, const Palette &p);
// The readout menu's entries (inside an open pop-up); a choice stores its key.
void readout_menu(std::string *status_readout);

} // namespace ui
