// Embedded profiles come from documents: any bytes must give a context or none, never a crash,
// and a context must convert colours both ways.
#include "color/profile_context.hpp"
#include "color/mode_conversion.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const auto bytes = std::make_shared<const std::vector<std::uint8_t>>(data, data + size);
  const color::ProfileContextPtr context = color::profile_context_cached(bytes);
  if (context) {
    color::with_thread_cmyk_transform(context, [] {
      const color::Rgb rgb = color::cmyk_to_rgb_cached({0.2f, 0.4f, 0.6f, 0.1f});
      (void)color::rgb_to_cmyk_thread(rgb[0], rgb[1], rgb[2]);
    });
  }
  return 0;
}
