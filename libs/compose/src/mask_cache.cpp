#include "compose/mask_cache.hpp"

#include "base/budget_cache.hpp"
#include "base/saturating.hpp"
#include "compose/mask_coverage.hpp"
#include "compose/render_context_fingerprint.hpp"
#include "key_bytes.hpp"

#include <bit>
#include <cmath>

namespace compose {
namespace {

using namespace key_bytes;

constexpr std::size_t kMaxEntries = 64;
constexpr std::uint64_t kMaxBytes = 0x30000000;

struct StoredMask {
  raster::Surface coverage;
  std::optional<raster::Surface> mask; // keeps the mask tiles' identities from being reused
};

using MaskCache = base::BudgetCache<std::uint64_t, StoredMask>;

MaskCache &mask_cache() {
  static MaskCache instance(
      {base::Eviction::LeastRecentlyUsed, kMaxBytes, kMaxEntries, /*keep_oversize=*/false});
  return instance;
}

bool gate(const doc::Layer &layer) {
  if (layer.vector_mask && layer.vector_mask->enabled)
    return true;
  return layer.mask && layer.mask->enabled && std::isfinite(layer.mask->feather) &&
         layer.mask->feather > 0;
}

std::uint64_t mask_key(const doc::Layer &layer, const geom::IntRect &rect) {
  std::string out;
  put(out, layer.id);
  for (std::int32_t v : {rect.x0, rect.y0, rect.x1, rect.y1})
    put(out, v);
  std::string vm;
  put(vm, static_cast<std::uint8_t>(layer.vector_mask.has_value()));
  if (const auto &m = layer.vector_mask) {
    put_path(vm, m->path);
    put(vm, static_cast<std::uint8_t>(m->enabled));
    put(vm, static_cast<std::uint8_t>(m->linked));
    put(vm, m->density);
    put(vm, m->feather);
  }
  put_text(out, vm);
  put(out, std::uint8_t{0xFF});
  if (const auto &m = layer.mask) {
    put(out, static_cast<std::uint8_t>(m->enabled));
    put(out, std::bit_cast<std::uint32_t>(m->density));
    put(out, std::bit_cast<std::uint32_t>(m->feather));
    std::string head;
    for (float v : raster::default_pixel_f32(m->surface))
      put(head, v);
    put_text(out, head);
    put(out, std::uint8_t{0xFF});
    put_tiles(out, m->surface);
  }
  return siphash13(out);
}

std::uint64_t surface_bytes(const raster::Surface &surface) {
  std::uint64_t n = surface.default_pixel.size();
  for (const auto &[key, tile] : surface.tiles)
    n = base::saturating_add(n, tile->size());
  return n;
}

base::Computed<StoredMask> compute(const doc::Layer &layer, const geom::IntRect &rect) {
  raster::Surface coverage = compute_mask_coverage(layer, rect);
  std::uint64_t bytes = surface_bytes(coverage);
  std::optional<raster::Surface> mask;
  if (layer.mask) {
    bytes = base::saturating_add(bytes, surface_bytes(layer.mask->surface));
    mask = layer.mask->surface;
  }
  return {{std::move(coverage), std::move(mask)}, bytes};
}

} // namespace

std::optional<raster::Surface> mask_to_coverage(const doc::Layer &layer,
                                                const geom::IntRect &rect) {
  if (!gate(layer))
    return std::nullopt;
  const std::uint64_t key = mask_key(layer, rect);
  return mask_cache().get_or_compute(key, [&] { return compute(layer, rect); })->coverage;
}

std::uint64_t purge_mask_cache() { return mask_cache().purge(); }

} // namespace compose
