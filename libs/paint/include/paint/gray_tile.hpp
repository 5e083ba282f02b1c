#pragma once
// A single-channel 16-bit bitmap: a sampled brush tip, a dual-brush tip, a texture pattern or
// the preview of one. The samples are row by row from the top, shared and never changed once
// built; a well-formed tile holds width × height of them.

#include <cstdint>
#include <memory>
#include <vector>

namespace paint {

struct GrayTile {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::shared_ptr<const std::vector<std::uint16_t>> samples;

  bool well_formed() const noexcept {
    return width != 0 && height != 0 && samples != nullptr &&
           samples->size() == std::uint64_t{width} * height;
  }
};

} // namespace paint
