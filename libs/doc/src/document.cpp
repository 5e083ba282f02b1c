#include "doc/document.hpp"

#include "doc/ids.hpp"

#include <algorithm>

namespace doc {

Document new_document(std::string name, std::uint32_t width, std::uint32_t height,
                      color::ColorMode mode, color::SampleFormat depth) {
  Document document;
  document.id = next_id();
  document.name = std::move(name);
  document.size = {width, height};
  document.mode = mode;
  document.depth = depth;
  return document;
}

geom::IntRect canvas_rect(const Document &document) noexcept {
  constexpr std::uint32_t limit = 2147483647;
  return {0, 0, static_cast<std::int32_t>(std::min(document.size.width, limit)),
          static_cast<std::int32_t>(std::min(document.size.height, limit))};
}

} // namespace doc
