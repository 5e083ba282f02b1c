#pragma once
// The error of saving or opening a native bundle, seven kinds in this order: corrupt,
// unsupported, newer version, limit, non-finite, I/O and manifest JSON. `display()` gives the
// text the user sees: the kind's prefix ("corrupt .velmar bundle: ", "I/O: ", ...) before the
// detail, or for a non-finite value the sentence around its path.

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

// Appends the display text above to `sink` (a text sink never fails); `display()` writes into an
// empty text.
void format_error_display(const BundleError &error, std::string &sink);

// The number check's failure on saving: nothing of the bundle is written.
BundleError save_check_error(const ValidationFailure &failure);
// The same failure after opening: the bundle is corrupt, the value out of range.
BundleError open_check_error(const ValidationFailure &failure);
// A record reader's error while opening.
BundleError manifest_json_error(const ReadError &error);

} // namespace format
