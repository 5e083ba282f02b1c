#pragma once
// The textures of the document patterns that pattern fills sample, kept between composes. An
// entry is found by the pattern's id, name and the compositing mode, and is reused while the
// pattern's size, tiles (by identity) and default pixel are those it was made from; an edit of a
// pattern makes a new texture on its next use. After every compose, entries unused for more
// than 239 composes go, then the least recently used ones while the cache exceeds its budget;
// entries used in the current compose always stay. Textures hold premultiplied RGBA floats.

#include "gpu/backend.hpp"

#include "doc/pattern.hpp"
#include "pixel/pixel_format.hpp"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace gpu {

class PatternTextures {
public:
  explicit PatternTextures(std::uint64_t budget = 268'435'456) : budget_(budget) {}

  // The pattern's texture, made and uploaded when missing or stale; 0 when it cannot be made.
  [[nodiscard]] TextureId texture(Backend &backend, const doc::Pattern &pattern,
                                  color::ColorMode mode, std::uint64_t document,
                                  std::uint64_t compose);
  void trim(Backend &backend, std::uint64_t compose);
  void clear(Backend &backend);
  [[nodiscard]] std::uint64_t bytes() const noexcept;
  [[nodiscard]] std::size_t size() const noexcept { return entries_.size(); }

private:
  struct Entry {
    std::uint64_t fingerprint = 0;
    std::vector<std::uint8_t> default_pixel;
    TextureId texture = 0;
    std::uint64_t document = 0;
    std::uint64_t last_used = 0;
    std::uint64_t bytes = 0;
  };
  std::map<std::string, Entry> entries_;
  std::uint64_t budget_;
};

// (width << 32 | height), then each stored tile's coordinates and identity mixed in.
[[nodiscard]] std::uint64_t pattern_fingerprint(const doc::Pattern &pattern);

} // namespace gpu
