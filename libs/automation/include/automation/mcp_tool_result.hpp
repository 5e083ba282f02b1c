#pragma once
// MCP tool results ("CallToolResult"): {"content": [blocks], "isError", "resultType":
// "complete"}. Every result is bounded by the response budget, 8,388,607 bytes of JSON: a
// success value too large becomes the tool error "{}; operation may have completed" with the
// encoding failure, and an error text too large becomes "response budget exceeded; operation
// may have completed". None of these fail.

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace automation {

inline constexpr std::size_t kResponseBudget = 8388607;
inline constexpr std::size_t kPngPayloadLimit = 5242880;

nlohmann::json tool_error(std::string_view text);
// One text block with the value as compact JSON, keys sorted.
nlohmann::json json_result(const nlohmann::json &value);
// The result when its JSON fits the budget, else the tool error about the encoding failure.
nlohmann::json checked_result(nlohmann::json result);
// An image block with the PNG in Base64, then a text block with the label.
nlohmann::json png_image_result(std::span<const std::uint8_t> png, std::string_view label);

// "task failed: {}" for work that ended by an exception.
std::string task_failed_text(std::string_view what);

} // namespace automation
