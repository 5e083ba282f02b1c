/*
 * Accepts a JSON integer of zero or more, whether stored signed or unsigned; -1, 3.0 and "3" all
 * give none.
 */
#include "engine/param_integer.hpp"

#include <nlohmann/json.hpp>

namespace engine {

std::optional<std::uint64_t> non_negative_integer(const nlohmann::json &value) {
  if (value.is_number_unsigned())
    return value.get<std::uint64_t>();
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0)
    return static_cast<std::uint64_t>(value.get<std::int64_t>());
  return std::nullopt;
}

} // namespace engine
