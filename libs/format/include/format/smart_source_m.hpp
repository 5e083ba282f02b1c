#pragma once
// The manifest mirror of a smart object's source: an embedded file by its name and the blob
// name under which the bundle keeps its bytes, or a linked file by its path.

#include <string>
#include <variant>

namespace format {

struct EmbeddedSourceM {
  std::string file_name;
  std::string blob;
  friend bool operator==(const EmbeddedSourceM &, const EmbeddedSourceM &) = default;
};

struct LinkedSourceM {
  std::string path;
  friend bool operator==(const LinkedSourceM &, const LinkedSourceM &) = default;
};

using SmartSourceM = std::variant<EmbeddedSourceM, LinkedSourceM>;

} // namespace format
