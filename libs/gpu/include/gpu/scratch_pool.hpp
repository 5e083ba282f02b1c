#pragma once
// The pooled R32F textures that effect map runs write their intermediate results to. A run
// borrows the smallest pooled texture that holds its region and that it has not borrowed yet,
// else a new one joins the pool; every run's passes are recorded in order, so the next run may
// borrow the same textures. Entries unused for 240 composes are dropped.

#include "gpu/backend.hpp"

#include <cstdint>
#include <expected>
#include <vector>

namespace gpu {

class ScratchPool {
public:
  struct Entry {
    TextureId texture = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint64_t last_used = 0;
  };

  // The index of the texture lent for `width` x `height`, added to `lent`.
  [[nodiscard]] std::expected<std::size_t, GpuError> lend(Backend &backend, std::int32_t width,
                                                          std::int32_t height,
                                                          std::vector<std::size_t> &lent,
                                                          std::uint64_t compose);
  [[nodiscard]] TextureId texture(std::size_t index) const { return entries_[index].texture; }
  [[nodiscard]] const std::vector<Entry> &entries() const noexcept { return entries_; }
  [[nodiscard]] std::uint64_t bytes() const noexcept;
  void clear(Backend &backend);

  // Drops, keeping the order of the rest, the entries last used more than 239 composes ago.
  friend void trim_scratch_pool(Backend &backend, ScratchPool &pool, std::uint64_t compose);

private:
  std::vector<Entry> entries_;
};

void trim_scratch_pool(Backend &backend, ScratchPool &pool, std::uint64_t compose);

} // namespace gpu
