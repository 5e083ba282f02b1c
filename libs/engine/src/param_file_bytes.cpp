/*
 * Fetches the bytes a command works on, either decoded from inline base64 or read from disk.
 * "data" takes precedence: once the key is present, even as null, "path" is not looked at and a
 * bad value is an error. Each route tests a size limit before the costly step of decoding or
 * reading. Failures found here are invalid-params errors under the command id, while those from
 * reading pass through unchanged.
 */
#include "engine/param_file_bytes.hpp"

#include "engine/file_open.hpp"

#include "settings/base64.hpp"
#include "settings/unicode_text.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <system_error>

namespace engine {
namespace {

// Base64 of this many characters would decode to more than the file limit allows in memory.
constexpr std::size_t kMaxDataChars = 715827885;
// 512 MiB; a file of exactly this size still passes the test.
constexpr std::uintmax_t kMaxFileBytes = 536870912;

EngineError file_param_invalid(std::string_view id, std::string message) {
  return EngineError::invalid_params(std::string(id), std::move(message));
}

EngineResult<std::vector<std::uint8_t>> inline_bytes(const nlohmann::json &data,
                                                     std::string_view id) {
  if (!data.is_string())
    return std::unexpected(file_param_invalid(id, "`data` must be a base64 string"));
  const auto &text = data.get_ref<const std::string &>();
  if (text.size() >= kMaxDataChars)
    return std::unexpected(file_param_invalid(id, "`data` is too large"));
  auto bytes = settings::base64_decode(text);
  if (!bytes)
    return std::unexpected(file_param_invalid(id, "`data` is not valid base64"));
  return std::move(*bytes);
}

} // namespace

EngineResult<std::vector<std::uint8_t>>
param_file_bytes(const nlohmann::json &params, std::string_view id, std::string_view label) {
  if (const auto data = params.find("data"); data != params.end())
    return inline_bytes(*data, id);
  const auto it = params.find("path");
  // Trimming only serves to reject a blank path; the file is opened under the text as given, outer
  // spaces included.
  const bool usable = it != params.end() && it->is_string() &&
                      !settings::trim_unicode_space(it->get_ref<const std::string &>()).empty();
  if (!usable)
    return std::unexpected(
        file_param_invalid(id, fmt::format("give `path` ({}) or `data` (base64)", label)));
  const std::string &path = it->get_ref<const std::string &>();
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  // When the size cannot be found this test is skipped and the outcome is left to read_whole_file.
  if (!error && size > kMaxFileBytes)
    return std::unexpected(
        file_param_invalid(id, fmt::format("{}: file too large ({} bytes)", path, size)));
  auto bytes = read_whole_file(path);
  if (!bytes)
    return std::unexpected(std::move(bytes.error()));
  return std::vector<std::uint8_t>((*bytes)->begin(), (*bytes)->end());
}

} // namespace engine
