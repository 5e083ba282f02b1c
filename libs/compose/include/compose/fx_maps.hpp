#pragma once
// The first stage of drawing a layer style: the colour-free geometry of every enabled effect,
// built from the layer's coverage over an effect region. A grey map per shadow, glow and satin,
// a highlight and a shadow map per bevel, and the distance fields and gradient frames that
// strokes need. The maps hold no colour, blend mode or opacity, so the compositor can keep them
// while those change; the second stage (compose/render_effects.hpp) paints them.
//
// Built once, then read-only: the compositor shares an FxMaps by reference count between its
// effect cache and the painting stage. Nothing here fails.

#include "compose/fx_env.hpp"
#include "compose/map.hpp"
#include "compose/render_context.hpp"
#include "doc/effects.hpp"
#include "doc/layer.hpp"
#include "geom/rect.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace compose {

// The rectangle a gradient stroke of one reach spans.
struct StrokeFrame {
  float reach = 0;
  geom::IntRect frame;
};

struct FxMaps {
  Map shape;                           // the coverage the maps were built from
  std::vector<std::vector<Map>> maps;  // per enabled effect, in list order
  std::vector<std::uint8_t> placement; // per enabled effect; a bevel's region byte
  std::vector<StrokeFrame> stroke_frames;
  std::optional<std::vector<float>> inner_distance;            // chamfer
  std::optional<std::vector<float>> outer_distance;            // chamfer, reaches below 20
  std::optional<std::vector<float>> outer_distance_far;        // exact, reaches of 20 or more
  std::optional<std::vector<float>> outer_distance_vector;     // chamfer, normalised shape
  std::optional<std::vector<float>> outer_distance_vector_far; // exact, normalised shape
  geom::IntRect region;
  bool outline = false; // a filled shape whose coverage is its path's outline

  // `map` (one value per region pixel) cut to `rect`, `outside` where rect leaves the region.
  [[nodiscard]] static std::vector<float> crop(const FxMaps &maps, std::span<const float> map,
                                               const geom::IntRect &rect, float outside);
};

// Strokes that reach this far outward or farther take the exact (far) outer fields.
inline constexpr float kFarStrokeReach = 20.0f;

// How far a stroke extends outward: its size outside, half its size centred, 0 inside.
[[nodiscard]] float stroke_reach(const doc::StrokeFx &stroke) noexcept;

// The frame a gradient stroke is laid out on: the bounding box of the shape's covered pixels
// (offset by the region's origin) grown by the stroke's reach less one, at most 511; the region
// when nothing is covered.
[[nodiscard]] geom::IntRect stroke_frame(const Map &shape, const geom::IntRect &region,
                                         float reach);

namespace effects {

// `coverage` holds width x height values of `region`, row by row, and becomes the maps' shape.
[[nodiscard]] FxMaps build_maps(const doc::Layer &layer, std::vector<float> coverage,
                                const geom::IntRect &region, float light_angle,
                                float light_altitude, const FxEnv &env, RenderContext &context);

// The same with a render context of its own (the environment's patterns, a 64 MiB tile budget,
// RGB), dropped with its tiles before returning.
[[nodiscard]] FxMaps build_maps_for_preview(const doc::Layer &layer, std::vector<float> coverage,
                                            const geom::IntRect &region, GlobalLight light,
                                            const FxEnv &env);

} // namespace effects

// How far the style can reach beyond the layer's pixels: 2 without enabled effects, at most 514.
[[nodiscard]] std::int32_t effects_margin(const doc::Layer &layer);
[[nodiscard]] std::int32_t effects_margin(const doc::Effects &effects);

// Whether the layer is a filled shape whose coverage is its path's outline.
[[nodiscard]] bool layer_outline(const doc::Layer &layer);

} // namespace compose
