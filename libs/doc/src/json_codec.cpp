#include "json_codec.hpp"

namespace doc::json_codec {

std::string describe(const json &value) {
  switch (value.type()) {
  case json::value_t::null:
    return "null";
  case json::value_t::boolean:
    return fmt::format("boolean `{}`", value.get<bool>());
  case json::value_t::number_integer:
  case json::value_t::number_unsigned:
    return fmt::format("integer `{}`", value.dump());
  case json::value_t::number_float:
    return fmt::format("floating point `{}`", value.dump());
  case json::value_t::string:
    return fmt::format("string {}", value.dump());
  case json::value_t::array:
    return "sequence";
  case json::value_t::object:
    return "map";
  default:
    return "value";
  }
}

} // namespace doc::json_codec
