#include "doc/effects.hpp"

#include "overload.hpp"

namespace doc {

bool effect_enabled(const Effect &effect) noexcept {
  return std::visit(Overload{[](const BevelEmboss &b) { return b.fx.enabled; },
                             [](const auto &e) {
                               if constexpr (requires { e.common; })
                                 return e.common.enabled;
                               else
                                 return e.fx.common.enabled;
                             }},
                    effect);
}

} // namespace doc
