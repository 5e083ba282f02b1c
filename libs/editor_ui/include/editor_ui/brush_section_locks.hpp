#pragma once
// The lockable sections of the Brush Settings panel: every section but "Brush Tip Shape" has a
// lock, a flag of the brush's "locks" record that keeps the section's settings when another
// brush preset is picked. The table is in the record's declared order, so the section in row
// i + 1 of the panel owns the i-th flag; labels are English and shown through `ui::tr`.

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace ui {

struct BrushLockSection {
  std::string_view key;   // the flag's key in "locks"
  std::string_view label; // the panel section it locks
  // The brush keys the flag keeps. "smoothing" keeps none: a preset pick and "Clear Brush
  // Controls" leave the smoothing record as the user set it whatever its flag says.
  std::array<std::string_view, 2> keeps;
};

[[nodiscard]] std::span<const BrushLockSection> brush_lock_sections() noexcept;
// The position of `key` in the table; none for a key that is no lock.
[[nodiscard]] std::optional<std::size_t> brush_lock_index(std::string_view key) noexcept;
// The section's label in the current language.
[[nodiscard]] std::string_view brush_lock_label(const BrushLockSection &section);

// Whether the brush settings record locks `key` (only a JSON true counts).
[[nodiscard]] bool brush_section_locked(const nlohmann::json &brush, std::string_view key);

// The "tools.setBrush" parameters that flip one lock from `locked`:
// {"brush": {"locks": {key: !locked}}}. The engine merges "locks" key by key, so the other
// flags stay. `key` must be one of the table's keys.
[[nodiscard]] nlohmann::json lock_toggle_params(std::string_view key, bool locked);

} // namespace ui
