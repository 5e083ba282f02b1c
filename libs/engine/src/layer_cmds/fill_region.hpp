#pragma once
// Painting one colour into the part of a surface inside a rectangle, through an optional
// coverage mask, every pixel keeping its alpha: how pixels leave a layer that has no
// transparency, and how a lifted selection's hole is filled. Tiles are worked on the pool
// independently; wholly covered tiles of an opaque fill share one solid tile, tiles whose
// pixels do not change keep their shared data, and the surface changes only once every tile is
// done, so a failure (memory only) leaves it as it was.

#include "engine/engine_error.hpp"

#include "geom/rect.hpp"
#include "raster/surface.hpp"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

// `colour`: display red, green, blue and the fill's strength (1 = full).
[[nodiscard]] EngineResult<void> fill_region_with_color(raster::Surface &surface,
                                                        const geom::IntRect &region,
                                                        const std::array<float, 4> &colour,
                                                        const raster::Surface *mask);

// The memory the fill asks for. A gate installed by FillMemoryGateScope sees each request before
// the allocator does and may refuse it, which the fill then reports as the allocator's failure:
// the refusals can so be tested without asking for impossible sizes. Without a gate every
// request goes to the allocator. The gate is called from the pool's workers too.
enum class FillRequest : std::uint8_t { TileList, SolidTile, TemplateTile, TileCopy };
using FillMemoryGate = std::function<bool(FillRequest request, std::uint64_t bytes)>;

class FillMemoryGateScope {
public:
  explicit FillMemoryGateScope(FillMemoryGate gate);
  ~FillMemoryGateScope();
  FillMemoryGateScope(const FillMemoryGateScope &) = delete;
  FillMemoryGateScope &operator=(const FillMemoryGateScope &) = delete;

private:
  FillMemoryGate gate_;
  const FillMemoryGate *previous_;
};

// Room for `count` tile keys, or the refusal "not enough memory for {label} (...)".
[[nodiscard]] EngineResult<std::vector<raster::TileKey>>
reserve_fill_tiles(std::uint64_t count, std::string_view label = "filling pixels");

// True when every pixel of the rectangle of the one-channel mask is at the full value.
bool region_fully_set(const raster::Surface &mask, const geom::IntRect &rect);

// What every tile of one masked fill shares; all of it is only read by the workers but `stop`.
struct MaskedFill {
  const raster::Surface &target;
  geom::IntRect rect;
  const raster::Surface *mask = nullptr; // one channel, read as coverage
  std::vector<float> colour;             // the fill colour in the target's colour channels
  float strength = 1;                    // the colour's alpha
  bool keep_alpha = true;
  raster::TilePtr solid;        // a whole tile of the colour, for wholly covered tiles
  raster::TilePtr default_tile; // a whole tile of the default pixel, where the target has none
  std::string_view label;       // names the work in memory errors
  std::atomic<bool> &stop;      // set on the first failure; the other tiles are then skipped
};

// For each tile of the run, in order, its new tile or nothing when it stays as it is; the
// memory error sets the stop flag.
[[nodiscard]] EngineResult<std::vector<std::pair<raster::TileKey, raster::TilePtr>>>
fill_masked_color_tiles(std::span<const raster::TileKey> run, const MaskedFill &fill);

} // namespace engine
