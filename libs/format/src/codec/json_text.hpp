#pragma once
// The manifest's JSON text: pretty printed with two spaces per level, keys in the order the
// writers built them, strings as UTF-8 with the standard escapes, no final newline.

#include <nlohmann/json.hpp>

#include <string>

namespace format::codec {

inline void append_json_text(std::string &out, const nlohmann::ordered_json &value) {
  out += value.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

} // namespace format::codec
