#pragma once
// Opening a path beneath an open directory with the kernel confining the resolution
// (openat2 with RESOLVE_BENEATH): no "..", absolute link or magic link may leave it.

#include <cstdint>
#include <string_view>

namespace automation {

// The new descriptor (close-on-exec added), or -1 with errno set.
[[nodiscard]] int open_beneath(int dir, std::string_view path, std::uint64_t flags,
                               std::uint64_t mode = 0);

} // namespace automation
