#pragma once
// The compositor's context of one compositing call (or one preview): the document's pattern list
// and a cache of pattern tiles, each pattern converted to premultiplied RGBA floats at most once
// while the cache has room. The cache is guarded by a lock of its own, so one context can serve
// several threads; conversion runs outside the lock and each slot is filled exactly once.

#include "compose/pattern_sample.hpp"
#include "doc/pattern.hpp"
#include "pixel/pixel_format.hpp"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

namespace compose {

using PatternList = std::shared_ptr<const std::vector<doc::Pattern>>;

// Pattern tiles of more pixels than this are refused.
inline constexpr std::uint64_t kMaxPatternPixels = 0x4000000;
// The tile budget of preview contexts.
inline constexpr std::uint64_t kPreviewTileBudget = 0x4000000;
// Slots a context keeps at most.
inline constexpr std::size_t kMaxCachedTiles = 64;

// Light of the document: angle and altitude in degrees.
struct GlobalLight {
  float angle = 120;
  float altitude = 30;
};

class RenderContext {
public:
  RenderContext(PatternList patterns, std::uint64_t tile_budget, color::ColorMode mode);

  const PatternList &patterns() const noexcept { return patterns_; }
  color::ColorMode color_mode() const noexcept { return mode_; }
  std::uint64_t tile_budget() const noexcept { return budget_; }
  std::uint64_t used_bytes() const;
  std::size_t cached_slots() const;

  // The document's global light, which the effect maps of this call are lit with.
  GlobalLight global_light;

private:
  struct Slot {
    std::once_flag filled;
    std::shared_ptr<const Tile> tile;
  };
  friend std::shared_ptr<const Tile> pattern_tile(RenderContext &, std::string_view,
                                                  std::string_view);

  PatternList patterns_;
  std::uint64_t budget_;
  color::ColorMode mode_;
  mutable std::mutex lock_;
  std::map<const doc::Pattern *, std::shared_ptr<Slot>> cache_;
  std::uint64_t used_ = 0;
};

// The tile of the pattern named by id (first) or name; none when it cannot be found, is empty or
// has more than kMaxPatternPixels pixels.
[[nodiscard]] std::shared_ptr<const Tile> pattern_tile(RenderContext &context, std::string_view id,
                                                       std::string_view name);

// The pattern's pixels as straight-alpha display RGBA, shown as a document of `mode` holds them;
// empty for an empty or oversized pattern.
[[nodiscard]] std::vector<std::array<float, 4>> pattern_display_pixels(const doc::Pattern &pattern,
                                                                       color::ColorMode mode);

} // namespace compose
