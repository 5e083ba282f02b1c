/*
 * Puts the controls of the unlocked brush sections back to their defaults in a copy of the given
 * record; the caller's record is left alone, and a non-object comes back as it is.
 */
#include "editor_ui/clear_brush_controls.hpp"

#include "editor_ui/brush_section_locks.hpp"

#include "base/contract.hpp"
#include "settings/brush_settings.hpp"

#include <nlohmann/json.hpp>

#include <string>

namespace ui {
namespace {

const nlohmann::json &default_brush() {
  static const nlohmann::json brush = [] {
    auto read = settings::deserialize_brush_settings(nlohmann::json::object());
    base::expects(read.has_value(), "the default brush settings record does not read");
    return std::move(*read);
  }();
  return brush;
}

} // namespace

nlohmann::json clear_brush_controls(const nlohmann::json &brush) {
  nlohmann::json cleared = brush;
  if (!cleared.is_object())
    return cleared;
  const nlohmann::json &defaults = default_brush();
  for (const BrushLockSection &section : brush_lock_sections()) {
    if (brush_section_locked(brush, section.key))
      continue;
    // Empty entries are skipped; a key that the default record lacks makes at() throw.
    for (std::string_view key : section.keeps)
      if (!key.empty())
        cleared[std::string(key)] = defaults.at(std::string(key));
  }
  return cleared;
}

} // namespace ui
