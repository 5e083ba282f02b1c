#pragma once
// Writing a settings record value as JSON: every field written, none left out; a float that is
// not finite becomes null (and then no longer reads back). The object lists its members in
// ascending byte order of their keys.

#include "settings/schema.hpp"

#include <nlohmann/json_fwd.hpp>

namespace settings {

nlohmann::json write_value(const Type &type, const nlohmann::json &value);

} // namespace settings
