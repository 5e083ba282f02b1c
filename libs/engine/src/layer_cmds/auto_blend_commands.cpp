/*
 * Gives each selected pixel layer a mask for its share of one joint picture and can add new layers
 * holding the merged pixels and a depth map. auto_blend_layers checks the selection and
 * parameters, reads every surface over one shared region into float planes, and picks the masks by
 * seams or by focus. Merged pixels and depth are computed next, in that order, and travel in a
 * BlendOutcome to commit_auto_blend, which edits a copy of the document and commits it once. Index
 * i means the same layer in ids, surfaces, samples, luma, alpha and masks, so their order must
 * stay aligned.
 */
#include "layer_cmds/auto_blend_commands.hpp"

#include "layer_cmds/auto_align_registration.hpp"

#include "engine/commit.hpp"
#include "engine/document_entry.hpp"
#include "engine/engine.hpp"

#include "algo/depth_from_focus.hpp"
#include "algo/focus_stack.hpp"
#include "algo/pyramid_blend.hpp"
#include "algo/surface_copies.hpp"
#include "color/mode_conversion.hpp"
#include "doc/document.hpp"
#include "doc/layer.hpp"
#include "doc/layer_tree.hpp"
#include "raster/region.hpp"
#include "raster/surface_bounds.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace engine::layer_cmds {
namespace {

using algo::FloatPlane;
using nlohmann::json;

constexpr const char *command_id = "edit.autoBlendLayers";

EngineError blend_error(std::string message) {
  return invalid_params_error(command_id, std::move(message));
}

// These defaults apply to each parameter the caller leaves out. The halo value reaches the
// seamless stack blend and has no effect on a panorama.
struct BlendParams {
  std::string method = "panorama";
  bool seamless = true;
  float halo = 2;
  bool depth = false;
};

// A raw value that is not an object counts as an empty one, so the defaults apply. `method`,
// `seamlessTones` and `depthMap` are skipped when they have the wrong JSON type, whereas
// `haloControl` is refused unless it is null or a number in range.
EngineResult<BlendParams> read_params(const json &raw) {
  const json params = raw.is_object() ? raw : json::object();
  BlendParams out;
  if (const auto it = params.find("method"); it != params.end() && it->is_string()) {
    out.method = it->get<std::string>();
    if (out.method != "panorama" && out.method != "stack")
      return std::unexpected(blend_error("`method` must be panorama|stack"));
  }
  if (const auto it = params.find("seamlessTones"); it != params.end() && it->is_boolean())
    out.seamless = it->get<bool>();
  if (const auto it = params.find("haloControl"); it != params.end() && !it->is_null()) {
    if (!it->is_number() || it->get<double>() < 0 || it->get<double>() > 8)
      return std::unexpected(
          blend_error(fmt::format("`haloControl` must be a number from 0 to {}", 8)));
    out.halo = it->get<float>();
  }
  if (const auto it = params.find("depthMap"); it != params.end() && it->is_boolean())
    out.depth = it->get<bool>();
  // Tested after both values are read, because `method` defaults to panorama: a call with
  // `depthMap` true and no `method` is refused.
  if (out.depth && out.method != "stack")
    return std::unexpected(blend_error("`depthMap` needs `method`: stack"));
  return out;
}

// One layer over the blend region: samples stays in the surface's own pixel format, several values
// per pixel, while luma and alpha hold one value per pixel.
struct BlendPlanes {
  std::vector<float> samples;
  FloatPlane luma;
  FloatPlane alpha;
};

// Rec. 709 weights; they add up to 1, so white (1, 1, 1) gives a luma of 1.
float rgba_luma(const float *rgba) {
  return 0.2126f * rgba[0] + 0.7152f * rgba[1] + 0.0722f * rgba[2];
}

// Reads the region twice: in the surface's format, so that blended samples can be written back as
// they are, and as RGBA, which yields luma and alpha whatever the colour mode.
BlendPlanes read_planes(const raster::Surface &surface, const geom::IntRect &region) {
  BlendPlanes planes{raster::read_rect_f32(surface, region), {}, {}};
  const std::vector<float> rgba = algo::surface_rgba_region(surface, region);
  const std::size_t count = rgba.size() / 4;
  planes.luma.resize(count);
  planes.alpha.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    planes.luma[i] = rgba_luma(&rgba[4 * i]);
    planes.alpha[i] = rgba[4 * i + 3];
  }
  return planes;
}

// Paint outside the canvas is cut off, so the result can be empty even when the layers are not;
// the caller has to test for that before sizing planes.
geom::IntRect blend_region(const std::vector<const raster::Surface *> &surfaces,
                           const doc::Document &document) {
  geom::IntRect region{0, 0, 0, 0};
  for (const raster::Surface *surface : surfaces)
    region = geom::int_rect_union(region, raster::content_bounds(*surface));
  return raster::intersect(region, doc::canvas_rect(document));
}

// The reference (index 0) first, then by the distance of the painted centres from its centre.
std::vector<std::size_t> blend_order(const std::vector<const raster::Surface *> &surfaces) {
  std::vector<std::pair<double, double>> centres;
  for (const raster::Surface *surface : surfaces) {
    const geom::IntRect b = raster::content_bounds(*surface);
    // Widened to double before adding so that large coordinates cannot overflow an int.
    centres.emplace_back((double(b.x0) + b.x1) / 2, (double(b.y0) + b.y1) / 2);
  }
  std::vector<std::size_t> order(surfaces.size());
  std::iota(order.begin(), order.end(), 0);
  const auto distance = [&](std::size_t i) {
    return std::hypot(centres[i].first - centres[0].first, centres[i].second - centres[0].second);
  };
  // Index 0 stays out of the sort because it is the reference; this needs at least one surface.
  // With centres at x = 100, 400 and 150 on one row the distances are 0, 300 and 50, giving the
  // order 0, 2, 1. Equal distances keep document order because the sort is stable.
  std::stable_sort(order.begin() + 1, order.end(),
                   [&](std::size_t a, std::size_t b) { return distance(a) < distance(b); });
  return order;
}

// What depth from focus is steered by: the blended picture's luminance, or without one the
// luminance of the layer each mask chose.
FloatPlane depth_guide(const std::optional<std::vector<float>> &blended,
                       const std::vector<FloatPlane> &luma, const std::vector<FloatPlane> &masks,
                       const geom::IntRect &region, const color::PixelFormat &format) {
  FloatPlane guide(luma.front().size(), 0.0f);
  if (blended) {
    // The blended samples are in the document's pixel format, so they pass through a temporary
    // surface to come back as RGBA for the luma.
    raster::Surface surface = raster::new_surface(format);
    raster::write_rect_f32(surface, region, *blended);
    const std::vector<float> rgba = algo::surface_rgba_region(surface, region);
    for (std::size_t i = 0; i < guide.size(); ++i)
      guide[i] = rgba_luma(&rgba[4 * i]);
    return guide;
  }
  // Each mask weights its own layer's luma: where the masks are 1 and 0 and the lumas 0.8 and 0.3,
  // the guide is 0.8.
  for (std::size_t k = 0; k < luma.size() && k < masks.size(); ++k)
    for (std::size_t i = 0; i < guide.size(); ++i)
      guide[i] += luma[k][i] * masks[k][i];
  return guide;
}

// The depth from focus as grey levels: black at the bottom participating layer, white at the top.
std::vector<float> stack_depth_map(const std::vector<FloatPlane> &luma, const FloatPlane &guide,
                                   const geom::IntRect &region, const color::PixelFormat &format) {
  const auto width = std::uint64_t(region.width()), height = std::uint64_t(region.height());
  constexpr algo::DepthFromFocusParams params{1, 1, 3, 3, 0.0001f, 3.0f, 0.04f, 1.0f, 1.0f};
  const FloatPlane depth = algo::depth_from_focus(luma, guide, width, height, params).depth;
  // Depth is measured in layer indices, so the top layer's index is the divisor: with three layers
  // the span is 2 and depth 1 becomes grey 0.5. A single layer uses 1 to avoid dividing by zero.
  const float span = luma.size() > 1 ? float(luma.size() - 1) : 1.0f;
  const std::size_t stride = format.samples_per_pixel();
  std::vector<float> out(depth.size() * stride);
  for (std::size_t i = 0; i < depth.size(); ++i) {
    const float v = std::clamp(depth[i] / span, 0.0f, 1.0f);
    // The grey goes through the format's own conversion, which fills all samples of the pixel,
    // with alpha 1 throughout the region.
    color::rgb_to_pixel_values_into(format, {v, v, v, 1.0f}, &out[i * stride]);
  }
  return out;
}

doc::Layer samples_layer(const doc::Document &document, std::string_view base,
                         const color::PixelFormat &format, const geom::IntRect &region,
                         const std::vector<float> &samples) {
  raster::Surface surface = raster::new_surface(format);
  raster::write_rect_f32(surface, region, samples);
  // Drops tiles that hold nothing but the default value, so the layer does not store the empty
  // parts of the region.
  raster::prune_default_tiles(surface);
  return doc::new_layer(doc::unique_layer_name(document, base),
                        doc::RasterContent{std::move(surface)});
}

struct BlendOutcome {
  std::vector<FloatPlane> masks;
  std::optional<std::vector<float>> blended;
  std::optional<std::vector<float>> depth;
};

// Applies the outcome as one document change and returns the ids of the added layers, with null
// for a layer that was not made.
EngineResult<json> commit_auto_blend(Engine &engine, const std::vector<std::uint64_t> &ids,
                                     const geom::IntRect &region, const color::PixelFormat &format,
                                     const BlendOutcome &outcome) {
  const DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  // All edits go to this copy, so the early return for a missing layer leaves the open document as
  // it was.
  doc::Document next = *entry->state;
  for (std::size_t i = 0; i < ids.size() && i < outcome.masks.size(); ++i) {
    doc::Layer *layer = doc::layer_by_index_path(next, ids[i]);
    if (!layer)
      return std::unexpected(EngineError::no_such_layer(ids[i]));
    doc::Mask mask = doc::new_mask();
    raster::write_rect_f32(mask.surface, region, outcome.masks[i]);
    raster::prune_default_tiles(mask.surface);
    // Replaces any mask the layer already had.
    layer->mask = std::move(mask);
  }
  // The ids run bottom first, so insertion starts from the topmost participating layer. Each
  // insertion moves the target on to the new layer, which puts \"Blended\" after \"Depth\" when
  // both are made.
  std::uint64_t target = ids.back();
  json depth_id = nullptr, blended_id = nullptr;
  ActiveLayerChoice active;
  if (outcome.depth) {
    target = doc::insert_layer(next, target,
                               samples_layer(next, "Depth", format, region, *outcome.depth));
    depth_id = target;
    active = {false, target};
  }
  if (outcome.blended) {
    target = doc::insert_layer(next, target,
                               samples_layer(next, "Blended", format, region, *outcome.blended));
    blended_id = target;
    // Overrides the choice made for the depth layer, so the blended layer becomes active when both
    // exist.
    active = {false, target};
  }
  commit_document_state(engine, std::move(next), "Auto-Blend Layers", active);
  return json{{"blended", blended_id}, {"depth", depth_id}};
}

} // namespace

EngineResult<json> auto_blend_layers(Engine &engine, const json &params) {
  const DocumentEntry *entry = active_entry(engine);
  const std::vector<std::uint64_t> ids =
      entry ? participating_layers(*entry) : std::vector<std::uint64_t>{};
  // Having no open document gives an empty list and ends here too, so entry is not null from this
  // point on.
  if (ids.size() < 2)
    return std::unexpected(blend_error("select two or more pixel layers"));
  const auto options = read_params(params);
  if (!options)
    return std::unexpected(options.error());
  // The surfaces are pointers into this document state, so the handle is held until the planes
  // have been read.
  const DocState state = entry->state;
  const auto surfaces = layer_pixel_surfaces(*state, ids);
  if (!surfaces)
    return std::unexpected(surfaces.error());
  const geom::IntRect region = blend_region(*surfaces, *state);
  if (region.empty())
    return std::unexpected(EngineError::message("the selected layers are empty"));
  const color::PixelFormat format = surfaces->front()->format;
  std::vector<BlendPlanes> planes;
  for (const raster::Surface *surface : *surfaces) {
    // The blends take a single channel count and pixel format for all layers, so mixed formats
    // cannot be combined sample by sample.
    if (!(surface->format == format))
      return std::unexpected(EngineError::message("the layers have different pixel formats"));
    planes.push_back(read_planes(*surface, region));
  }
  const auto width = std::uint32_t(region.width()), height = std::uint32_t(region.height());
  std::vector<std::vector<float>> samples;
  std::vector<FloatPlane> luma, alpha;
  // Regroups the planes by kind, as the algorithms expect them; the planes are moved, so the
  // BlendPlanes entries are spent afterwards.
  for (BlendPlanes &p : planes) {
    samples.push_back(std::move(p.samples));
    luma.push_back(std::move(p.luma));
    alpha.push_back(std::move(p.alpha));
  }
  BlendOutcome outcome;
  const bool stack = options->method == "stack";
  if (stack) {
    outcome.masks = algo::focus_select_masks(width, height, luma, alpha);
  } else {
    const std::vector<std::size_t> order = blend_order(*surfaces);
    outcome.masks = algo::seam_masks(width, height, alpha, order);
  }
  const auto channels = std::uint32_t(format.samples_per_pixel());
  // The stack blend works from luma and alpha and does not use the masks, while the panorama blend
  // joins the samples along them. Without seamless tones neither runs and blended stays unset.
  if (options->seamless && stack)
    outcome.blended = algo::blend_pyramids(width, height, channels, samples, luma, alpha,
                                           {std::nullopt, 1, 2, options->halo});
  else if (options->seamless)
    outcome.blended = algo::multiband_blend(width, height, channels, samples, outcome.masks,
                                            algo::automatic_pyramid_depth(width, height));
  // Has to follow the blend: the guide comes from the blended picture if there is one and falls
  // back to the masks otherwise.
  if (options->depth)
    outcome.depth = stack_depth_map(
        luma, depth_guide(outcome.blended, luma, outcome.masks, region, format), region, format);
  auto made = commit_auto_blend(engine, ids, region, format, outcome);
  if (!made)
    return std::unexpected(made.error());
  (*made)["method"] = options->method;
  (*made)["layers"] = ids;
  return *made;
}

} // namespace engine::layer_cmds
