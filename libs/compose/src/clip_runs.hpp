#pragma once
// How a layer list falls into clipping runs: each unclipped layer is a base and the clipped
// layers right after it belong to it; a clipped layer with no base below it in the list is a base
// of its own, and so are the clipped layers after it.

#include "doc/layer.hpp"

#include <cstddef>
#include <span>

namespace compose::detail {

// One past the last layer of the run whose base is layers[i].
inline std::size_t clip_run_end(std::span<const doc::Layer> layers, std::size_t i) noexcept {
  std::size_t end = i + 1;
  if (!layers[i].clipped)
    while (end < layers.size() && layers[end].clipped)
      ++end;
  return end;
}

} // namespace compose::detail
