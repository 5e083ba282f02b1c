#include "doc/guides.hpp"

#include <algorithm>

namespace doc {
namespace {

const std::vector<double> &positions(const Guides &guides, bool vertical) {
  return vertical ? guides.vertical : guides.horizontal;
}

bool at(const GuideColor &entry, bool vertical, double position) {
  return entry.vertical == vertical && entry.position == position;
}

} // namespace

void prune_guide_colors(Guides &guides) {
  std::erase_if(guides.colors, [&](const GuideColor &entry) {
    return std::ranges::find(positions(guides, entry.vertical), entry.position) ==
           positions(guides, entry.vertical).end();
  });
}

std::optional<Rgb8> guide_color_at(const Guides &guides, bool vertical, double position) {
  const auto it = std::ranges::find_if(
      guides.colors, [&](const GuideColor &entry) { return at(entry, vertical, position); });
  if (it == guides.colors.end())
    return std::nullopt;
  return it->rgb;
}

void set_guide_color(Guides &guides, bool vertical, double position, std::optional<Rgb8> rgb) {
  std::erase_if(guides.colors,
                [&](const GuideColor &entry) { return at(entry, vertical, position); });
  if (rgb)
    guides.colors.push_back({vertical, position, *rgb});
}

} // namespace doc
