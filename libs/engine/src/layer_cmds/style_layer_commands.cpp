/*
 * Turns the enabled effects of one layer into separate pixel layers and strips the effects from
 * the layer itself. create_layers_from_style works on a copy of the active document: it collects
 * the effects, lets effect_layer render each of them in a scratch document, sorts the results with
 * goes_below, then inserts them around the source and commits once. All rendering is finished
 * before the first insertion, because the source pointer leads into the tree that insertion
 * changes.
 */
#include "layer_cmds/style_layer_commands.hpp"

#include "layer_cmds/structure_support.hpp"

#include "engine/commit.hpp"
#include "engine/document_entry.hpp"
#include "engine/engine.hpp"

#include "compose/merged.hpp"
#include "doc/document.hpp"
#include "doc/layer_tree.hpp"
#include "raster/surface_bounds.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <string_view>

namespace engine::layer_cmds {
namespace {

using nlohmann::json;

// Pixels added on every side of the rendered area, so that effects reaching past the layer's edge
// are kept up to this distance.
constexpr std::int32_t render_margin = 256;

// Indexed by the variant index of doc::Effect, so the names must follow the order of its
// alternatives and cover each of them.
constexpr std::array<std::string_view, 10> effect_names{
    "Drop Shadow",   "Inner Shadow",     "Outer Glow",      "Inner Glow", "Stroke",
    "Color Overlay", "Gradient Overlay", "Pattern Overlay", "Satin",      "Bevel & Emboss"};

// The opacity and blend part of an effect; bevel and emboss has none of its own.
doc::FxCommon *common_of(doc::Effect &effect) {
  // Effects keep the common part either directly or inside a nested `fx`. The test is made per
  // type at compile time, so a new effect type with neither gets null and is treated as opaque and
  // Normal.
  return std::visit(
      [](auto &fx) -> doc::FxCommon * {
        if constexpr (requires { fx.common; })
          return &fx.common;
        else if constexpr (requires { fx.fx.common; })
          return &fx.fx.common;
        else
          return nullptr;
      },
      effect);
}

// Decides both the side of the source on which the new layer lands and whether it is clipped: what
// is drawn outside the shape must lie below, as clipping would cut it off.
bool goes_below(const doc::Effect &effect) {
  if (std::holds_alternative<doc::DropShadow>(effect) ||
      std::holds_alternative<doc::OuterGlow>(effect))
    return true;
  if (const auto *stroke = std::get_if<doc::Stroke>(&effect))
    return stroke->fx.position == doc::StrokePosition::Outside;
  if (const auto *bevel = std::get_if<doc::BevelEmboss>(&effect))
    return bevel->fx.style == doc::BevelStyle::OuterBevel ||
           bevel->fx.style == doc::BevelStyle::Emboss ||
           bevel->fx.style == doc::BevelStyle::PillowEmboss;
  return false;
}

geom::IntRect render_area(const doc::Document &document, const doc::Layer &layer) {
  geom::IntRect area = doc::canvas_rect(document);
  if (const auto *raster = std::get_if<doc::RasterContent>(&layer.content))
    area = geom::int_rect_union(area, raster::content_bounds(raster->surface));
  const auto grow = [](std::int32_t v, std::int32_t by) {
    // Added in 64 bits and then saturated, so bounds near the int32 limits do not wrap. A canvas
    // 800 wide normally gives x from -256 to 1056.
    return raster::saturate_i32(std::int64_t{v} + by);
  };
  return {grow(area.x0, -render_margin), grow(area.y0, -render_margin),
          grow(area.x1, render_margin), grow(area.y1, render_margin)};
}

// The effect alone on a copy of the source, rendered over the area into a created layer.
doc::Layer effect_layer(const doc::Document &document, const doc::Layer &source, doc::Effect effect,
                        const geom::IntRect &area) {
  doc::Layer alone = source;
  alone.visible = true;
  alone.opacity = 1;
  // Zero fill hides the layer's own pixels while its effects still draw, which leaves the effect
  // alone in the render.
  alone.fill_opacity = 0;
  alone.blend = doc::BlendMode::Normal;
  alone.clipped = false;
  alone.mask.reset();
  float opacity = 1;
  doc::BlendMode blend = doc::BlendMode::Normal;
  // Opacity and blend move from the effect to the created layer so that they apply once. An effect
  // at 0.5 is rendered at 1 and its layer gets 0.5; baking it in as well would give 0.25.
  if (doc::FxCommon *common = common_of(effect)) {
    opacity = common->opacity;
    blend = common->blend;
    common->opacity = 1;
    common->blend = doc::BlendMode::Normal;
  }
  const std::size_t kind = effect.index();
  alone.effects.items = {std::move(effect)};
  doc::Document scratch = doc::new_document({}, document.size.width, document.size.height,
                                            document.mode, document.depth);
  // The effect may depend on the document's light and patterns, which a new document would not
  // have.
  scratch.global_light = document.global_light;
  scratch.patterns = document.patterns;
  scratch.layers = {std::move(alone)};
  raster::Surface pixels = compose::flatten_to_surface(scratch, area, layer_pixel_format(document));
  raster::prune_default_tiles(pixels);
  doc::Layer layer =
      new_pixel_layer(fmt::format("{}'s {}", source.name, effect_names[kind]), std::move(pixels));
  layer.opacity = opacity;
  layer.blend = blend;
  return layer;
}

} // namespace

EngineResult<json> create_layers_from_style(Engine &engine, const json &params) {
  const auto target = layer_or_active(engine, params);
  if (!target)
    return std::unexpected(target.error());
  const DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  doc::Document next = *entry->state;
  const doc::Layer *source = doc::find_layer_by_id(next.layers, *target);
  if (!source)
    return std::unexpected(EngineError::no_such_layer(*target));
  std::vector<doc::Effect> enabled;
  for (const doc::Effect &effect : source->effects.items)
    if (doc::effect_enabled(effect))
      enabled.push_back(effect);
  // Effects that are switched on do not count while the style as a whole is switched off.
  if (enabled.empty() || !source->effects.enabled)
    return std::unexpected(EngineError::message("the layer has no layer effects"));
  const geom::IntRect area = render_area(next, *source);
  std::vector<doc::Layer> above, below;
  for (doc::Effect &effect : enabled) {
    const bool under = goes_below(effect);
    doc::Layer made = effect_layer(next, *source, std::move(effect), area);
    made.clipped = !under;
    (under ? below : above).push_back(std::move(made));
  }
  const std::size_t count = above.size() + below.size();
  // Clears the disabled effects too, although no layer was made for them.
  doc::layer_by_index_path(next, *target)->effects.items.clear();
  std::uint64_t anchor = *target;
  // Each layer goes above the one before it, so the effects A, B, C end up in that order going
  // upwards from the source.
  for (doc::Layer &layer : above)
    anchor = doc::insert_layer(next, anchor, std::move(layer));
  // The anchor stays the source here, so each later layer comes between the source and the earlier
  // ones.
  for (doc::Layer &layer : below)
    (void)doc::insert_layer_below(next, *target, std::move(layer));
  commit_document_state(engine, std::move(next), "Create Layers");
  return json{{"layers", count}};
}

} // namespace engine::layer_cmds
