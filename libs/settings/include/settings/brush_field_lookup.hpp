#pragma once
// The key lookups of the brush records: a key's position among its record's fields (a second
// spelling gives its field's position), or the number of fields for a key the record does not
// have, which readers skip. Keys compare exactly, case included. They read the same tables as
// the brush reader.

#include <cstddef>
#include <string_view>

namespace settings {

std::size_t brush_fields_settings(std::string_view key) noexcept;       // BrushSettings, 35
std::size_t brush_fields_control(std::string_view key) noexcept;        // Dynamic, 5
std::size_t brush_fields_tip_shape(std::string_view key) noexcept;      // ShapeDynamics, 8
std::size_t brush_fields_scattering(std::string_view key) noexcept;     // Scattering, 5
std::size_t brush_fields_texture(std::string_view key) noexcept;        // Texture, 10
std::size_t brush_fields_dual_brush(std::string_view key) noexcept;     // DualBrush, 12
std::size_t brush_fields_color_dynamics(std::string_view key) noexcept; // ColorDynamics, 7
std::size_t brush_fields_transfer(std::string_view key) noexcept;       // Transfer, 5
std::size_t brush_fields_sections(std::string_view key) noexcept;       // SectionLocks, 12
std::size_t brush_fields_pen_overrides(std::string_view key) noexcept;  // Pose, 8
std::size_t brush_fields_smoothing(std::string_view key) noexcept;      // Smoothing, 6
std::size_t brush_fields_mixer(std::string_view key) noexcept;          // MixerSettings, 5

} // namespace settings
