/*
 * Supplies the steps around and below the align command: it picks the layers, registers them by
 * brightness alone, resamples them and describes the outcome. The placement links these steps: a
 * registration yields one per layer it could match, resample_by_placement picks a warp from its
 * lens term and kind, and the report folds a planar one into a plain matrix. Layers are addressed
 * by their index in the list from participating_layers, so ids, surfaces, placements and totals
 * have to keep one order.
 */
#include "layer_cmds/auto_align_registration.hpp"

#include "engine/document_entry.hpp"

#include "algo/align_translation.hpp"
#include "algo/camera_warp.hpp"
#include "algo/panorama_projection.hpp"
#include "algo/projective_warp.hpp"
#include "algo/surface_copies.hpp"
#include "base/parallel.hpp"
#include "doc/document.hpp"
#include "doc/layer.hpp"
#include "doc/layer_tree.hpp"
#include "raster/surface_bounds.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>

namespace engine {
namespace {

// The index is the projection code, so the order is fixed: other code compares it with the
// literals 1 to 5 and with placement_cylindrical and placement_spherical. A new name can only go
// at the end.
constexpr std::array<std::string_view, 6> projection_names{
    "auto", "perspective", "cylindrical", "spherical", "collage", "reposition"};

// auto_align_commands.cpp compares this text with its own copy; if they differ, a forced intensity
// run that finds no detail is reported as a parameter error.
constexpr std::string_view no_detail =
    "Auto-Align couldn't find enough matching detail between the layers";

// Luminance and alpha of the canvas, read in stripes of 256 rows on the pool.
algo::LumaImage luma_of(const raster::Surface &surface, std::uint32_t width, std::uint32_t height) {
  algo::LumaImage image;
  image.width = width;
  image.height = height;
  image.luma.assign(std::size_t(width) * height, 0.0f);
  image.weight.assign(image.luma.size(), 0.0f);
  // Rounded up so that the last, shorter stripe is included: 600 rows make 3 stripes, the last
  // covering rows 512 to 599. Each stripe writes only its own rows, so the bands need no lock.
  const std::int64_t stripes = (std::int64_t(height) + 255) / 256;
  (void)base::parallel_bands(0, stripes, 1, [&](std::int64_t s0, std::int64_t s1) {
    for (std::int64_t s = s0; s < s1; ++s) {
      const std::int32_t y0 = std::int32_t(s * 256);
      const std::int32_t y1 = std::min<std::int32_t>(std::int32_t(height), y0 + 256);
      // Only one stripe per running band is held as RGBA floats, about 16 MB at a width of 4000,
      // instead of the whole canvas.
      const std::vector<float> rgba =
          algo::surface_rgba_region(surface, {0, y0, std::int32_t(width), y1});
      const std::size_t base = std::size_t(y0) * width;
      for (std::size_t i = 0; i < rgba.size() / 4; ++i) {
        const float *p = &rgba[4 * i];
        image.luma[base + i] = 0.2126f * p[0] + 0.7152f * p[1] + 0.0722f * p[2];
        // The weight is a yes or no: pixels at or below half alpha get 0, though their luminance
        // is still stored.
        image.weight[base + i] = p[3] > 0.5f ? 1.0f : 0.0f;
      }
    }
  });
  return image;
}

// The camera of a placement with a lens term, moved further by the offset.
algo::PanoCamera camera_of(const Placement &placement, double offset_x, double offset_y) {
  algo::PanoCamera camera;
  camera.focal = placement.focal;
  camera.center = {placement.ox, placement.oy};
  camera.radial_k = placement.lens;
  camera.projection = placement.kind == placement_cylindrical ? algo::PanoProjection::Cylindrical
                      : placement.kind == placement_spherical ? algo::PanoProjection::Spherical
                      : placement.kind == placement_planar    ? algo::PanoProjection::Plane
                                                              : algo::PanoProjection::Unplaced;
  const algo::Matrix3 offset{1, 0, offset_x, 0, 1, offset_y, 0, 0, 1};
  // Planar matrices already act on coordinates relative to the centre and need no change. The
  // others hold a shift without the centre, so 20 with a centre at 500 becomes 520, which reverses
  // what placement_of in auto_align_lens.cpp did.
  algo::Matrix3 local = placement.matrix;
  if (placement.kind != placement_planar) // a shift beyond the optical centre
    local[2] += placement.ox, local[5] += placement.oy;
  camera.homography = algo::multiply_matrices(offset, local);
  return camera;
}

// A copy of the painted part of the surface through the placement; an unpainted one unchanged.
EngineResult<raster::Surface> warped_copy(const raster::Surface &surface,
                                          const Placement &placement, std::uint8_t interpolation) {
  // Limits the source region to painted pixels. A surface without any skips the warp, so a blank
  // mask or layer can't fail here.
  const geom::IntRect painted = raster::content_bounds(surface);
  if (painted.empty())
    return surface;
  return resample_by_placement(surface, painted, placement, 0, 0, interpolation);
}

} // namespace

// The match is exact and case-sensitive: "collage" gives 4, "Collage" gives nothing.
std::optional<std::uint8_t> parse_projection(std::string_view name) noexcept {
  for (std::size_t i = 0; i < projection_names.size(); ++i)
    if (projection_names[i] == name)
      return std::uint8_t(i);
  return std::nullopt;
}

// A code beyond the table reads as "auto" instead of indexing past its end.
std::string_view projection_layout_name(std::uint8_t code) noexcept {
  return code < projection_names.size() ? projection_names[code] : "auto";
}

// Auto isn't a model of its own, so code 0 is named after the perspective model.
std::string_view projection_model_name(std::uint8_t code) noexcept {
  return code == 0 ? "perspective" : projection_layout_name(code);
}

// Selected layers that no longer exist or hold no raster content are dropped silently. The order
// of the selection is kept and defines the indices used everywhere else, so the first id is the
// default reference.
std::vector<std::uint64_t> participating_layers(const DocumentEntry &entry) {
  std::vector<std::uint64_t> ids;
  for (const std::uint64_t id : selected_layer_ids(entry))
    if (const doc::Layer *layer = doc::find_layer_by_id(entry.state->layers, id);
        layer && std::holds_alternative<doc::RasterContent>(layer->content))
      ids.push_back(id);
  return ids;
}

// Estimates one shift per layer against the reference, whatever supported projection was asked
// for. A layer without an estimate keeps an empty placement and the others go on; the call fails
// only for a bad request or when no layer matched.
std::expected<AlignResult, std::string>
align_by_intensity(const std::vector<const raster::Surface *> &surfaces, std::uint32_t width,
                   std::uint32_t height, std::uint8_t projection, std::size_t reference) {
  if (projection == 2 || projection == 3)
    return std::unexpected(std::string("the intensity registration supports the auto, "
                                       "perspective, collage and reposition projections"));
  if (reference >= surfaces.size())
    return std::unexpected(std::string("no layers to align"));
  AlignResult result;
  // Auto is reported as collage here, while the feature registration reports it as perspective.
  result.layout = projection == 0 ? 4 : projection;
  result.placements.resize(surfaces.size());
  result.placements[reference] = Placement{};
  const algo::LumaImage fixed = luma_of(*surfaces[reference], width, height);
  double squares = 0;
  std::uint64_t compared = 0;
  for (std::size_t i = 0; i < surfaces.size(); ++i) {
    if (i == reference)
      continue;
    // The moving layer's luminance is a temporary, so at most two full-canvas images are held at
    // once: the reference's and this one.
    const auto estimate = algo::estimate_translation(fixed, luma_of(*surfaces[i], width, height));
    if (!estimate)
      continue;
    // Only the two shift entries are set; the rest of the matrix and the kind keep the defaults of
    // Placement, as the reference's placement does.
    Placement placement;
    placement.matrix[2] = estimate->dx;
    placement.matrix[5] = estimate->dy;
    result.placements[i] = placement;
    result.matches.push_back({std::min(i, reference), std::max(i, reference), estimate->overlap});
    // Squared errors are weighted by overlap, so the final value is pooled over pixels: rms 2 over
    // 100 pixels and rms 4 over 300 give sqrt(5200 / 400), about 3.6, not the plain mean 3.
    squares += estimate->rms * estimate->rms * double(estimate->overlap);
    compared += estimate->overlap;
  }
  if (result.matches.empty())
    return std::unexpected(std::string(no_detail));
  // Guards the division when every accepted estimate has an overlap of zero.
  result.rms = compared ? std::sqrt(squares / double(compared)) : 0;
  return result;
}

// The pointers lead into `document`, which has to outlive them. One unusable id fails the whole
// call instead of being skipped, since a gap would shift every later surface away from its id.
EngineResult<std::vector<const raster::Surface *>>
layer_pixel_surfaces(const doc::Document &document, const std::vector<std::uint64_t> &ids) {
  std::vector<const raster::Surface *> out;
  for (const std::uint64_t id : ids) {
    const doc::Layer *layer = doc::find_layer_by_id(document.layers, id);
    const auto *raster = layer ? std::get_if<doc::RasterContent>(&layer->content) : nullptr;
    if (!raster)
      return std::unexpected(EngineError::no_such_layer(id));
    out.push_back(&raster->surface);
  }
  return out;
}

// Chooses among three warps by lens term and kind. The offset moves the result after the
// placement, in destination pixels; any interpolation code other than 0 or 1 means bicubic.
EngineResult<raster::Surface> resample_by_placement(const raster::Surface &surface,
                                                    const geom::IntRect &region,
                                                    const Placement &placement, double offset_x,
                                                    double offset_y, std::uint8_t interpolation) {
  const auto method = interpolation == 0   ? algo::WarpInterpolation::Nearest
                      : interpolation == 1 ? algo::WarpInterpolation::Bilinear
                                           : algo::WarpInterpolation::Bicubic;
  const auto out_of_memory = [](const raster::SurfaceAllocError &error) {
    return EngineError::message(
        fmt::format("not enough memory for this operation ({}); the document was not changed",
                    error.display()));
  };
  // Tested before the kind because a camera covers the plane, the cylinder and the sphere alike,
  // while the two warps below have no lens term and would drop it.
  if (placement.lens != 0) {
    auto warped = algo::warp_surface_camera(surface, region,
                                            camera_of(placement, offset_x, offset_y), method);
    if (!warped)
      return std::unexpected(out_of_memory(warped.error()));
    return std::move(*warped);
  }
  if (placement.kind == placement_cylindrical || placement.kind == placement_spherical) {
    const algo::PanoramaPlacement panorama{placement.kind == placement_cylindrical
                                               ? algo::PanoramaKind::Cylindrical
                                               : algo::PanoramaKind::Spherical,
                                           placement.focal,
                                           placement.ox,
                                           placement.oy,
                                           placement.matrix[2] + offset_x,
                                           placement.matrix[5] + offset_y};
    auto warped = algo::warp_surface_panorama(surface, region, panorama, method);
    if (!warped)
      return std::unexpected(out_of_memory(warped.error()));
    return std::move(*warped);
  }
  // Any kind left at this point has no geometry to resample through, so it becomes an error rather
  // than a planar warp.
  if (placement.kind != placement_planar)
    return std::unexpected(EngineError::message("Auto-Align lost a layer's placement"));
  const algo::Matrix3 to_origin{1, 0, -placement.ox, 0, 1, -placement.oy, 0, 0, 1};
  const algo::Matrix3 offset{1, 0, offset_x, 0, 1, offset_y, 0, 0, 1};
  // Applied from right to left: move the centre to the origin, transform, then add the offset.
  // With ox 100, a scale of 2 and a shift of 5, x = 100 goes to 0, then to 5.
  const algo::Matrix3 matrix =
      algo::multiply_matrices(offset, algo::multiply_matrices(placement.matrix, to_origin));
  auto warped = algo::warp_surface_projective(surface, region, matrix, method);
  if (!warped)
    return std::unexpected(out_of_memory(warped.error()));
  return std::move(*warped);
}

// `indices` select from both `ids` and the placements. The first failure returns an error and
// discards the copies made so far, so the caller gets either every requested layer or none.
EngineResult<std::vector<WarpedLayer>>
apply_auto_align_placements(const doc::Document &document, const std::vector<std::size_t> &indices,
                            const std::vector<std::uint64_t> &ids, const AlignResult &result,
                            std::uint8_t interpolation) {
  std::vector<WarpedLayer> out;
  for (const std::size_t i : indices) {
    const auto &placement = result.placements[i];
    if (!placement || placement->kind == placement_lost)
      return std::unexpected(EngineError::message("Auto-Align lost a layer's placement"));
    const doc::Layer *layer = doc::find_layer_by_id(document.layers, ids[i]);
    const auto *raster = layer ? std::get_if<doc::RasterContent>(&layer->content) : nullptr;
    if (!raster)
      return std::unexpected(EngineError::no_such_layer(ids[i]));
    auto pixels = warped_copy(raster->surface, *placement, interpolation);
    if (!pixels)
      return std::unexpected(pixels.error());
    WarpedLayer warped{ids[i], std::move(*pixels), std::nullopt};
    if (layer->mask) {
      // The mask goes through the same placement as the pixels so that the two stay in register.
      // It is resampled bilinearly whatever interpolation was chosen for the pixels.
      auto mask = warped_copy(layer->mask->surface, *placement, interpolation_bilinear);
      if (!mask)
        return std::unexpected(mask.error());
      warped.mask = std::move(*mask);
    }
    out.push_back(std::move(warped));
  }
  return out;
}

// `match_totals` is indexed by layer like `ids`, not by position in `indices`. Layers without a
// usable placement are left out of the list.
nlohmann::json auto_align_layer_reports(const std::vector<std::size_t> &indices,
                                        const std::vector<std::uint64_t> &ids,
                                        const AlignResult &result, std::string_view model,
                                        const std::vector<std::uint64_t> &match_totals) {
  nlohmann::json out = nlohmann::json::array();
  for (const std::size_t i : indices) {
    const auto &placement = result.placements[i];
    if (!placement || placement->kind == placement_lost)
      continue;
    // Stays null for a panorama or a lens term, because no single 3 x 3 matrix describes those
    // mappings.
    nlohmann::json matrix = nullptr;
    if (placement->kind == placement_planar && placement->lens == 0) {
      matrix = nlohmann::json::array();
      const auto &m = placement->matrix;
      for (int r = 0; r < 3; ++r) {
        matrix.push_back(m[3 * r]);
        matrix.push_back(m[3 * r + 1]);
        // Folds the centre into the last column, so the reported matrix acts directly on canvas
        // pixels, just as the planar warp does: the row (2, 0, 5) with ox 100 becomes (2, 0,
        // -195), and x = 100 still maps to 5.
        matrix.push_back(m[3 * r + 2] - placement->ox * m[3 * r] - placement->oy * m[3 * r + 1]);
      }
    }
    out.push_back({{"layer", ids[i]},
                   {"model", std::string(model)},
                   {"matches", match_totals[i]},
                   {"matrix", std::move(matrix)}});
  }
  return out;
}

} // namespace engine
