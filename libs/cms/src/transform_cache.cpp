#include "cms/transform_cache.hpp"
#include "transform_cache_internal.hpp"

#include "base/budget_cache.hpp"
#include "cms/profile_identity.hpp"

#include <functional>
#include <tuple>

namespace cms {
namespace {

using Key = std::tuple<std::uint64_t, std::uint64_t, std::uint8_t, std::uint8_t, std::uint8_t>;
using Built = std::expected<std::shared_ptr<const ColorTransform>, IccError>;

struct KeyHash {
  std::size_t operator()(const Key &key) const noexcept {
    const auto &[source, destination, a, b, c] = key;
    const std::uint64_t flags = a | std::uint64_t{b} << 8 | std::uint64_t{c} << 16;
    return std::hash<std::uint64_t>{}(source ^ (destination * 0x9E3779B97F4A7C15u) ^
                                      (flags * 0xC2B2AE3D27D4EB4Fu));
  }
};

constexpr std::size_t kEntriesBeforeReset = 64;

using Cache = base::BudgetCache<Key, Built, KeyHash>;

Cache &cache() {
  static Cache c(
      {base::Eviction::EmptyAll, base::CachePolicy{}.byte_budget, kEntriesBeforeReset + 1});
  return c;
}

base::Computed<Built> build(const IccProfile &source, const IccProfile &destination,
                            std::uint32_t flags) {
  auto built = transform_new(source, destination, flags);
  if (!built)
    return {std::unexpected(std::move(built.error())), 0, false};
  return {std::make_shared<const ColorTransform>(std::move(*built))};
}

} // namespace

std::expected<std::shared_ptr<const ColorTransform>, IccError>
cached_transform(const IccProfile &source, const IccProfile &destination, std::uint32_t flags) {
  const Key key{profile_identity(source), profile_identity(destination),
                static_cast<std::uint8_t>(flags), static_cast<std::uint8_t>(flags >> 8),
                static_cast<std::uint8_t>(flags >> 16)};
  return *cache().get_or_compute(key, [&] { return build(source, destination, flags); });
}

namespace transform_cache_internal {

std::size_t size() { return cache().entries(); }

void clear() { (void)cache().purge(); }

} // namespace transform_cache_internal
} // namespace cms
