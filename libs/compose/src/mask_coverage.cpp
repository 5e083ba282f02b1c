#include "compose/mask_coverage.hpp"

#include "compose/feather.hpp"
#include "compose/mask_cache.hpp"

#include "doc/mask_coverage.hpp"
#include "raster/region.hpp"
#include "raster/surface_bounds.hpp"
#include "vector/mask_coverage.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace compose {
namespace {

constexpr color::PixelFormat kCoverageFormat{color::ColorMode::Grayscale, color::SampleFormat::U16,
                                             false};

std::int32_t sat32(double v) noexcept {
  if (std::isnan(v))
    return 0;
  return static_cast<std::int32_t>(std::clamp(v, double(std::numeric_limits<std::int32_t>::min()),
                                              double(std::numeric_limits<std::int32_t>::max())));
}

geom::IntRect grown(const geom::IntRect &r, std::int64_t by) noexcept {
  return {sat32(double(r.x0) - double(by)), sat32(double(r.y0) - double(by)),
          sat32(double(r.x1) + double(by)), sat32(double(r.y1) + double(by))};
}

geom::IntRect meet(const geom::IntRect &a, const geom::IntRect &b) noexcept {
  const geom::IntRect r{std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1),
                        std::min(a.y1, b.y1)};
  return r.empty() ? geom::IntRect{} : r;
}

std::int64_t reach(float sigma) noexcept {
  return static_cast<std::int64_t>(std::ceil(3.0f * sigma)) + 2;
}

bool same_surface(const raster::Surface &a, const raster::Surface &b) {
  return a.format == b.format && a.default_pixel == b.default_pixel && a.tiles == b.tiles;
}

bool same_mask(const std::optional<doc::Mask> &a, const std::optional<doc::Mask> &b) {
  if (!a || !b)
    return !a && !b;
  return a->enabled == b->enabled && a->density == b->density && a->feather == b->feather &&
         same_surface(a->surface, b->surface);
}

} // namespace

float feather_sigma(float feather) noexcept {
  return std::isfinite(feather) ? std::clamp(feather, 0.0f, 1000.0f) : 0.0f;
}

bool has_feathered_mask(const doc::Layer &layer) noexcept {
  return (layer.mask && layer.mask->enabled && feather_sigma(layer.mask->feather) > 0) ||
         (layer.vector_mask && layer.vector_mask->enabled &&
          feather_sigma(layer.vector_mask->feather) > 0);
}

raster::Surface compute_mask_coverage(const doc::Layer &layer, const geom::IntRect &rect) {
  const doc::VectorMask *vm =
      layer.vector_mask && layer.vector_mask->enabled ? &*layer.vector_mask : nullptr;
  const doc::Mask *mask = layer.mask && layer.mask->enabled ? &*layer.mask : nullptr;
  const float vf = vm ? feather_sigma(vm->feather) : 0;
  const float mf = mask ? feather_sigma(mask->feather) : 0;
  std::optional<vector::VectorMaskPlan> plan;
  float vo = 1;
  if (vm) {
    plan = vector::vector_mask_plan(*vm);
    const geom::IntRect far{sat32(double(rect.x0) - 1e6), sat32(double(rect.y0) - 1e6), 0, 0};
    vo = vector::vector_mask_plan_coverage_serial(*plan, {far.x0, far.y0, far.x0 + 1, far.y0 + 1})
             .front();
  }
  float out = vo;
  if (mask) {
    const std::vector<float> def = raster::default_pixel_f32(mask->surface);
    const float d0 = def.empty() ? 1.0f : def.front();
    out = (1 - (1 - d0) * mask->density) * vo;
  }
  geom::IntRect region;
  if (vm)
    if (const auto b = doc::path_bounds(vm->path)) {
      const geom::IntRect box{sat32(std::floor(b->x0) - 2), sat32(std::floor(b->y0) - 2),
                              sat32(std::ceil(b->x1) + 2), sat32(std::ceil(b->y1) + 2)};
      if (!box.empty())
        region = grown(box, reach(vf));
    }
  if (mask && vo > 0) {
    const geom::IntRect painted = raster::content_bounds(mask->surface);
    if (!painted.empty()) {
      const geom::IntRect part = grown(painted, reach(mf));
      region = region.empty() ? part : geom::int_rect_union(region, part);
    }
  }
  region = meet(region, rect);
  const float fill = std::clamp(out, 0.0f, 1.0f);
  raster::Surface coverage = raster::new_surface_filled(kCoverageFormat, {&fill, 1});
  if (region.empty())
    return coverage;
  const auto w = static_cast<std::size_t>(region.width());
  const auto h = static_cast<std::size_t>(region.height());
  std::vector<float> v =
      plan ? vector::vector_mask_plan_coverage(*plan, region) : std::vector<float>(w * h, 1.0f);
  feather_plane(v, w, h, vf);
  if (mask) {
    std::vector<float> m;
    doc::mask_coverage(*mask, region, m);
    feather_plane(m, w, h, mf);
    for (std::size_t i = 0; i < std::min(v.size(), m.size()); ++i)
      v[i] *= m[i];
  }
  raster::write_rect_f32(coverage, region, v);
  return coverage;
}

std::shared_ptr<const raster::Surface> mask_to_coverage(const doc::Layer &layer,
                                                        CompositeContext &context) {
  if (auto shared = mask_to_coverage(layer, context.canvas))
    return std::make_shared<const raster::Surface>(std::move(*shared));
  std::shared_ptr<MaskCoverageEntry> entry;
  {
    const std::lock_guard guard(context.mask_coverage_lock);
    for (const auto &e : context.mask_coverages)
      if (e->vector_mask == layer.vector_mask && same_mask(e->mask, layer.mask)) {
        entry = e;
        break;
      }
    if (!entry) {
      entry = std::make_shared<MaskCoverageEntry>();
      entry->mask = layer.mask;
      entry->vector_mask = layer.vector_mask;
      context.mask_coverages.push_back(entry);
    }
  }
  std::call_once(entry->filled, [&] {
    entry->coverage =
        std::make_shared<const raster::Surface>(compute_mask_coverage(layer, context.canvas));
  });
  return entry->coverage;
}

} // namespace compose
