#include "png_whole_inflate.hpp"

#include "png_unfilter.hpp"

#include "base/parallel.hpp"
#include "codecs/sample_buffer.hpp"

#include <algorithm>
#include <cstring>
#include <libdeflate.h>
#include <memory>
#include <span>
#include <string_view>

namespace codecs::detail {
namespace {

// The zlib header's first byte for deflate with a 32 KiB window.
constexpr std::uint8_t kDeflate32K = 0x78;
// Bytes of 16-bit samples swapped in one step of a band (even).
constexpr std::size_t kSwapBlockBytes = std::size_t{1} << 20;

std::uint32_t be32_at(const std::uint8_t *p) noexcept {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

struct Chunk {
  std::string_view type;
  std::span<const std::uint8_t> data;
  std::size_t end = 0; // offset just past the checksum
};

// The chunk at `pos` when it is whole and its checksum is right.
std::optional<Chunk> chunk_at(Bytes bytes, std::size_t pos) noexcept {
  if (pos > bytes.size() || bytes.size() - pos < 12)
    return std::nullopt;
  const std::uint32_t length = be32_at(bytes.data() + pos);
  if (length > bytes.size() - pos - 12)
    return std::nullopt;
  const std::uint8_t *type = bytes.data() + pos + 4;
  if (libdeflate_crc32(0, type, std::size_t{length} + 4) != be32_at(type + 4 + length))
    return std::nullopt;
  return Chunk{{reinterpret_cast<const char *>(type), 4},
               bytes.subspan(pos + 8, length),
               pos + 12 + std::size_t{length}};
}

struct Header {
  std::uint32_t width = 0, height = 0;
  std::size_t bpp = 0; // bytes per pixel, the filter distance
  bool sixteen = false;
};

std::optional<Header> plain_header(const Chunk &ihdr) noexcept {
  if (ihdr.type != "IHDR" || ihdr.data.size() != 13)
    return std::nullopt;
  const std::uint8_t *d = ihdr.data.data();
  const int depth = d[8], colour = d[9], interlace = d[12];
  int channels = 0;
  switch (colour) {
  case 0:
    channels = 1;
    break;
  case 2:
    channels = 3;
    break;
  case 4:
    channels = 2;
    break;
  case 6:
    channels = 4;
    break;
  default:
    return std::nullopt; // palette images are expanded by libpng
  }
  if ((depth != 8 && depth != 16) || d[10] != 0 || d[11] != 0 || interlace != 0)
    return std::nullopt;
  return Header{be32_at(d), be32_at(d + 4), static_cast<std::size_t>(channels * depth / 8),
                depth == 16};
}

struct Layout {
  Header header;
  std::vector<std::span<const std::uint8_t>> idat;
  std::size_t compressed = 0;
  std::size_t end = 0;
};

// Walks the chunks: plain header, nothing before the image data that libpng would turn into
// samples, one run of IDAT, and only ancillary chunks up to IEND.
std::optional<Layout> plain_layout(Bytes bytes) {
  auto chunk = chunk_at(bytes, 8);
  if (!chunk)
    return std::nullopt;
  const auto header = plain_header(*chunk);
  if (!header || header->width == 0 || header->height == 0)
    return std::nullopt;
  Layout layout{*header, {}, 0, 0};
  bool after_idat = false;
  for (std::size_t pos = chunk->end;;) {
    chunk = chunk_at(bytes, pos);
    if (!chunk)
      return std::nullopt;
    pos = chunk->end;
    if (chunk->type == "IDAT") {
      if (after_idat)
        return std::nullopt; // IDAT chunks split by another chunk
      layout.idat.push_back(chunk->data);
      layout.compressed += chunk->data.size();
      continue;
    }
    if (!layout.idat.empty())
      after_idat = true;
    if (chunk->type == "IEND") {
      if (layout.idat.empty())
        return std::nullopt;
      layout.end = chunk->end;
      return layout;
    }
    // After the image data libpng stops at a critical chunk it does not expect (and the text
    // read stops there with it) and reads a late eXIf into the metadata.
    const bool critical = (chunk->type[0] & 0x20) == 0;
    if (chunk->type == "tRNS" || chunk->type == "IHDR" ||
        (after_idat && (critical || chunk->type == "eXIf")))
      return std::nullopt;
  }
}

struct DecompressorFree {
  void operator()(libdeflate_decompressor *d) const noexcept { libdeflate_free_decompressor(d); }
};

// The IDAT data as one span, appended chunk by chunk to `joined` (its pages made present
// first) when it comes in several chunks.
std::optional<std::span<const std::uint8_t>> whole_stream(const Layout &layout,
                                                          std::vector<std::uint8_t> &joined) {
  if (layout.idat.size() == 1)
    return layout.idat.front();
  if (!reserve_sample_buffer(joined, layout.compressed))
    return std::nullopt;
  for (const auto &part : layout.idat)
    joined.insert(joined.end(), part.begin(), part.end());
  return std::span<const std::uint8_t>(joined);
}

// A zeroed buffer of `n` bytes, its pages present before the single-threaded inflate.
bool allocate(std::vector<std::uint8_t> &pixels, std::size_t n) noexcept {
  pixels.clear();
  if (!reserve_sample_buffer(pixels, n))
    return false;
  pixels.resize(n);
  return true;
}

// The bytes of every 16-bit sample in [begin, end), eight bytes at a time; `begin` and `end`
// are even.
void swap_sample_bytes(std::uint8_t *p, std::size_t begin, std::size_t end) noexcept {
  constexpr std::uint64_t kLow = 0x00ff00ff00ff00ffu;
  std::size_t i = begin;
  for (; i + 8 <= end; i += 8) {
    std::uint64_t v = 0;
    std::memcpy(&v, p + i, 8);
    v = (v & kLow) << 8 | (v >> 8 & kLow);
    std::memcpy(p + i, &v, 8);
  }
  for (; i + 1 < end; i += 2)
    std::swap(p[i], p[i + 1]);
}

// Big-endian samples to little-endian, in bands on the pool.
void swap_to_little_endian(std::vector<std::uint8_t> &pixels) {
  const std::size_t bytes = pixels.size() & ~std::size_t{1};
  const auto blocks = static_cast<std::int64_t>((bytes + kSwapBlockBytes - 1) / kSwapBlockBytes);
  // No cancel check, so every band runs.
  (void)base::parallel_bands(0, blocks, 1, [&](std::int64_t first, std::int64_t last) {
    const auto begin = static_cast<std::size_t>(first) * kSwapBlockBytes;
    swap_sample_bytes(pixels.data(), begin,
                      std::min(bytes, static_cast<std::size_t>(last) * kSwapBlockBytes));
  });
}

} // namespace

std::optional<std::size_t> inflate_png_whole(Bytes bytes, const DecodeLimits &limits,
                                             std::vector<std::uint8_t> &pixels) {
  const std::optional<Layout> layout = plain_layout(bytes);
  if (!layout)
    return std::nullopt;
  const Header &h = layout->header;
  std::uint64_t row_bytes = 0, stream = 0;
  if (__builtin_mul_overflow(std::uint64_t{h.width}, std::uint64_t{h.bpp}, &row_bytes) ||
      __builtin_mul_overflow(row_bytes + 1, std::uint64_t{h.height}, &stream) ||
      stream > limits.max_alloc)
    return std::nullopt;
  std::vector<std::uint8_t> joined;
  const auto compressed = whole_stream(*layout, joined);
  // Deflate with a 32 KiB window only: libdeflate reads any stream with its whole window,
  // where libpng holds a stream to the smaller window its header declares.
  if (!compressed || compressed->empty() || compressed->front() != kDeflate32K ||
      !allocate(pixels, static_cast<std::size_t>(stream)))
    return std::nullopt;
  const std::unique_ptr<libdeflate_decompressor, DecompressorFree> inflater(
      libdeflate_alloc_decompressor());
  if (!inflater)
    return std::nullopt;
  std::size_t read = 0, written = 0;
  if (libdeflate_zlib_decompress_ex(inflater.get(), compressed->data(), compressed->size(),
                                    pixels.data(), pixels.size(), &read,
                                    &written) != LIBDEFLATE_SUCCESS ||
      read != compressed->size() || written != pixels.size())
    return std::nullopt;
  const auto rows = static_cast<std::size_t>(h.height);
  const auto width = static_cast<std::size_t>(row_bytes);
  if (!unfilter_png_rows(pixels.data(), rows, width, h.bpp))
    return std::nullopt;
  pixels.resize(rows * width);
  if (h.sixteen)
    swap_to_little_endian(pixels);
  return layout->end;
}

} // namespace codecs::detail
