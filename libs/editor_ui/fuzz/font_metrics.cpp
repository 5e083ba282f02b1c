// Font files come from the system's font folders: the vertical metrics reader must stay inside
// whatever bytes it is given.

#include "editor_ui/fonts.hpp"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  for (std::uint32_t face = 0; face < 3; ++face)
    (void)ui::font_vertical_metrics(bytes, face);
  return 0;
}
