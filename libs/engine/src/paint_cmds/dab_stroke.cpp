/*
 * Runs a whole blur or sharpen stroke as one command on a copy of the active document. The request
 * is read into points, brush and tool, the points become dabs, and the dabs are applied one after
 * another to a float copy of the affected region. The untouched samples are kept beside that copy,
 * so opacity and selection are applied once at the end and not once per dab. Only then is the
 * changed document committed, and since every error returns before that, a failed call changes
 * nothing.
 */
#include "paint_cmds/dab_stroke.hpp"

#include "channel_cmds/edit_target_surface.hpp"
#include "paint_cmds/dab_stroke_blend.hpp"
#include "paint_cmds/dab_tool.hpp"
#include "paint_cmds/live_stroke.hpp"
#include "paint_cmds/stroke_params.hpp"

#include "engine/commit.hpp"
#include "engine/document_entry.hpp"
#include "engine/edit_target.hpp"

#include "color/profile_context.hpp"
#include "compose/render_driver.hpp"
#include "doc/document.hpp"
#include "paint/dab_stamp.hpp"
#include "paint/stroke_stepper.hpp"
#include "raster/region.hpp"
#include "raster/tile.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <vector>

namespace engine {
namespace {

using nlohmann::json;

// Reads a percentage into a fraction and leaves the field alone if the key is missing or not a
// number. The limits are in percent: a flow of 0 with a low limit of 1 becomes 0.01, and a spacing
// of 1000 becomes 10.
void percent_key(const json &params, const char *key, float low, float high, float &field) {
  if (const auto it = params.find(key); it != params.end() && it->is_number())
    field = std::clamp(it->get<float>(), low, high) / 100;
}

// The engine's brush with the stroke's own keys; the size goes through the brush reader so a
// dual brush keeps its proportion and an oversized brush is refused there.
EngineResult<paint::BrushSettings> dab_stroke_brush(const Engine &engine, const json &params,
                                                    std::string_view command) {
  // Only the points and the size are passed on, so other keys of the request cannot reach the
  // shared brush reader. Hardness, flow and spacing are laid over its result afterwards.
  json shared = {{"points", params["points"]}};
  if (const auto size = params.find("size"); size != params.end() && size->is_number())
    shared["size"] = std::max(size->get<double>(), 1.0);
  auto brush = stroke_brush_from_params(engine, shared, command);
  if (!brush)
    return brush;
  percent_key(params, "hardness", 0, 100, brush->hardness);
  percent_key(params, "flow", 1, 100, brush->flow);
  percent_key(params, "spacing", 1, 1000, brush->spacing);
  return brush;
}

float stroke_opacity(const json &params) {
  float opacity = 1;
  percent_key(params, "opacity", 1, 100, opacity);
  return opacity;
}

geom::IntRect grown(const geom::IntRect &r, std::int32_t by) {
  return {r.x0 - by, r.y0 - by, r.x1 + by, r.y1 + by};
}

// Copies `block` (inside `region`) out of the region's samples, or back into them.
void copy_block(std::vector<float> &region_samples, const geom::IntRect &region,
                std::vector<float> &block_samples, const geom::IntRect &block, std::size_t n,
                bool out) {
  // Samples are interleaved, n per pixel, in rows without padding. With n = 4, a region 10 wide
  // starting at (10, 5) and a block starting at (12, 6), the first block sample sits at (1 * 10 +
  // 2) * 4 = 48 in the region.
  const std::size_t row = std::size_t(block.width()) * n;
  block_samples.resize(row * std::size_t(block.height()));
  for (std::int32_t y = block.y0; y < block.y1; ++y) {
    float *in_region =
        region_samples.data() + (std::size_t(y - region.y0) * std::size_t(region.width()) +
                                 std::size_t(block.x0 - region.x0)) *
                                    n;
    float *in_block = block_samples.data() + std::size_t(y - block.y0) * row;
    if (out)
      std::copy_n(in_region, row, in_block);
    else
      std::copy_n(in_block, row, in_region);
  }
}

// Every dab in stroke order, each on the block it touches plus the filter's margin.
void process_dabs(std::vector<float> &working, const geom::IntRect &region, std::size_t n,
                  std::span<const paint::Dab> dabs, const paint::DabParams &params,
                  const DabProcessor &processor, std::int32_t margin) {
  // Both buffers live outside the loop so that their memory is reused from dab to dab.
  std::vector<float> mask, block_samples;
  for (const paint::Dab &dab : dabs) {
    const geom::IntRect bounds = paint::dab_bounds(params, dab);
    const geom::IntRect block = raster::intersect(grown(bounds, margin), region);
    // The test uses the dab's own bounds: a dab whose margin alone reaches the region would change
    // nothing there.
    if (bounds.empty() || raster::intersect(bounds, region).empty())
      continue;
    // The mask covers the full bounds, even where they stick out of the region, while the block is
    // clipped. The processor is therefore given both rectangles to line them up.
    paint::stamp_dab(params, dab, bounds, mask);
    copy_block(working, region, block_samples, block, n, true);
    processor({block_samples, block, n}, {bounds, mask});
    // Writing back before the next dab is what lets overlapping dabs build on each other, so this
    // loop cannot be reordered or run in parallel.
    copy_block(working, region, block_samples, block, n, false);
  }
}

// Joins the dabs' bounds, each clipped to the canvas first; without dabs the rectangle stays as it
// was constructed.
geom::IntRect damage_of(std::span<const paint::Dab> dabs, const paint::DabParams &params,
                        const geom::IntRect &canvas) {
  geom::IntRect damage;
  for (const paint::Dab &dab : dabs)
    damage =
        geom::int_rect_union(damage, raster::intersect(paint::dab_bounds(params, dab), canvas));
  return damage;
}

json damage_json(const geom::IntRect &d) {
  // Negative extents are raised to 0, so the caller never receives a negative width or height.
  return {
      {"damage",
       {d.x0, d.y0, std::max<std::int64_t>(0, d.width()), std::max<std::int64_t>(0, d.height())}}};
}

} // namespace

EngineResult<json> apply_dab_stroke(Engine &engine, const json &params, std::string_view command) {
  auto points = parse_paint_points(params, command);
  if (!points)
    return std::unexpected(points.error());
  auto brush = dab_stroke_brush(engine, params, command);
  if (!brush)
    return std::unexpected(brush.error());
  // The tool is read after the brush because its filter depends on the final brush size, after
  // clamping and defaults.
  auto tool = parse_dab_tool(command, params, brush->size);
  if (!tool)
    return std::unexpected(tool.error());
  const DocumentEntry *entry = active_entry(engine);
  if (!entry || !entry->state)
    return std::unexpected(EngineError::no_document());
  auto layer = stroke_layer(engine, params, parse_edit_target(params));
  if (!layer)
    return std::unexpected(layer.error());
  // All work happens on this copy; the entry's own state stays as it is until the commit.
  doc::Document next = *entry->state;
  const color::ThreadCmykScope colour(compose::document_color_context(next));
  auto target = resolve_edit_target(next, *layer, params);
  if (!target)
    return std::unexpected(target.error());
  raster::Surface &surface = *target->surface;

  const std::vector<paint::Dab> dabs = paint::stroke_dabs(*points, *brush);
  const paint::DabParams dab_params = paint::dab_params_from_settings(*brush);
  const geom::IntRect canvas = doc::canvas_rect(next);
  const geom::IntRect damage = damage_of(dabs, dab_params, canvas);
  if (!damage.empty()) {
    const std::int32_t margin = dab_filter_margin(*tool);
    // The region is wider than the damage so that the filter finds real neighbours at the edge.
    // With a margin of 4, damage from x = 100 to 140 needs samples from 96 to 144, unless the
    // canvas ends sooner. Only the damage is written back.
    const geom::IntRect region = raster::intersect(grown(damage, margin), canvas);
    const std::size_t n = surface.format.samples_per_pixel();
    const std::vector<float> before = raster::read_rect_f32(surface, region);
    std::vector<float> working = before;
    process_dabs(working, region, n, dabs, dab_params,
                 make_dab_processor(*tool, surface.format, brush->spacing), margin);
    const raster::Surface *selection = next.selection ? &next.selection->surface : nullptr;
    blend_dab_stroke(surface, {region, before, working},
                     {damage, stroke_opacity(params), selection, target->preserve_transparency});
  }
  // The commit stands outside the damage test, so a stroke that misses the canvas is still
  // committed, with unchanged pixels.
  commit_document_state(engine, std::move(next), std::string(tool->step_name));
  return damage_json(damage);
}

EngineResult<json> blur_stroke(Engine &engine, const json &params) {
  return apply_dab_stroke(engine, params, "paint.blur");
}

EngineResult<json> sharpen_stroke(Engine &engine, const json &params) {
  return apply_dab_stroke(engine, params, "paint.sharpen");
}

} // namespace engine
