// Fuzzes the open body over file bytes held in memory: decoding, the one-layer document built
// from the flat image, and the layer preparation. Files whose headers announce more than four
// million pixels (or that have no header-only size) are skipped so that a run stays in memory.

#include "engine/file_open.hpp"

#include "codecs/probe.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const codecs::Bytes bytes{data, size};
  const auto announced = codecs::probe_image_size(bytes);
  if (!announced || std::uint64_t{announced->first} * announced->second > (1u << 22))
    return 0;
  int checks = 0;
  const engine::JobControl control{[&] { return ++checks > 1000000; }, {}};
  auto opened = engine::open_file_job_body(
      "fuzz", std::make_shared<const std::vector<std::uint8_t>>(data, data + size), 100, control);
  if (opened) {
    const doc::Document &document = opened->document;
    if (document.layers.size() != 1 ||
        !std::holds_alternative<doc::RasterContent>(document.layers[0].content))
      __builtin_trap();
    const auto &surface = std::get<doc::RasterContent>(document.layers[0].content).surface;
    if (!surface.format.alpha || surface.format.mode != document.mode)
      __builtin_trap();
  }
  return 0;
}
