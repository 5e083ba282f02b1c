#include "compose/mask_cache.hpp"

#include "base/saturating.hpp"
#include "compose/mask_coverage.hpp"
#include "compose/render_context_fingerprint.hpp"
#include "key_bytes.hpp"

#include <tbb/task_arena.h>

#include <bit>
#include <cmath>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace compose {
namespace {

using namespace key_bytes;

constexpr std::size_t kMaxEntries = 64;
constexpr std::uint64_t kMaxBytes = 0x30000000;

struct Slot {
  std::once_flag filled;
  raster::Surface coverage;
};

struct Entry {
  std::optional<raster::Surface> mask;
  std::uint64_t stamp = 0;
  std::uint64_t bytes = 0;
  raster::Surface coverage;
};

struct MaskCache {
  std::mutex lock;
  std::unordered_map<std::uint64_t, Entry> results;
  std::unordered_map<std::uint64_t, std::weak_ptr<Slot>> pending;
  std::uint64_t clock = 0;
  std::uint64_t total = 0;
  std::uint64_t generation = 0;

  void tick() noexcept { clock = base::saturating_add(clock, 1); }
  void drop(std::unordered_map<std::uint64_t, Entry>::iterator it) {
    total -= std::min(total, it->second.bytes);
    results.erase(it);
  }
};

MaskCache &mask_cache() {
  static MaskCache instance;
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

void store(MaskCache &c, std::uint64_t key, const std::shared_ptr<Slot> &slot,
           std::uint64_t generation, const doc::Layer &layer, const raster::Surface &coverage) {
  std::uint64_t bytes = surface_bytes(coverage);
  if (layer.mask)
    bytes = base::saturating_add(bytes, surface_bytes(layer.mask->surface));
  const std::scoped_lock hold(c.lock);
  const auto p = c.pending.find(key);
  if (p == c.pending.end() || p->second.lock() != slot || bytes > kMaxBytes ||
      generation != c.generation)
    return;
  if (auto it = c.results.find(key); it != c.results.end())
    c.drop(it);
  while (!c.results.empty() && (c.results.size() > kMaxEntries - 1 || c.total > kMaxBytes - bytes))
    c.drop(std::ranges::min_element(c.results, {}, [](const auto &kv) { return kv.second.stamp; }));
  c.total = base::saturating_add(c.total, bytes);
  c.tick();
  std::optional<raster::Surface> mask;
  if (layer.mask)
    mask = layer.mask->surface;
  c.results.emplace(key, Entry{std::move(mask), c.clock, bytes, coverage});
}

} // namespace

std::optional<raster::Surface> mask_to_coverage(const doc::Layer &layer,
                                                const geom::IntRect &rect) {
  if (!gate(layer))
    return std::nullopt;
  const std::uint64_t key = mask_key(layer, rect);
  MaskCache &c = mask_cache();
  std::shared_ptr<Slot> slot;
  std::uint64_t generation = 0;
  {
    const std::scoped_lock hold(c.lock);
    c.tick();
    if (auto it = c.results.find(key); it != c.results.end()) {
      it->second.stamp = c.clock;
      return it->second.coverage;
    }
    std::erase_if(c.pending, [](const auto &kv) { return kv.second.expired(); });
    generation = c.generation;
    if (auto p = c.pending.find(key); p != c.pending.end())
      slot = p->second.lock();
    if (!slot) {
      slot = std::make_shared<Slot>();
      c.pending[key] = slot;
    }
  }
  // Isolated: while the feather blur waits for its pool tasks this thread must not pick up
  // another tile's task, which could ask for this same slot and wait on itself.
  std::call_once(slot->filled, [&] {
    tbb::this_task_arena::isolate([&] {
      raster::Surface coverage = compute_mask_coverage(layer, rect);
      store(c, key, slot, generation, layer, coverage);
      slot->coverage = std::move(coverage);
    });
  });
  return slot->coverage;
}

std::uint64_t purge_mask_cache() {
  MaskCache &c = mask_cache();
  const std::scoped_lock hold(c.lock);
  const std::uint64_t held = c.total;
  c.results.clear();
  c.clock = 0;
  c.total = 0;
  ++c.generation;
  return held;
}

} // namespace compose
