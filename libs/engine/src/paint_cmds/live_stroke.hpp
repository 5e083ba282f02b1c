#pragma once
// Live strokes: a brush, pencil or Color Replacement stroke painted into the document batch by
// batch of pointer samples while the user drags, before any history step exists. A live stroke
// paints only into its own copy of the document state (copied on its first write when shared),
// so dropping it leaves the engine's documents unchanged; the painting command commits it.
//
// Each batch is painted over the target as it was when the stroke began (`base`), under the
// selection of that moment and with the target layer's transparency lock of that moment. Under
// painting symmetry every mirrored copy has its own renderer; a copy is painted only once it has
// differed from the drawn stroke by more than 1e-6 px, so a stroke on the axis is never painted
// twice. Paint the stroke still holds back (its provisional tail) is removed by the next batch.
//
// All of it runs on the thread that drives the canvas; the brush engine spreads its tile work
// over the worker pool. The document's colour context is current on the thread while a batch is
// painted and restored afterwards.

#include "engine/edit_target.hpp"
#include "engine/engine.hpp"
#include "engine/engine_error.hpp"

#include "color/profile_context.hpp"
#include "doc/document.hpp"
#include "doc/json_value.hpp"
#include "geom/rect.hpp"
#include "paint/color_replacement.hpp"
#include "paint/stroke_into_layer.hpp"
#include "paint/stroke_renderer.hpp"
#include "paint/symmetry.hpp"
#include "raster/surface.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// What symmetric painting last painted: the brush engine's record of provisional tiles and the
// number of renderers painted then, plus one.
struct RestoreMap {
  paint::LiveSymmetry live;
  std::size_t generation = 0;
};

// The per-dab work of a Color Replacement stroke and the reference colour it has sampled.
struct ColorReplacementStep {
  paint::ColorReplacementOptions options;
  std::size_t samples_per_pixel = 0;
  paint::ColorReplacementState state;
};

struct LiveStroke {
  paint::StrokeRenderer renderer;
  std::shared_ptr<doc::Document> document; // the working copy
  std::optional<std::uint64_t> layer;
  std::string command;
  doc::JsonValue params; // the command's parameters; "target" names the edit target
  raster::Surface base;  // the target when the stroke began
  std::optional<raster::Surface> selection;
  bool preserve_transparency = false;
  std::optional<paint::SymmetrySetting> symmetry;
  std::vector<paint::StrokeRenderer> mirrors;
  std::vector<bool> distinct;
  std::optional<RestoreMap> restore;
  geom::IntRect dirty; // provisional paint of the previous batch
  std::vector<paint::StrokePoint> points;
  color::ProfileContextPtr color_context;
  std::optional<ColorReplacementStep> replacement;
  bool continuing = false; // a special stroke past its first batch
};

// A new live stroke's document copy, selection, base surface and transparency lock, from the
// active document with its edit target resolved for `layer` and the target `params` name; the
// command, renderers and points are the caller's.
[[nodiscard]] EngineResult<LiveStroke> open_live_stroke(const Engine &engine,
                                                        std::optional<std::uint64_t> layer,
                                                        const nlohmann::json &params);

// The layer a stroke paints: none for a channel or the quick mask, else "layer" (an id or a
// name) or the active layer; "no active layer" when there is none.
[[nodiscard]] EngineResult<std::optional<std::uint64_t>>
stroke_layer(const Engine &engine, const nlohmann::json &params, const EditTarget &target);

// Opens a live "paint.stroke" or "paint.pencil" stroke and paints its initial "points".
[[nodiscard]] EngineResult<LiveStroke> begin_live_stroke(Engine &engine, std::string_view command,
                                                         const nlohmann::json &params);

// Appends the points and paints them; gives the changed rectangle. A failure leaves the stroke
// at its previous points.
[[nodiscard]] EngineResult<geom::IntRect>
add_live_stroke_points(LiveStroke &stroke, std::span<const paint::StrokePoint> points);

// Paints one batch of new points into the resolved edit target; gives the changed rectangle.
[[nodiscard]] EngineResult<geom::IntRect>
paint_live_stroke_batch(LiveStroke &stroke, std::span<const paint::StrokePoint> points);

// One mirrored point list per symmetry copy.
std::vector<std::vector<paint::StrokePoint>>
mirror_stroke_points(const paint::SymmetrySetting &symmetry,
                     std::span<const paint::StrokePoint> points);

// The number of mirrored copies: three for "dual", one otherwise.
std::size_t symmetry_copy_count(const paint::SymmetrySetting &symmetry) noexcept;

} // namespace engine
