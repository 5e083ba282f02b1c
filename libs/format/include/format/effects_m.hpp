#pragma once
// The manifest mirror of a layer style: the document's effects as they are, with the preserved
// PSD data named by its blob key rather than held as bytes.

#include "doc/effects.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace format {

struct EffectsM {
  bool enabled = true;
  std::vector<doc::Effect> items;
  std::optional<std::string> psd_raw; // blob key
  std::optional<std::pair<double, double>> reference;
  friend bool operator==(const EffectsM &, const EffectsM &) = default;
};

} // namespace format
