#pragma once
// Small helpers for tests that convert between built-in profiles.

#include "cms/builtin_profiles.hpp"
#include "cms/transform.hpp"

#include <cstdint>

namespace cms_test {

inline std::uint32_t flags(std::uint8_t intent, bool bpc = false) {
  return cms::kFlagExactFloat | cms::intent_flag(intent) |
         (bpc ? cms::kFlagBlackPointCompensation : 0);
}

inline const cms::IccProfile &profile(cms::BuiltinProfile entry) {
  return *cms::builtin_profile(entry);
}

} // namespace cms_test
