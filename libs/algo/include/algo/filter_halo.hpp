#pragma once
// The halo rule of every filter kind: how many source pixels around a target rectangle a run
// must read so that tiles join without seams, the source rectangle that follows, and the tile
// edge the executor uses. Kinds whose result depends on the whole area (distortions, Radial and
// Spin Blur, Tiles, Offset) have a Whole halo and read the whole bounds. Halos of odd values
// saturate instead of wrapping; no rule fails.

#include "algo/filter_kind.hpp"
#include "geom/rect.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

namespace algo {

struct FilterMargin {
  bool whole = false;      // the kind reads the union of the bounds and the target
  std::int32_t pixels = 0; // otherwise this many pixels on every side

  static constexpr FilterMargin whole_area() noexcept { return {true, 0}; }
  static constexpr FilterMargin of(std::int32_t n) noexcept { return {false, n}; }
  friend constexpr bool operator==(const FilterMargin &, const FilterMargin &) = default;
};

std::string_view filter_kind_name(const FilterKind &kind) noexcept;
// The key of the kind's JSON record ("gaussianBlur", ...).
std::string_view filter_serialized_name(const FilterKind &kind) noexcept;

FilterMargin filter_margin(const FilterKind &kind) noexcept;
// As filter_margin, except that a Relight with intensity != 0 sizes its halo by the bounds.
FilterMargin filter_margin_in_bounds(const FilterKind &kind, const geom::IntRect &bounds) noexcept;

// The source pixels a run over target reads (not intersected with the bounds); the bounds for
// Whole kinds and Fibers; {0, 0, 0, 0} for an empty target; intersected with the clip when given.
geom::IntRect filter_source_rect(const FilterKind &kind, const geom::IntRect &target,
                                 const geom::IntRect &bounds,
                                 const std::optional<geom::IntRect> &clip) noexcept;

// The executor's square tile edge for a halo: 256 up to a halo of 128, then 2n rounded up to a
// multiple of 64, at most 2048.
std::int32_t filter_tile_size(const FilterMargin &margin) noexcept;

} // namespace algo
