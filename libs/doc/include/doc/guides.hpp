#pragma once
// Guides and their per-guide colours. Colour entries are matched to guides by exact equality of
// the position; the helpers keep the colours in step when guides move or go.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace doc {

using Rgb8 = std::array<std::uint8_t, 3>;

struct GuideColor {
  bool vertical = false; // which list the guide belongs to
  double position = 0;
  Rgb8 rgb{};
  friend bool operator==(const GuideColor &, const GuideColor &) = default;
};

struct Guides {
  std::vector<double> horizontal; // y positions, in the order added
  std::vector<double> vertical;   // x positions
  std::vector<GuideColor> colors;
  friend bool operator==(const Guides &, const Guides &) = default;
};

// Drops every colour whose position is not in its orientation's list; the rest keep their order.
void prune_guide_colors(Guides &guides);

// The colour of the first entry with that orientation and exactly that position.
std::optional<Rgb8> guide_color_at(const Guides &guides, bool vertical, double position);

// Removes the entries at that orientation and position, then appends the colour when given.
void set_guide_color(Guides &guides, bool vertical, double position, std::optional<Rgb8> rgb);

} // namespace doc
