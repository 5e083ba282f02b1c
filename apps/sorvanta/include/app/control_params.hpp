#pragma once
// The small parameter readers the window's control methods share. Each reports the first problem
// it meets as the short English text the request is answered with; none changes anything, so a
// method reads all its parameters before it acts. "params" that are not an object have no
// members.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <expected>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace app {

using ParamNames = std::initializer_list<std::string_view>;

template <class T> using ParamResult = std::expected<T, std::string>;

// The object (null params read as an empty object; a named member must be an object), or
// "unknown field `x` (fields: ...)" for the first member, in key order, outside `allowed`.
[[nodiscard]] ParamResult<nlohmann::json> check_params_object(const nlohmann::json &value,
                                                              std::optional<std::string_view> name,
                                                              ParamNames allowed);
// A text member from a fixed set of values; none when absent.
[[nodiscard]] ParamResult<std::optional<std::string>>
param_choice(const nlohmann::json &params, std::string_view name, ParamNames values);
// A finite number member, optionally within [low, high]; none when absent.
[[nodiscard]] ParamResult<std::optional<double>>
param_number(const nlohmann::json &params, std::string_view name,
             std::optional<std::pair<double, double>> range = std::nullopt);
// The top-level modifier booleans and the "modifiers" object; answers the value that holds them.
[[nodiscard]] ParamResult<nlohmann::json> check_modifier_params(const nlohmann::json &params,
                                                                ParamNames names);
// A non-negative integer member; none when absent, else "{} must be a non-negative integer".
[[nodiscard]] ParamResult<std::optional<std::uint64_t>> read_opt_uint(const nlohmann::json &params,
                                                                      std::string_view name);
// A plain JSON integer without sign, fraction or exponent.
[[nodiscard]] std::optional<std::uint64_t> param_u64(const nlohmann::json &params,
                                                     std::string_view name);

// The shortest decimal text that reads back as the same double (1 for one, 0.5 for a half).
[[nodiscard]] std::string shortest_number(double value);

} // namespace app
