/*
 * Turns manifest text into JSON under a nesting limit and reads the format version from the root
 * object. Failures come back as BundleError values, whose kind tells a depth limit, a syntax
 * error, a corrupt version field and a too new version apart. The depth counter is a separate scan
 * that builds no JSON and accepts malformed text.
 */
#include "format/manifest_text.hpp"

#include "codecs/bounded_json.hpp"

#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include <algorithm>

namespace format {

namespace {

BundleError corrupt(std::string detail) {
  return {BundleError::Kind::Corrupt, std::move(detail), 0, 0};
}

} // namespace

// Brackets inside strings do not count, so [{"a":"]"}] gives 2. A closing bracket at depth 0 is
// ignored, which keeps the unsigned counter from wrapping on unbalanced text.
std::size_t manifest_nesting_depth(std::string_view text) noexcept {
  std::size_t depth = 0;
  std::size_t deepest = 0;
  bool in_string = false;
  bool escaped = false;
  for (const char c : text) {
    if (in_string) {
      // The flag covers one character only: after two backslashes a quote ends the string again.
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        in_string = false;
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

std::expected<nlohmann::json, BundleError> parse_manifest_text(std::string_view text) {
  // The strict parse refuses anything but JSON white space after the value.
  auto parsed = codecs::parse_bounded_json(text, {.max_depth = kManifestMaxDepth});
  if (parsed)
    return std::move(*parsed);
  if (parsed.error().kind == codecs::JsonReadError::Kind::TooDeep)
    return std::unexpected(BundleError{
        BundleError::Kind::Limit,
        fmt::format("manifest JSON nested deeper than {} levels", kManifestMaxDepth), 0, 0});
  return std::unexpected(
      BundleError{BundleError::Kind::ManifestJson, std::move(parsed.error().what), 0, 0});
}

std::expected<std::uint32_t, BundleError> manifest_format_version(const nlohmann::json &root) {
  const auto it = root.is_object() ? root.find("format_version") : root.end();
  // A negative, fractional or quoted version counts as missing.
  if (!root.is_object() || it == root.end() || !it->is_number_unsigned())
    return std::unexpected(corrupt("manifest has no format_version"));
  const std::uint64_t version = it->get<std::uint64_t>();
  // Tested before the newer-version case, so 4294967296 is corrupt rather than newer.
  if (version > 0xFFFFFFFFull)
    return std::unexpected(corrupt("format_version out of range"));
  if (version == 0)
    return std::unexpected(corrupt("format_version 0 is invalid"));
  if (version > kManifestFormatVersion)
    return std::unexpected(
        BundleError{BundleError::Kind::NewerVersion, {}, version, kManifestFormatVersion});
  return static_cast<std::uint32_t>(version);
}

} // namespace format
