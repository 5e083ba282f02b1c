/*
 * Reads the optional sample depths for TGA and DPX saves from command params. Both public
 * functions go through bits_param with their own list of depths, and answer an empty optional when
 * nothing was asked for, the depth when it is listed, or an invalid-params error that quotes the
 * value given.
 */
#include "engine/save_bits_params.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <initializer_list>

namespace engine {
namespace {

// A JSON integer equal to one of `allowed` (24.0 or "24" are not).
std::optional<std::uint8_t> listed_bits(const nlohmann::json &value,
                                        std::initializer_list<std::uint8_t> allowed) {
  if (!value.is_number_integer())
    return std::nullopt;
  const bool is_negative = !value.is_number_unsigned() && value.get<std::int64_t>() < 0;
  if (is_negative)
    return std::nullopt;
  // The search compares in 64 bits, after negatives are gone. Narrowing to eight bits first would
  // turn 264 into 8 and accept it.
  const auto number = value.get<std::uint64_t>();
  const auto *found = std::find(allowed.begin(), allowed.end(), number);
  if (found == allowed.end())
    return std::nullopt;
  return *found;
}

// An absent key and an explicit null both mean "not given". The text in allowed_text is used only
// for the message, so it must be kept in step with the allowed list.
EngineResult<std::optional<std::uint8_t>> bits_param(const nlohmann::json &params,
                                                     std::string_view key,
                                                     std::initializer_list<std::uint8_t> allowed,
                                                     std::string_view allowed_text,
                                                     std::string_view command_id) {
  if (!params.is_object())
    return std::nullopt;
  const auto it = params.find(key);
  if (it == params.end() || it->is_null())
    return std::nullopt;
  if (const auto bits = listed_bits(*it, allowed))
    return bits;
  return std::unexpected(
      invalid_params_error(std::string(command_id),
                           fmt::format("`{}` must be {}, got {}", key, allowed_text, it->dump())));
}

} // namespace

EngineResult<std::optional<std::uint8_t>> param_tga_bits(const nlohmann::json &params,
                                                         std::string_view command_id) {
  return bits_param(params, "tgaBits", {24, 32}, "24 or 32", command_id);
}

EngineResult<std::optional<std::uint8_t>> param_dpx_bits(const nlohmann::json &params,
                                                         std::string_view command_id) {
  return bits_param(params, "dpxBits", {8, 10, 12, 16}, "8, 10, 12 or 16", command_id);
}

} // namespace engine
