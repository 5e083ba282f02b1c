#include "doc/blending.hpp"

#include "base/ascii.hpp"

#include <algorithm>

namespace doc {

void set_blend_if_channel(std::vector<BlendIfChannel> &ranges, std::size_t index,
                          const BlendIfChannel &entry) {
  if (ranges.size() < index + 1)
    ranges.resize(index + 1);
  ranges[index] = entry;
  while (!ranges.empty() && ranges.back() == BlendIfChannel{})
    ranges.pop_back();
}

bool blend_if_is_default(const BlendIf &blend_if) noexcept {
  return std::ranges::all_of(blend_if.ranges,
                             [](const BlendIfChannel &c) { return c == BlendIfChannel{}; });
}

std::optional<Knockout> parse_knockout(std::string_view text) noexcept {
  for (std::size_t i = 0; i < knockout_names.size(); ++i)
    if (base::ascii_iequals(text, knockout_names[i]))
      return static_cast<Knockout>(i);
  return std::nullopt;
}

} // namespace doc
