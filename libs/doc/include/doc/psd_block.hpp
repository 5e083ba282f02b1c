#pragma once
// A PSD layer block the model does not interpret, written back unchanged on PSD export.

#include "doc/shared_bytes.hpp"

#include <string>

namespace doc {

struct PsdBlock {
  std::string key; // the four-character PSD key
  SharedBytes data;
  friend bool operator==(const PsdBlock &, const PsdBlock &) = default;
};

} // namespace doc
