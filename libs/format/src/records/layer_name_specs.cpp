/*
 * Builds the blend mode name list, with mode i's name at index i.
 */
#include "records/layer_name_specs.hpp"

#include "color/blend_mode_names.hpp"

namespace format::codec {

std::span<const std::string_view> blend_mode_names() {
  // Filled on the first call, so initialisers in other files can use it, and static, so the
  // returned span stays valid.
  static const auto names = [] {
    std::array<std::string_view, color::kBlendModeCount> list{};
    for (int i = 0; i < color::kBlendModeCount; ++i)
      list[static_cast<std::size_t>(i)] = color::blend_mode_name(static_cast<color::BlendMode>(i));
    return list;
  }();
  return names;
}

} // namespace format::codec
