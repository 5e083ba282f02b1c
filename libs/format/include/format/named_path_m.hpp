#pragma once
// The manifest mirror of a saved path: the document's name and geometry, and the raw PSD data
// kept with it by its text.

#include "doc/path.hpp"

#include <optional>
#include <string>

namespace format {

struct NamedPathM {
  std::string name;
  doc::Path path;
  std::optional<std::string> psd_raw;
  friend bool operator==(const NamedPathM &, const NamedPathM &) = default;
};

} // namespace format
