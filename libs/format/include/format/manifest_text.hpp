#pragma once
// The first steps of opening a manifest, before any record is read: the nesting limit, the
// parse into the value tree and the format-version check.
//
// The nesting of "[" and "{" outside JSON strings is counted first, and more than 367 levels
// is refused ("limit exceeded: manifest JSON nested deeper than 367 levels"), so that limit is
// the only one (the parser's own depth limit is not used). A parse error, or any character
// other than space, tab, line feed and carriage return after the value, is the manifest JSON
// error. The root must be an object with a non-negative integer `format_version` below 2^32
// that is neither 0 nor above the version this build reads (1).

#include "format/bundle_error.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string_view>

namespace format {

inline constexpr std::size_t kManifestMaxDepth = 367;
inline constexpr std::uint32_t kManifestFormatVersion = 1;

// The deepest nesting of arrays and objects in `text`, brackets inside strings not counted.
std::size_t manifest_nesting_depth(std::string_view text) noexcept;

[[nodiscard]] std::expected<nlohmann::json, BundleError> parse_manifest_text(std::string_view text);

// The root's `format_version`, checked as above.
[[nodiscard]] std::expected<std::uint32_t, BundleError>
manifest_format_version(const nlohmann::json &root);

} // namespace format
