#include "doc/color_lookup_check.hpp"

#include "doc/layer_tree.hpp"

#include <fmt/format.h>

#include <limits>
#include <optional>

namespace doc {
namespace {

// n^3 x 3, or none when n is below 2 or the count does not fit 64 bits.
std::optional<std::uint64_t> needed_values(std::uint32_t n) {
  if (n < 2)
    return std::nullopt;
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  const std::uint64_t square = std::uint64_t{n} * n; // fits: n < 2^32
  if (square > kMax / n || square * n > kMax / 3)
    return std::nullopt;
  return square * n * 3;
}

std::optional<std::string> lookup_warning(const Layer &layer, const ColorLookup &lookup) {
  const auto needed = needed_values(lookup.size);
  if (!needed || !lookup.lut)
    return fmt::format("layer \"{}\": its Color Lookup has no usable table for a {}³ lookup; the "
                       "layer renders without the lookup",
                       layer.name, lookup.size);
  if (lookup.lut->size() < *needed)
    return fmt::format("layer \"{}\": its Color Lookup table has {} values, but a {}³ lookup "
                       "needs {}; the layer renders without the lookup",
                       layer.name, lookup.lut->size(), lookup.size, *needed);
  return std::nullopt;
}

} // namespace

std::vector<std::string> check_color_lookup_layers(const Document &document) {
  std::vector<std::string> warnings;
  for (const FlatEntry &entry : flatten_layers(document)) {
    const auto *adjustment = std::get_if<AdjustmentContent>(&entry.layer->content);
    if (!adjustment)
      continue;
    if (const auto *lookup = std::get_if<ColorLookup>(&adjustment->adjustment))
      if (auto warning = lookup_warning(*entry.layer, *lookup))
        warnings.push_back(std::move(*warning));
  }
  return warnings;
}

} // namespace doc
