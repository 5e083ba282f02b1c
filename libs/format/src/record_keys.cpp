/*
 * Matches key and mode names against the same tables that the record codecs use, so that other
 * code cannot drift from the stored names. Record keys are looked up in their Spec, while stack
 * modes are searched in a plain name list.
 */
#include "format/record_keys.hpp"

#include "records/adjustment_specs.hpp"
#include "records/layer_name_specs.hpp"
#include "records/path_specs.hpp"
#include "records/text_style_specs.hpp"

namespace format {

using codec::field_position;
using codec::Spec;

std::size_t match_char_style_key(std::string_view key) noexcept {
  return field_position(Spec<doc::CharStyle>::value, key);
}

std::size_t match_warp_key(std::string_view key) noexcept {
  return field_position(Spec<geom::Warp>::value, key);
}

std::size_t match_color_lookup_key(std::string_view key) noexcept {
  return field_position(Spec<doc::ColorLookup>::value, key);
}

std::size_t match_hue_saturation_key(std::string_view key) noexcept {
  return field_position(Spec<doc::HueSaturation>::value, key);
}

std::size_t match_color_balance_key(std::string_view key) noexcept {
  return field_position(Spec<doc::ColorBalance>::value, key);
}

// Comparison is exact, including case. The result is an index into stack_mode_names, so reordering
// that list changes what callers get.
std::expected<std::size_t, ReadError> match_stack_mode_name(std::string_view name) {
  for (std::size_t i = 0; i < codec::stack_mode_names.size(); ++i)
    if (codec::stack_mode_names[i] == name)
      return i;
  return codec::unknown_variant(name, codec::stack_mode_names);
}

} // namespace format
