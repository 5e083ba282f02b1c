#pragma once
// The preset library record that the preferences file carries under "presets": gradient,
// style, shape and pattern groups, the current gradient, the tool, document, recent document and
// export presets (kept as finished JSON values), custom shapes, layer defaults and swatch
// groups. The preset store fills it and writes it with `preset_library_to_json`.
//
// The record is held as its canonical JSON object; a member the store has no library for is
// null, and so is "gradient" when no current gradient is set.

#include "settings/json_error.hpp"
#include "settings/schema.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <expected>

namespace settings {

const Type &preset_library_type() noexcept;

// Every member null.
nlohmann::json empty_preset_library();

// The "presets" object: twelve members in ascending key order, null for an absent one,
// non-finite floats as null, swatch groups through their own writer.
[[nodiscard]] std::expected<nlohmann::json, JsonError>
preset_library_to_json(const nlohmann::json &library);

// The name of the blend mode at `position` of the 34 modes ("PassThrough" ...
// "PaintNetColorDodge"); a position past the list writes the default mode, "Normal".
nlohmann::json blend_mode_to_json(std::size_t position);

} // namespace settings
