#include "color/profile_context.hpp"

#include "default_cmyk_pair.hpp"

#include "cms/builtin_profiles.hpp"
#include "cms/profile_identity.hpp"

#include <algorithm>
#include <mutex>
#include <optional>

namespace color {
namespace {

struct RegistryEntry {
  std::weak_ptr<const std::vector<std::uint8_t>> bytes;
  ProfileContextPtr context; // null when none could be built
};

struct Registry {
  std::mutex mutex;
  std::vector<RegistryEntry> entries;
};

Registry &registry() {
  static Registry instance;
  return instance;
}

// Prunes dead buffers, then looks for this very buffer.
std::optional<ProfileContextPtr> lookup(const ProfileBytes &profile) {
  Registry &r = registry();
  std::lock_guard lock(r.mutex);
  std::erase_if(r.entries, [](const RegistryEntry &e) { return e.bytes.expired(); });
  for (const RegistryEntry &e : r.entries)
    if (e.bytes.lock() == profile)
      return e.context;
  return std::nullopt;
}

void remember(const ProfileBytes &profile, const ProfileContextPtr &context) {
  Registry &r = registry();
  std::lock_guard lock(r.mutex);
  r.entries.push_back({profile, context});
}

ProfileContextPtr build(const std::vector<std::uint8_t> &bytes) {
  const auto parsed = cms::parse_profile(bytes);
  if (!parsed || parsed->color_space.kind != cms::IccColorSpace::Kind::Cmyk)
    return nullptr;
  const auto coated = cms::builtin_profile(cms::BuiltinProfile::CoatedCmyk);
  const std::uint64_t identity = cms::profile_identity(*parsed);
  if (coated && identity == cms::profile_identity(*coated))
    return nullptr;
  const auto srgb = cms::builtin_profile(cms::BuiltinProfile::Srgb);
  if (!srgb)
    return nullptr;
  auto to_rgb = cms::transform_new(*parsed, *srgb, detail::kCmykTransformFlags);
  auto from_rgb = cms::transform_new(*srgb, *parsed, detail::kCmykTransformFlags);
  if (!to_rgb || !from_rgb)
    return nullptr;
  return std::make_shared<const ProfileContext>(
      ProfileContext{std::move(*to_rgb), std::move(*from_rgb), identity});
}

} // namespace

ProfileContextPtr profile_context_cached(const ProfileBytes &profile) {
  if (!profile)
    return nullptr;
  if (auto known = lookup(profile))
    return std::move(*known);
  // Built without the lock; two threads missing the same buffer both build and both append,
  // and later lookups find the earlier entry.
  ProfileContextPtr context = build(*profile);
  remember(profile, context);
  return context;
}

} // namespace color
