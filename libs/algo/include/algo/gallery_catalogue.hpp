#pragma once
// The Filter Gallery's 47 effects: key, display name and parameter spec text, the one source of
// each effect's parameters (ranges, defaults, choice lists, booleans), read at run time. What the
// filter engine needs of it: names, parameter values with their defaults, and Paint Daubs' brush
// radius for its halo.

#include "algo/filter_kind.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace algo {

inline constexpr std::size_t kGalleryEffectCount = 47;

struct GalleryNumber {
  float min = 0, max = 1, fallback = 0;
};
struct GalleryChoice {
  std::vector<std::string> options;
};
struct GalleryBoolean {};

struct GalleryParamSpec {
  std::string name;
  std::variant<GalleryNumber, GalleryChoice, GalleryBoolean> kind;
};

// "Colored Pencil" .. "Texturizer"; empty beyond index 46.
std::string_view gallery_effect_name(std::size_t index) noexcept;
std::string_view gallery_effect_key(std::size_t index) noexcept;

// The parameters the effect's spec text declares, in its order.
std::vector<GalleryParamSpec> gallery_param_specs(std::size_t index);

// The stored value, else the declared default (0 for choices, booleans and undeclared names).
float gallery_param_get(const kinds::GalleryEffect &effect, std::string_view name);

// The chosen option's text; empty when the name declares no choice.
std::string gallery_param_choice(const kinds::GalleryEffect &effect, std::string_view name);

// "brushSize" x 0.5, x 1.5 for the wide brush types, at least 1, truncated.
std::uint64_t paint_daubs_brush_radius(const kinds::GalleryEffect &effect);

} // namespace algo
