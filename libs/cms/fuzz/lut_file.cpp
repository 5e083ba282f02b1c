// LUT files from outside, through the dispatching reader. The first input byte picks the file
// name (and so the reader); a small table that loads is written as .cube and read again
// (large ones would spend the run in formatting).
#include "cms/lut_file.hpp"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size == 0)
    return 0;
  static constexpr const char *kNames[] = {"x.cube", "x.look", "x.3dl", "x"};
  const char *name = kNames[data[0] % 4];
  const auto bytes = std::as_bytes(std::span(data + 1, size - 1));
  const auto table = cms::load_lut_file(name, bytes);
  if (table && table->size <= 9)
    (void)cms::parse_cube(cms::write_cube(*table));
  return 0;
}
