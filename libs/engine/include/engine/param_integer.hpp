#pragma once
// A parameter that counts or indexes: a JSON integer that is not negative. Built in code, 5 is a
// signed integer and parsed it is an unsigned one; both count. A float, even 2.0, is none.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>

namespace engine {

[[nodiscard]] std::optional<std::uint64_t> non_negative_integer(const nlohmann::json &value);

} // namespace engine
