#pragma once
// What one brush settings record changes relative to another, as the JSON object of the changed
// keys with their new values; the coalescing of brush edits and the Brushes panel send it as a
// "tools.setBrush" patch.

#include <nlohmann/json_fwd.hpp>

namespace engine {

// The keys of `b`'s JSON form whose values differ from `a`'s, nested objects compared key by
// key; keys only `a` has are not reported. Equal tips and patterns are compared without writing
// their bitmaps. The empty object when nothing differs. Never fails.
nlohmann::json brush_settings_diff(const nlohmann::json &a, const nlohmann::json &b);

} // namespace engine
