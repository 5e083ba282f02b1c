/*
 * Gathers what planned passes need before they run: the stored part of their content and mask, a
 * lookup texture and a pattern texture. Results are indexed like the passes, with 0 or nullopt
 * where there is nothing to supply. The lookup textures are destroyed through
 * PlanTextures::release, which leaves the pattern textures alone.
 */
#include "gpu/pass_resources.hpp"

#include "gpu/compositor.hpp"
#include "gpu/rect_ops.hpp"
#include "gpu/upload_lut.hpp"

#include "raster/surface_bounds.hpp"

#include <utility>

namespace gpu {
namespace {

// A missing surface and one with no tiles in `pages` give the same answer, nullopt.
std::optional<geom::IntRect> stored_within(const raster::Surface *surface,
                                           const geom::IntRect &pages) {
  if (!surface)
    return std::nullopt;
  const geom::IntRect r = intersect(pages, raster::tile_bounds(*surface));
  return r.empty() ? std::nullopt : std::optional(r);
}

// Lays the rows end to end, one texture line each. A failed upload returns 0, the same value as a
// pass without rows.
TextureId lut_texture(Backend &backend, const LutRows &rows) {
  std::vector<float> values;
  values.reserve(rows.size() * kLutWidth);
  for (const auto &row : rows)
    values.insert(values.end(), row.begin(), row.end());
  auto made = upload_lut(backend, values, static_cast<std::int32_t>(rows.size()));
  return made ? *made : 0;
}

} // namespace

// Each handle is set to 0 as it is destroyed, so a second call does nothing.
void PlanTextures::release(Backend &backend) {
  for (TextureId &t : luts)
    if (t != 0)
      backend.destroy_texture(std::exchange(t, 0));
}

std::vector<PassRects> plan_uploads(std::span<const PlannedPass> passes,
                                    const geom::IntRect &region) {
  // Widened to whole 256-pixel tiles: x from 100 to 300 becomes 0 to 512.
  const geom::IntRect pages = region.empty() ? geom::IntRect{} : round_out(region, 256);
  std::vector<PassRects> out;
  out.reserve(passes.size());
  // Adds an entry even for a pass with neither texture nor mask, to keep the indices aligned.
  for (const PlannedPass &p : passes)
    out.push_back({stored_within(p.texture.get(), pages),
                   stored_within(p.mask ? p.mask->get() : nullptr, pages)});
  return out;
}

PlanTextures prepare_plan(GpuCompositor &compositor, const doc::Document &document,
                          std::span<const PlannedPass> passes) {
  PlanTextures out{std::vector<TextureId>(passes.size(), 0),
                   std::vector<TextureId>(passes.size(), 0)};
  for (std::size_t j = 0; j < passes.size(); ++j) {
    if (const auto &rows = passes[j].lut; rows && !rows->empty())
      out.luts[j] = lut_texture(compositor.backend(), *rows);
    if (const doc::Pattern *pattern = passes[j].pattern)
      out.patterns[j] = compositor.pattern_texture(*pattern, document.id);
  }
  return out;
}

namespace plan {

PassResources pass_resources(GpuCompositor &compositor, const doc::Document &document,
                             const geom::IntRect &region, std::span<const PlannedPass> passes) {
  return {plan_uploads(passes, region), prepare_plan(compositor, document, passes)};
}

} // namespace plan
} // namespace gpu
