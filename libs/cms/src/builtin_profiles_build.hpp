#pragma once

#include "cms/profile.hpp"

#include <string_view>

namespace cms {

// The Lab identity profile: identity curve sets as its only AToB0 and BToA0 tables.
IccProfile lab_identity_profile(std::string_view description);

} // namespace cms
