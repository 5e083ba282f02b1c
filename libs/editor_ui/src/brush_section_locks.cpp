/*
 * Holds the fixed table of lockable brush sections and reads their lock flags from a brush's JSON.
 * A lock is a boolean under the section's key in the brush's "locks" object. Toggling does not
 * edit the brush: it builds a parameter object holding the new flag.
 */
#include "editor_ui/brush_section_locks.hpp"

#include "editor_ui/translate.hpp"

#include "base/contract.hpp"

#include <nlohmann/json.hpp>

#include <string>

namespace ui {
namespace {

// The order of the rows fixes the indices that brush_lock_index returns. The list in the last
// column may hold several names, as for Build-up, or none, as for Smoothing.
constexpr std::array<BrushLockSection, 12> kSections{{
    {"shapeDynamics", "Shape Dynamics", {"shapeDynamics"}},
    {"scattering", "Scattering", {"scattering"}},
    {"texture", "Texture", {"texture"}},
    {"dualBrush", "Dual Brush", {"dualBrush"}},
    {"colorDynamics", "Color Dynamics", {"colorDynamics"}},
    {"transfer", "Transfer", {"transfer"}},
    {"pose", "Brush Pose", {"pose"}},
    {"noise", "Noise", {"noise"}},
    {"wetEdges", "Wet Edges", {"wetEdges"}},
    {"buildUp", "Build-up", {"buildUp", "buildUpRate"}},
    {"smoothing", "Smoothing", {}},
    {"protectTexture", "Protect Texture", {"protectTexture"}},
}};

} // namespace

std::span<const BrushLockSection> brush_lock_sections() noexcept { return kSections; }

std::optional<std::size_t> brush_lock_index(std::string_view key) noexcept {
  for (std::size_t i = 0; i < kSections.size(); ++i)
    if (kSections[i].key == key)
      return i;
  return std::nullopt;
}

std::string_view brush_lock_label(const BrushLockSection &section) { return tr(section.label); }

// Missing or wrongly typed data at any level reads as unlocked; just a boolean true locks.
bool brush_section_locked(const nlohmann::json &brush, std::string_view key) {
  if (!brush.is_object())
    return false;
  const auto locks = brush.find("locks");
  if (locks == brush.end() || !locks->is_object())
    return false;
  const auto flag = locks->find(key);
  return flag != locks->end() && flag->is_boolean() && flag->get<bool>();
}

// `locked` is the present state and the result carries its opposite: "noise" with false gives
// {"brush": {"locks": {"noise": true}}}. Other sections are left out, and the key must be in the
// table.
nlohmann::json lock_toggle_params(std::string_view key, bool locked) {
  base::expects(brush_lock_index(key).has_value(), "lock_toggle_params: not a brush section lock");
  nlohmann::json flags = nlohmann::json::object();
  flags[std::string(key)] = !locked;
  return {{"brush", {{"locks", std::move(flags)}}}};
}

} // namespace ui
