#pragma once
// Writing a settings record value straight to JSON text, as the preset store saves its files:
// compact (no spaces or line breaks), record members in declaration order (a value written
// through an in-memory JSON object lists them by key instead), a 32-bit float as the shortest
// text that reads back as the same float and a 64-bit float likewise, both with a decimal point
// even when whole ("20.0"), a float that is not finite as null.

#include "settings/schema.hpp"

#include <nlohmann/json_fwd.hpp>

#include <string>

namespace settings {

std::string write_json_text(const Type &type, const nlohmann::json &value);
void append_json_text(std::string &out, const Type &type, const nlohmann::json &value);

// `"key":` and the value, preceded by a comma unless `first`: one member of an object being
// written by hand.
void append_json_member(std::string &out, bool first, std::string_view key, const Type &type,
                        const nlohmann::json &value);

} // namespace settings
