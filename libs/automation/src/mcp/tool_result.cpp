/*
 * Builds the result objects that tools return and holds them to the response budget. Success and
 * failure share one shape and differ in isError. Size is checked after the tool has done its work,
 * so an oversized reply becomes an error saying that the operation may have completed, which warns
 * a client against blindly repeating it.
 */
#include "automation/mcp_tool_result.hpp"

#include "automation/headless_render.hpp"
#include "automation/reply_encoding.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace automation {
namespace {

using Json = nlohmann::json;

constexpr std::string_view kFallback = "response budget exceeded; operation may have completed";

Json text_block(std::string_view text) { return Json{{"text", text}, {"type", "text"}}; }

Json result_of(Json content, bool is_error) {
  return Json{{"content", std::move(content)}, {"isError", is_error}, {"resultType", "complete"}};
}

Json may_have_completed(const AutomationError &error) {
  return tool_error(fmt::format("{}; operation may have completed", error.display()));
}

} // namespace

Json tool_error(std::string_view text) {
  Json result = result_of(Json::array({text_block(text)}), true);
  // The replacement is built directly from a short constant; calling tool_error() again could
  // repeat the same overflow.
  if (!encode_limited(result, kResponseBudget))
    return result_of(Json::array({text_block(kFallback)}), true);
  return result;
}

Json json_result(const Json &value) {
  auto text = encode_limited(value, kResponseBudget);
  if (!text)
    return may_have_completed(text.error());
  // The second check is needed because the text is escaped when it is embedded as a string:
  // {"a":1} takes 7 bytes alone but 11 inside the block, with two backslashes and the outer
  // quotes.
  return checked_result(result_of(Json::array({text_block(*text)}), false));
}

Json checked_result(Json result) {
  if (auto encoded = encode_limited(result, kResponseBudget); !encoded)
    return may_have_completed(encoded.error());
  return result;
}

Json png_image_result(std::span<const std::uint8_t> png, std::string_view label) {
  // Rejects a large image before spending memory on base64, which turns every 3 bytes into 4
  // characters. The finished result is still measured as a whole below.
  if (png.size() > kPngPayloadLimit)
    return tool_error(fmt::format("automation PNG exceeds {} bytes", kPngPayloadLimit));
  Json image{{"data", base64_encode(png)}, {"mimeType", "image/png"}, {"type", "image"}};
  return checked_result(result_of(Json::array({std::move(image), text_block(label)}), false));
}

std::string task_failed_text(std::string_view what) { return fmt::format("task failed: {}", what); }

} // namespace automation
