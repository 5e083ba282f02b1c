#pragma once
// Diagnostic text of the paint, adjustment and effect records, for logs only (not a storage
// format): the type name followed by its fields in declaration order, nested records alike, e.g.
//   Threshold { level: 0.5019608 }
//   DropShadow(Shadow { common: FxCommon { enabled: true, blend: Multiply, ... }, ... })

#include "doc/adjustment.hpp"
#include "doc/duotone.hpp"
#include "doc/effects.hpp"
#include "doc/fill.hpp"
#include "doc/pattern.hpp"

#include <string>

namespace doc {

std::string debug_text(const Adjustment &adjustment);
std::string debug_text(const Fill &fill);
std::string debug_text(const Gradient &gradient);
std::string debug_text(const Pattern &pattern);
std::string debug_text(const Duotone &duotone);
std::string debug_text(const Effect &effect);
std::string debug_text(const Effects &effects);

} // namespace doc
