// Fuzzes the open dispatcher with a whole file, its name chosen by the first byte so that the
// extension routes (native bundle, OpenRaster, PSD, a flat format) are reached as well as the
// content sniffs. Every input either opens within the readers' limits or fails with a text.

#include "io/open_document.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size == 0)
    return 0;
  constexpr std::array<std::string_view, 5> names = {"in.velmar", "in.ora", "in.psd", "in.png",
                                                     "in"};
  const std::string_view name = names[data[0] % names.size()];
  auto opened = io::open_document(name, {data + 1, size - 1}, 100);
  if (opened && (opened->document.size.width == 0 || opened->document.size.height == 0))
    std::abort();
  if (!opened && opened.error().display().empty())
    std::abort();
  return 0;
}
