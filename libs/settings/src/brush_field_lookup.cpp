/*
 * Finds a field's position, in declaration order, from its JSON key, in the brush record, one of
 * its sections or the `dynamic_type()` record. The section functions look their section up in the
 * brush record by key and then search that section's table. Nothing is cached, so positions follow
 * the tables when fields are reordered.
 */
#include "settings/brush_field_lookup.hpp"

#include "settings/brush_settings.hpp"

#include <algorithm>

namespace settings {
namespace {

// An unknown key gives the number of fields, one past the last position (3 for a record of three),
// so callers must check for it before indexing.
std::size_t position_of(const Type &record, std::string_view key) noexcept {
  const auto fields = record.fields;
  const auto found = std::ranges::find_if(fields, [key](const Field &field) {
    // Without the emptiness test an empty key would match the first field that has no alias.
    return field.key == key || (!field.alias.empty() && field.alias == key);
  });
  return static_cast<std::size_t>(found - fields.begin());
}

// A section record, as the brush record declares it under `section`.
std::size_t section_position(std::string_view section, std::string_view key) noexcept {
  const auto fields = brush_settings_type().fields;
  // `section` must be a key the brush record declares, since the found entry is dereferenced
  // directly.
  return position_of(*std::ranges::find(fields, section, &Field::key)->type, key);
}

} // namespace

std::size_t brush_fields_settings(std::string_view key) noexcept {
  return position_of(brush_settings_type(), key);
}
std::size_t brush_fields_control(std::string_view key) noexcept {
  return position_of(dynamic_type(), key);
}
std::size_t brush_fields_tip_shape(std::string_view key) noexcept {
  return section_position("shapeDynamics", key);
}
std::size_t brush_fields_scattering(std::string_view key) noexcept {
  return section_position("scattering", key);
}
std::size_t brush_fields_texture(std::string_view key) noexcept {
  return section_position("texture", key);
}
std::size_t brush_fields_dual_brush(std::string_view key) noexcept {
  return section_position("dualBrush", key);
}
std::size_t brush_fields_color_dynamics(std::string_view key) noexcept {
  return section_position("colorDynamics", key);
}
std::size_t brush_fields_transfer(std::string_view key) noexcept {
  return section_position("transfer", key);
}
std::size_t brush_fields_sections(std::string_view key) noexcept {
  return section_position("locks", key);
}
std::size_t brush_fields_pen_overrides(std::string_view key) noexcept {
  return section_position("pose", key);
}
std::size_t brush_fields_smoothing(std::string_view key) noexcept {
  return section_position("smoothing", key);
}
std::size_t brush_fields_mixer(std::string_view key) noexcept {
  return section_position("mixer", key);
}

} // namespace settings
