/*
 * Lends single-channel float textures and keeps them for reuse by later composes. The caller's
 * `lent` list holds the indices it already has, which stops one texture from being handed out
 * twice. trim_scratch_pool and clear remove entries, so indices obtained earlier must not be used
 * after them.
 */
#include "gpu/scratch_pool.hpp"

#include <algorithm>

namespace gpu {

std::expected<std::size_t, GpuError> ScratchPool::lend(Backend &backend, std::int32_t width,
                                                       std::int32_t height,
                                                       std::vector<std::size_t> &lent,
                                                       std::uint64_t compose) {
  std::optional<std::size_t> best;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const Entry &e = entries_[i];
    if (e.width < width || e.height < height || std::ranges::find(lent, i) != lent.end())
      continue;
    // Best fit by area: for a 100x100 request, a free 256x128 texture wins over a 512x512 one. The
    // result may therefore be larger than asked for.
    const auto area = std::int64_t{e.width} * e.height;
    if (!best || area < std::int64_t{entries_[*best].width} * entries_[*best].height)
      best = i;
  }
  if (!best) {
    auto made = backend.create_texture("vm_fx_temp", width, height, TextureFormat::R32F);
    // On failure neither the pool nor `lent` has changed.
    if (!made)
      return std::unexpected(made.error());
    entries_.push_back({*made, width, height, compose});
    best = entries_.size() - 1;
  }
  entries_[*best].last_used = compose;
  lent.push_back(*best);
  return *best;
}

std::uint64_t ScratchPool::bytes() const noexcept {
  std::uint64_t total = 0;
  for (const Entry &e : entries_)
    total += static_cast<std::uint64_t>(e.width) * static_cast<std::uint64_t>(e.height) * 4;
  return total;
}

void ScratchPool::clear(Backend &backend) {
  for (const Entry &e : entries_)
    backend.destroy_texture(e.texture);
  entries_.clear();
}

void trim_scratch_pool(Backend &backend, ScratchPool &pool, std::uint64_t compose) {
  std::erase_if(pool.entries_, [&](const ScratchPool::Entry &e) {
    const std::uint64_t age = compose > e.last_used ? compose - e.last_used : 0;
    // A texture last used in compose 10 survives through 249 and is destroyed at 250. A last use
    // ahead of `compose` counts as age zero instead of wrapping to a huge one.
    if (age <= 239)
      return false;
    backend.destroy_texture(e.texture);
    return true;
  });
}

} // namespace gpu
