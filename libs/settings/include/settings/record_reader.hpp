#pragma once
// Reading a JSON value into a settings record (schema.hpp gives the rules) and the default
// value of a record. The reader keeps no state; any thread may call it. The first value that
// fails ends the read with its error; no partly read record is returned.

#include "settings/json_error.hpp"
#include "settings/schema.hpp"

#include <nlohmann/json_fwd.hpp>

#include <expected>

namespace settings {

using ReadResult = std::expected<nlohmann::json, JsonError>;

// The canonical value of `value` read as `type`, or the first error.
[[nodiscard]] ReadResult read_value(const Type &type, const nlohmann::json &value);

// The value a field of `type` takes when absent and its Field gives no default: a record's
// default record, null for optional and JSON values, empty lists and maps, false, 0, "", the
// first name of an enumeration.
nlohmann::json default_value(const Type &type);

// The default of one field: its fallback text parsed, or the type's default.
nlohmann::json field_default(const Field &field);

// True when `value` reads as `type`.
bool is_valid(const Type &type, const nlohmann::json &value);

// The names of an enumeration, in declaration order.
std::span<const Variant> names_of(const Type &type);

} // namespace settings
