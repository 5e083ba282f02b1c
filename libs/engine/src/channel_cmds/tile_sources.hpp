#pragma once
// A channel source resolved once and then read rectangle by rectangle, so that Apply Image and
// Calculations work tile by tile without a canvas-sized buffer, and the whole-plane readers of
// channel_sources.hpp read through the same road.
//
// Resolving checks everything a read could fail on (the texts of channel_sources.hpp), so a read
// never fails. A source refers to its document, which must outlive it and stay unchanged; `read`
// only reads and may run on any number of threads at once.

#include "channel_cmds/channel_refs.hpp"

#include "geom/rect.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

namespace doc {
struct Layer;
}

namespace engine {

struct TileSource {
  // Writes `planes` planes of the canvas rectangle into `out` (plane k at k x W x H) using
  // `scratch`, which holds scratch_per_pixel x W x H floats of the caller's.
  using Read = std::function<void(const geom::IntRect &rect, std::span<float> out,
                                  std::span<float> scratch)>;
  std::size_t planes = 1;
  std::size_t scratch_per_pixel = 0;
  Read read;

  std::size_t floats_per_pixel() const noexcept { return planes + scratch_per_pixel; }
};

// The reference read on `document`: `layer` is the given layer, `fallback` the layer that
// transparency and masks read without one. With `single`, one grey plane (a composite's luma).
[[nodiscard]] EngineResult<TileSource> resolve_source(const doc::Document &document,
                                                      std::optional<std::uint64_t> layer,
                                                      std::optional<std::uint64_t> fallback,
                                                      const ChannelRef &ref, bool single);

// The source keys of a command ("document", "channel", "layer", "invert") resolved on an open
// document of the active document's size.
[[nodiscard]] EngineResult<TileSource> resolve_source_spec(const Engine &engine,
                                                           const nlohmann::json &spec,
                                                           std::string_view command, bool single);

// The source of "mask" (or the "mask..." flat keys), nothing where read_mask_plane reads none.
[[nodiscard]] EngineResult<std::optional<TileSource>>
resolve_mask_source(const Engine &engine, const nlohmann::json &params, std::string_view command);

// Every plane of the source over the canvas, read tile by tile on the pool.
std::vector<std::vector<float>> read_canvas_planes(const TileSource &source,
                                                   const geom::IntRect &canvas);

} // namespace engine
