#pragma once
// A process-wide cache of transforms between two profiles, keyed by both profiles' identities
// and the low three bytes of the flags word. Profiles with equal byte images share entries,
// whatever objects hold them. The cache holds at most 65 entries: inserting into a fuller map
// empties it first (transforms handed out live on with their holders). A failed construction is
// returned and not stored. The lock is held only for map operations, never while a transform
// is built; requests for one key that meet share one construction. Any thread may call it.

#include "cms/icc_error.hpp"
#include "cms/profile.hpp"
#include "cms/transform.hpp"

#include <cstdint>
#include <expected>
#include <memory>

namespace cms {

[[nodiscard]] std::expected<std::shared_ptr<const ColorTransform>, IccError>
cached_transform(const IccProfile &source, const IccProfile &destination, std::uint32_t flags);

} // namespace cms
