#pragma once
// The brush settings record, as its JSON reader gives it (every key present), in the typed form
// the brush engine paints with.

#include "paint/brush.hpp"

#include <nlohmann/json_fwd.hpp>

namespace engine {

paint::BrushSettings brush_from_record(const nlohmann::json &record);

} // namespace engine
