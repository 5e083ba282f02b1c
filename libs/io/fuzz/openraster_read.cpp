// Fuzzes the OpenRaster reader two ways, chosen by the first byte: the rest as a whole file, or
// the rest as "stack.xml" inside an archive that also holds a small picture "a.png", so that
// the layer walk, the attributes and the picture placement are reached. Every input either
// opens with layers inside the canvas limits or fails with a text.

#include "io/openraster_read.hpp"
#include "io/rgba_png.hpp"

#include "format/zip_writer.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace {

std::vector<std::uint8_t> archive_around(std::span<const std::uint8_t> stack) {
  static const std::vector<std::uint8_t> picture = [] {
    const std::vector<compose::Pixel> pixels(6, compose::Pixel{0.25f, 0.5f, 0.75f, 1});
    return io::encode_rgba_png(3, 2, pixels, false).value();
  }();
  constexpr std::string_view mimetype = "image/openraster";
  format::ZipWriter writer;
  (void)writer.add_stored(
      "mimetype", {reinterpret_cast<const std::uint8_t *>(mimetype.data()), mimetype.size()});
  (void)writer.add_stored("a.png", picture);
  (void)writer.add_stored("stack.xml", stack);
  return std::move(writer).finish().value();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size == 0)
    return 0;
  const std::span<const std::uint8_t> rest(data + 1, size - 1);
  const std::vector<std::uint8_t> bytes =
      data[0] & 1 ? archive_around(rest) : std::vector<std::uint8_t>(rest.begin(), rest.end());
  (void)io::looks_like_openraster(bytes);
  auto read = io::read_openraster("fuzz.ora", bytes);
  if (read && (read->document.size.width == 0 || read->document.size.width > 300000 ||
               read->document.size.height == 0 || read->document.size.height > 300000))
    std::abort();
  if (!read && read.error().display().empty())
    std::abort();
  return 0;
}
