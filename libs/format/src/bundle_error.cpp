#include "format/bundle_error.hpp"

#include <fmt/format.h>

namespace format {

std::string BundleError::display() const {
  switch (kind) {
  case Kind::Corrupt:
    return fmt::format("corrupt .velmar bundle: {}", detail);
  case Kind::Unsupported:
    return fmt::format("unsupported .velmar feature: {}", detail);
  case Kind::NewerVersion:
    return fmt::format("bundle written by a newer version (format {}, this build reads up to {})",
                       found, supported);
  case Kind::Limit:
    return fmt::format("limit exceeded: {}", detail);
  case Kind::NonFinite:
    return fmt::format("`{}` is NaN or infinite, which a .velmar manifest cannot hold; reset that "
                       "value and save again",
                       detail);
  case Kind::Io:
    return fmt::format("I/O: {}", detail);
  case Kind::ManifestJson:
    return fmt::format("manifest JSON: {}", detail);
  }
  return detail;
}

BundleError save_check_error(const ValidationFailure &failure) {
  return {BundleError::Kind::NonFinite, failure.path, 0, 0};
}

BundleError open_check_error(const ValidationFailure &failure) {
  return {BundleError::Kind::Corrupt, fmt::format("`{}` is out of range", failure.path), 0, 0};
}

BundleError manifest_json_error(const ReadError &error) {
  return {BundleError::Kind::ManifestJson, error.text, 0, 0};
}

} // namespace format
