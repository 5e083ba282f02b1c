/*
 * Caches one premultiplied float texture per pattern and colour mode. texture finds an entry by
 * id, name and mode and reuses it while the fingerprint and default pixel still match; otherwise
 * it uploads the pattern again. Each use is stamped with the caller's compose number, which has to
 * rise from compose to compose for trim to judge ages. The cache owns its textures, so a returned
 * handle is dead once trim, clear or a changed pattern destroys it.
 */
#include "gpu/pattern_textures.hpp"

#include "compose/render_context.hpp"

#include <algorithm>
#include <array>

namespace gpu {
namespace {

constexpr std::uint64_t kMix = 0x9e3779b97f4a7c15ull;
// An entry last used 239 composes ago stays; at 240 it goes.
constexpr std::uint64_t kMaxAge = 239;

std::string_view mode_name(color::ColorMode mode) {
  constexpr std::array<std::string_view, 8> names{"Bitmap", "Grayscale", "Indexed",      "Rgb",
                                                  "Cmyk",   "Lab",       "Multichannel", "Duotone"};
  return names[static_cast<std::size_t>(mode)];
}

// Stops at 0 instead of wrapping to a huge age when `then` lies ahead of `now`.
std::uint64_t age(std::uint64_t now, std::uint64_t then) { return now > then ? now - then : 0; }

} // namespace

// Hashes the size, tile positions and tile addresses, not the pixels. Putting in a new tile object
// changes the result, while writing into an existing tile does not.
std::uint64_t pattern_fingerprint(const doc::Pattern &pattern) {
  std::uint64_t h = (std::uint64_t{pattern.width} << 32) | pattern.height;
  for (const auto &[key, tile] : pattern.surface.tiles) {
    // Casting to 32 bits first stops a negative tx from spreading into the upper half, which
    // belongs to ty.
    h ^= static_cast<std::uint32_t>(key.tx) +
         (std::uint64_t{static_cast<std::uint32_t>(key.ty)} << 32);
    h ^= reinterpret_cast<std::uintptr_t>(tile.get());
    h *= kMix;
  }
  return h;
}

TextureId PatternTextures::texture(Backend &backend, const doc::Pattern &pattern,
                                   color::ColorMode mode, std::uint64_t document,
                                   std::uint64_t compose) {
  // The zero bytes keep the parts apart, so id `ab` with name `c` differs from id `a` with name
  // `bc`.
  std::string key = pattern.id;
  key += '\0';
  key += pattern.name;
  key += '\0';
  key += mode_name(mode);
  const std::uint64_t fingerprint = pattern_fingerprint(pattern);
  if (auto found = entries_.find(key); found != entries_.end()) {
    Entry &e = found->second;
    if (e.fingerprint == fingerprint && e.default_pixel == pattern.surface.default_pixel) {
      e.document = document;
      e.last_used = compose;
      return e.texture;
    }
    // Removed before the upload, so a failure below leaves no entry with a destroyed texture.
    backend.destroy_texture(e.texture);
    entries_.erase(found);
  }
  std::vector<std::array<float, 4>> pixels = compose::pattern_display_pixels(pattern, mode);
  const auto w = static_cast<std::int32_t>(std::max<std::uint32_t>(pattern.width, 1));
  const auto h = static_cast<std::int32_t>(std::max<std::uint32_t>(pattern.height, 1));
  auto made = backend.create_texture("vm_pattern", w, h, TextureFormat::Rgba32F);
  // Nothing is cached on failure, so the next use tries again.
  if (!made)
    return 0;
  std::vector<float> texels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4, 0.0f);
  // Stops at the shorter of the two buffers; texels without a pixel stay transparent. Colour is
  // multiplied by alpha: 0.5 at alpha 0.5 is stored as 0.25.
  for (std::size_t i = 0; i < pixels.size() && i * 4 < texels.size(); ++i) {
    const auto &p = pixels[i];
    texels[i * 4 + 0] = p[0] * p[3];
    texels[i * 4 + 1] = p[1] * p[3];
    texels[i * 4 + 2] = p[2] * p[3];
    texels[i * 4 + 3] = p[3];
  }
  backend.write_texture(*made, {0, 0, w, h}, texels);
  entries_[key] = Entry{fingerprint, pattern.surface.default_pixel,           *made, document,
                        compose,     std::uint64_t(w) * std::uint64_t(h) * 16};
  return *made;
}

// Drops entries past the age limit first, then the least recently used until the total fits the
// budget. Entries used in this compose are never candidates in the second step, so the total may
// stay above the budget.
void PatternTextures::trim(Backend &backend, std::uint64_t compose) {
  std::erase_if(entries_, [&](const auto &item) {
    if (age(compose, item.second.last_used) <= kMaxAge)
      return false;
    backend.destroy_texture(item.second.texture);
    return true;
  });
  std::uint64_t sum = bytes();
  if (sum <= budget_)
    return;
  std::vector<std::map<std::string, Entry>::iterator> old;
  for (auto it = entries_.begin(); it != entries_.end(); ++it)
    if (it->second.last_used != compose)
      old.push_back(it);
  std::ranges::stable_sort(old, [](const auto &a, const auto &b) {
    if (a->second.last_used != b->second.last_used)
      return a->second.last_used < b->second.last_used;
    if (a->first != b->first)
      return a->first < b->first;
    return a->second.bytes < b->second.bytes;
  });
  // Erasing from a std::map leaves its other iterators valid, so the sorted list can be worked
  // through directly.
  for (auto it : old) {
    if (sum <= budget_)
      break;
    sum -= it->second.bytes;
    backend.destroy_texture(it->second.texture);
    entries_.erase(it);
  }
}

void PatternTextures::clear(Backend &backend) {
  for (auto &[key, e] : entries_)
    backend.destroy_texture(e.texture);
  entries_.clear();
}

std::uint64_t PatternTextures::bytes() const noexcept {
  std::uint64_t sum = 0;
  for (const auto &[key, e] : entries_)
    sum += e.bytes;
  return sum;
}

} // namespace gpu
