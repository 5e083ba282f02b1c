#pragma once
// The writers of the filter settings keys whose values are more than a number or a flag: the
// lighting filter's lights and texture channel, the Blur Gallery's pins and paths, the Filter
// Gallery's effect stack and the choices of seven other filters. Each adds its one key to the
// parameter object that filter_kind_to_json builds (which calls them itself): lists in the
// model's order, numbers widened from 32 bits (null when not finite), a choice as its text (a
// code past its list as the first text). None of them can fail.

#include "algo/filter_kind.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <vector>

namespace settings {

void write_lights_field(nlohmann::json &object, const std::vector<algo::kinds::Light> &lights);
void write_iris_pins_field(nlohmann::json &object, const std::vector<algo::kinds::IrisPin> &pins);
void write_field_pins_field(nlohmann::json &object, const std::vector<algo::kinds::FieldPin> &pins);
void write_spin_pins_field(nlohmann::json &object, const std::vector<algo::kinds::SpinPin> &pins);
void write_blur_paths_field(nlohmann::json &object,
                            const std::vector<algo::kinds::BlurPath> &paths);
void write_gallery_effects_field(nlohmann::json &object,
                                 const std::vector<algo::kinds::GalleryEffect> &effects);

// "texture": "none", "red", "green", "blue", "alpha", "luminance".
void write_lighting_texture_field(nlohmann::json &object, std::uint8_t texture);
// "mode": "rectangularToPolar", "polarToRectangular".
void write_polar_mode_field(nlohmann::json &object, std::uint8_t mode);
// "kind": "fineDots" ... "longStrokes".
void write_mezzotint_kind_field(nlohmann::json &object, std::uint8_t kind);
// "mode": "normal", "darkenOnly", "lightenOnly", "anisotropic".
void write_diffuse_mode_field(nlohmann::json &object, std::uint8_t mode);
// "fill": "background", "foreground", "inverse", "unaltered".
void write_tiles_fill_field(nlohmann::json &object, std::uint8_t fill);
// "lens": "zoom", "prime35", "prime105", "moviePrime".
void write_flare_lens_field(nlohmann::json &object, std::uint8_t lens);
// "depth": "none", "transparency", "layerMask", "channel".
void write_lens_blur_depth_field(nlohmann::json &object, std::uint8_t depth);
// "shape": "circle" ... "cross".
void write_shape_blur_shape_field(nlohmann::json &object, std::uint8_t shape);

} // namespace settings
