/*
 * Builds BundleError values from failed checks and JSON reads, and turns such values into their
 * message text. A ValidationFailure becomes NonFinite when saving but Corrupt when opening, so the
 * two cases get different messages.
 */
#include "format/bundle_error.hpp"

#include <fmt/format.h>

#include <iterator>

namespace format {

// Appends to the sink and keeps what it already holds.
void format_error_display(const BundleError &error, std::string &sink) {
  auto out = std::back_inserter(sink);
  const std::string &detail = error.detail;
  switch (error.kind) {
  case BundleError::Kind::Corrupt:
    fmt::format_to(out, "corrupt .velmar bundle: {}", detail);
    return;
  case BundleError::Kind::Unsupported:
    fmt::format_to(out, "unsupported .velmar feature: {}", detail);
    return;
  // This kind prints the two version numbers and leaves detail out.
  case BundleError::Kind::NewerVersion:
    fmt::format_to(out, "bundle written by a newer version (format {}, this build reads up to {})",
                   error.found, error.supported);
    return;
  case BundleError::Kind::Limit:
    fmt::format_to(out, "limit exceeded: {}", detail);
    return;
  case BundleError::Kind::NonFinite:
    // clang-format off
    fmt::format_to(out, "`{}` is NaN or infinite, which a .velmar manifest cannot hold; reset that value and save again", detail);
    // clang-format on
    return;
  case BundleError::Kind::Io:
    fmt::format_to(out, "I/O: {}", detail);
    return;
  case BundleError::Kind::ManifestJson:
    fmt::format_to(out, "manifest JSON: {}", detail);
    return;
  }
  // Each case returns, so this runs only for a kind with none of the listed values.
  sink += detail;
}

std::string BundleError::display() const {
  std::string text;
  format_error_display(*this, text);
  return text;
}

BundleError save_check_error(const ValidationFailure &failure) {
  // The bare path goes in, since the NonFinite text puts the backticks around it.
  return {BundleError::Kind::NonFinite, failure.path, 0, 0};
}

BundleError open_check_error(const ValidationFailure &failure) {
  // The backticks are added here, as the Corrupt text prints detail unchanged.
  return {BundleError::Kind::Corrupt, fmt::format("`{}` is out of range", failure.path), 0, 0};
}

BundleError manifest_json_error(const ReadError &error) {
  return {BundleError::Kind::ManifestJson, error.text, 0, 0};
}

} // namespace format
