#include "cms/transform_cache.hpp"
#include "transform_cache_internal.hpp"

#include "cms/profile_identity.hpp"

#include <map>
#include <mutex>
#include <tuple>

namespace cms {
namespace {

using Key = std::tuple<std::uint64_t, std::uint64_t, std::uint8_t, std::uint8_t, std::uint8_t>;

constexpr std::size_t kEntriesBeforeReset = 64;

struct Cache {
  std::mutex mutex;
  std::map<Key, std::shared_ptr<const ColorTransform>> map;
};

Cache &cache() {
  static Cache c;
  return c;
}

} // namespace

std::expected<std::shared_ptr<const ColorTransform>, IccError>
cached_transform(const IccProfile &source, const IccProfile &destination, std::uint32_t flags) {
  const Key key{profile_identity(source), profile_identity(destination),
                static_cast<std::uint8_t>(flags), static_cast<std::uint8_t>(flags >> 8),
                static_cast<std::uint8_t>(flags >> 16)};
  Cache &c = cache();
  {
    std::lock_guard lock(c.mutex);
    if (const auto hit = c.map.find(key); hit != c.map.end())
      return hit->second;
  }
  auto built = transform_new(source, destination, flags);
  if (!built)
    return std::unexpected(std::move(built.error()));
  auto transform = std::make_shared<const ColorTransform>(std::move(*built));
  std::lock_guard lock(c.mutex);
  if (c.map.size() > kEntriesBeforeReset)
    c.map.clear();
  c.map.insert_or_assign(key, transform);
  return transform;
}

namespace transform_cache_internal {

std::size_t size() {
  std::lock_guard lock(cache().mutex);
  return cache().map.size();
}

void clear() {
  std::lock_guard lock(cache().mutex);
  cache().map.clear();
}

} // namespace transform_cache_internal
} // namespace cms
