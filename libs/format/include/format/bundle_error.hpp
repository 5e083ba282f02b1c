#pragma once
// The error of saving or opening a native bundle, with the texts the user sees:
//   corrupt          "corrupt .velmar bundle: {detail}"
//   unsupported      "unsupported .velmar feature: {detail}"
//   newer version    "bundle written by a newer version (format {found}, this build reads up to
//   {supported})" limit            "limit exceeded: {detail}" non-finite       "`{path}` is NaN or
//   infinite, which a .velmar manifest cannot hold; reset that value and save again" I/O "I/O:
//   {detail}" manifest JSON    "manifest JSON: {detail}" (the JSON reader's text)

#include "format/number_check.hpp"
#include "format/read_error.hpp"

#include <cstdint>
#include <string>

namespace format {

struct [[nodiscard]] BundleError {
  enum class Kind { Corrupt, Unsupported, NewerVersion, Limit, NonFinite, Io, ManifestJson };
  Kind kind = Kind::Corrupt;
  std::string detail; // the path for NonFinite
  std::uint64_t found = 0;
  std::uint64_t supported = 0;

  std::string display() const;
  friend bool operator==(const BundleError &, const BundleError &) = default;
};

// The number check's failure on saving: nothing of the bundle is written.
BundleError save_check_error(const ValidationFailure &failure);
// The same failure after opening: the bundle is corrupt, the value out of range.
BundleError open_check_error(const ValidationFailure &failure);
// A record reader's error while opening.
BundleError manifest_json_error(const ReadError &error);

} // namespace format
