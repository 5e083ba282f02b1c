#include "cms/icc_error.hpp"

#include <fmt/format.h>

namespace cms {

std::string IccError::display() const {
  switch (kind) {
  case Kind::Truncated:
    return "ICC profile is truncated";
  case Kind::NotIcc:
    return "not an ICC profile (missing 'acsp' signature)";
  case Kind::Invalid:
    return fmt::format("invalid ICC profile: {}", detail);
  case Kind::Unsupported:
    return fmt::format("unsupported ICC feature: {}", detail);
  }
  return {};
}

} // namespace cms
