/*
 * Gives a float the JSON number of its shortest text, so 0.1f becomes 0.1 and not
 * 0.10000000149011612.
 */
#include "codec/codec.hpp"

#include <array>

namespace format::codec {

ordered_json f32_number(float value) {
  if (!std::isfinite(value))
    return nullptr;
  std::array<char, 32> text{};
  const auto written = std::to_chars(text.data(), text.data() + text.size(), value);
  double wide = 0;
  std::from_chars(text.data(), written.ptr, wide);
  return wide;
}

} // namespace format::codec
