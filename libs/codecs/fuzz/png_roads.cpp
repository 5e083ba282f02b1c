// Fuzzes the PNG decode against libpng's streamed rows: whichever road the decode takes (one
// inflate call for plain files, streaming for the rest), its pixels must be libpng's, and it
// must not decode a file libpng refuses. Seeds: the PNG files make_decode_seeds.sh writes.

#include "codecs/decode.hpp"

#include "fuzz_limits.hpp"

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <png.h>
#include <vector>
#include <zlib.h>

namespace {

struct Source {
  const std::uint8_t *data;
  std::size_t size, pos;
};

void on_read(png_structp png, png_bytep out, png_size_t n) {
  auto *s = static_cast<Source *>(png_get_io_ptr(png));
  if (n > s->size - s->pos)
    png_error(png, "short file");
  std::memcpy(out, s->data + s->pos, n);
  s->pos += n;
}

void on_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void on_warning(png_structp, png_const_charp) {}

// The rows as the decoder asks libpng for them, with its checksum rules; nullopt when libpng
// fails reading the image (what happens after the image data is the decoder's own business).
// `too_large` is set, and nothing read, for images beyond the allocation limit.
std::optional<std::vector<std::uint8_t>> streamed(const std::uint8_t *data, std::size_t size,
                                                  const codecs::DecodeLimits &limits,
                                                  bool &too_large) {
  Source source{data, size, 0};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, on_error, on_warning);
  png_infop info = png_create_info_struct(png);
  std::vector<std::uint8_t> pixels;
  std::vector<png_bytep> rows;
  bool ok = false;
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_set_read_fn(png, &source, on_read);
    png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
    png_set_chunk_malloc_max(png, static_cast<png_alloc_size_t>(limits.max_alloc));
    png_set_crc_action(png, PNG_CRC_DEFAULT, PNG_CRC_WARN_DISCARD);
    png_read_info(png, info);
    png_set_expand(png);
    png_set_swap(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const std::size_t row_bytes = png_get_rowbytes(png, info);
    const std::size_t height = png_get_image_height(png, info);
    too_large = row_bytes * height > limits.max_alloc;
    if (!too_large) {
      pixels.resize(row_bytes * height);
      for (std::size_t y = 0; y < height; ++y)
        rows.push_back(pixels.data() + y * row_bytes);
      png_read_image(png, rows.data());
      ok = true;
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return ok ? std::optional(std::move(pixels)) : std::nullopt;
}

// The input with every whole chunk's checksum made right, so that mutated image data reaches
// both inflaters instead of stopping at a checksum. Nullopt for a chunk that claims more than
// the allocation limit beyond the end of the file: libpng allocates a text chunk's length
// before reading it, which is not what this target is about.
std::optional<std::vector<std::uint8_t>> with_checksums(const std::uint8_t *data,
                                                        std::size_t size) {
  std::vector<std::uint8_t> png(data, data + size);
  for (std::size_t pos = 8; pos + 12 <= png.size();) {
    const std::uint32_t length = std::uint32_t{png[pos]} << 24 | std::uint32_t{png[pos + 1]} << 16 |
                                 std::uint32_t{png[pos + 2]} << 8 | png[pos + 3];
    if (length > codecs::fuzz::fuzz_limits().max_alloc)
      return std::nullopt;
    if (length > png.size() - pos - 12)
      break;
    const auto crc = static_cast<std::uint32_t>(crc32(0, png.data() + pos + 4, length + 4));
    for (int k = 0; k < 4; ++k)
      png[pos + 8 + length + static_cast<std::size_t>(k)] =
          static_cast<std::uint8_t>(crc >> (24 - 8 * k));
    pos += 12 + std::size_t{length};
  }
  return png;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *raw, std::size_t raw_size) {
  const std::optional<std::vector<std::uint8_t>> png = with_checksums(raw, raw_size);
  if (!png)
    return 0;
  const std::uint8_t *data = png->data();
  const std::size_t size = png->size();
  codecs::DecodeLimits limits = codecs::fuzz::fuzz_limits();
  limits.keep_orientation = true; // the rows as stored
  auto image = codecs::decode_image({data, size}, codecs::ImageFormat::Png, limits);
  if (!image)
    return 0;
  bool too_large = false;
  const auto reference = streamed(data, size, limits, too_large);
  if (too_large)
    return 0;
  if (!reference || *reference != image->samples)
    __builtin_trap();
  return 0;
}
