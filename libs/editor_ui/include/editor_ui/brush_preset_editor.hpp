#pragma once
// The New Brush Preset dialog's body: a preview of the brush with its size, the name field with
// the capture options, the name check's message and the dialog's own OK and Cancel buttons.
// The body edits only the form ("name", "captureSize", "toolSettings", "color") and the result.

#include "editor_ui/dialog_forms.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ui {

// The preview's side in points for a brush size in pixels: clamp(size / 40, 0.3, 1) x 66.
[[nodiscard]] float brush_preview_side(double size_px) noexcept;

// The tip shape the preview paints, read from a brush settings record (defaults where absent).
struct BrushPreviewShape {
  double size = 20, hardness = 1, angle = 0, roundness = 1;
  friend bool operator==(const BrushPreviewShape &, const BrushPreviewShape &) = default;
};
// The form's "brush" when it reads as brush settings, else the current brush.
[[nodiscard]] BrushPreviewShape previewed_brush(const nlohmann::json &form,
                                                const nlohmann::json *current_brush);

// "Enter a name for the brush preset" for a name that is empty after trimming white space, "A
// brush preset with this name already exists" when a preset has the trimmed name ignoring ASCII
// case (translated), else none.
[[nodiscard]] std::optional<std::string>
brush_preset_name_error(const nlohmann::json &form, const std::vector<std::string> &existing);

void brush_preset_editor(nlohmann::json &form, const BrushPreviewShape &brush,
                         const std::vector<std::string> &existing, DialogResult &result,
                         std::uint64_t dialog_id);

} // namespace ui
