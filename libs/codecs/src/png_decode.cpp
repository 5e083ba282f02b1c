// PNG reading over libpng. libpng reports errors by longjmp, so every libpng call runs inside
// `guarded`, whose frames hold no objects with destructors; buffers live outside it.

#include "alloc.hpp"
#include "byte_order.hpp"
#include "codecs/decode_limits.hpp"
#include "codecs/png.hpp"
#include "header_probes.hpp"
#include "png_chunks.hpp"
#include "png_whole_inflate.hpp"

#include <csetjmp>
#include <cstring>
#include <fmt/format.h>
#include <limits>
#include <png.h>

namespace codecs {
namespace {

constexpr ImageFormat kPng = ImageFormat::Png;

struct ReadState {
  Bytes data;
  std::size_t pos = 0;
  char error[256] = {};
};

void on_error(png_structp png, png_const_charp message) {
  auto *state = static_cast<ReadState *>(png_get_error_ptr(png));
  std::snprintf(state->error, sizeof state->error, "%s", message);
  png_longjmp(png, 1);
}
void on_warning(png_structp, png_const_charp) {}

void on_read(png_structp png, png_bytep out, png_size_t length) {
  auto *state = static_cast<ReadState *>(png_get_io_ptr(png));
  if (length > state->data.size() - state->pos)
    png_error(png, "unexpected end of file");
  std::memcpy(out, state->data.data() + state->pos, length);
  state->pos += length;
}

bool is_memory_error(const char *text) {
  const std::string_view t(text);
  return t.find("memory") != std::string_view::npos ||
         t.find("too large") != std::string_view::npos;
}

CodecError decoder_error(const ReadState &s) {
  if (is_memory_error(s.error))
    return CodecError::limit("PNG decoder memory limit");
  return CodecError::malformed(kPng, s.error);
}

struct PngHandle {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PngHandle() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

template <class F> bool guarded(png_structp png, F &&f) {
  if (setjmp(png_jmpbuf(png)))
    return false;
  f();
  return true;
}

int samples_for_color_type(int color_type) {
  switch (color_type) {
  case 0:
  case 3:
    return 1;
  case 2:
    return 3;
  case 4:
    return 2;
  case 6:
    return 4;
  default:
    return 4;
  }
}

std::uint64_t sat_mul(std::uint64_t a, std::uint64_t b) {
  std::uint64_t r = 0;
  return __builtin_mul_overflow(a, b, &r) ? std::numeric_limits<std::uint64_t>::max() : r;
}

// Size checks from the IHDR chunk before libpng reads anything further.
CodecResult<void> check_header(Bytes bytes, const DecodeLimits &limits) {
  if (bytes.size() < 33 || std::memcmp(bytes.data() + 12, "IHDR", 4) != 0)
    return {}; // libpng reports the missing header itself
  const std::uint32_t w = detail::be32(bytes.data() + 16), h = detail::be32(bytes.data() + 20);
  const int depth = bytes[24], color_type = bytes[25];
  if (auto ok = check_decode_limits(limits, w, h, 8); !ok)
    return fail(ok.error());
  const std::uint64_t bits =
      sat_mul(sat_mul(sat_mul(w, h), static_cast<std::uint64_t>(depth)),
              static_cast<std::uint64_t>(samples_for_color_type(color_type)));
  const std::uint64_t raw = bits / 8 + (bits % 8 != 0 ? 1 : 0);
  std::uint64_t budget = sat_mul(bytes.size(), 1100);
  if (__builtin_add_overflow(budget, 1'048'576, &budget))
    budget = std::numeric_limits<std::uint64_t>::max();
  if (raw > budget)
    return fail(CodecError::limit(
        fmt::format("a {} byte file cannot hold {} bytes of image data", bytes.size(), raw)));
  return {};
}

// Image count of an animated file: acTL frame count, plus one when the default image is not
// the first frame (no fcTL before the first IDAT). 1 without acTL.
std::uint64_t png_image_count(Bytes bytes) {
  std::optional<std::uint32_t> frames;
  bool fctl_before_idat = false;
  detail::walk_png_chunks(bytes, [&](const detail::PngChunk &c) {
    if (c.type == "IDAT")
      return false;
    if (c.type == "acTL" && c.data.size() >= 8 && !frames)
      frames = detail::be32(c.data.data());
    if (c.type == "fcTL")
      fctl_before_idat = true;
    return true;
  });
  if (!frames)
    return 1;
  return std::uint64_t{*frames} + (fctl_before_idat ? 0 : 1);
}

std::optional<float> dpi_from_ppm(std::uint32_t ppm) {
  const double c = static_cast<double>(0.0254f);
  const double d = ppm * c;
  const double r = std::round(d);
  return static_cast<float>(std::round(r / c) == ppm ? r : d);
}

// The layout of libpng's expanded output rows.
CodecResult<ChannelLayout> output_layout(int color_type, int depth) {
  ChannelLayout layout;
  switch (color_type) {
  case PNG_COLOR_TYPE_GRAY:
    layout = ChannelLayout::Gray;
    break;
  case PNG_COLOR_TYPE_GRAY_ALPHA:
    layout = ChannelLayout::GrayA;
    break;
  case PNG_COLOR_TYPE_RGB:
    layout = ChannelLayout::Rgb;
    break;
  case PNG_COLOR_TYPE_RGBA:
    layout = ChannelLayout::Rgba;
    break;
  default:
    return fail(CodecError::malformed(kPng, "palette was not expanded"));
  }
  if (depth != 8 && depth != 16)
    return fail(CodecError::malformed(kPng, fmt::format("unexpected output bit depth {}", depth)));
  return layout;
}

// ICC, EXIF, resolution and text from what libpng has read so far.
CodecResult<void> read_info_metadata(const PngHandle &h, const ReadState &state,
                                     const DecodeLimits &limits, ImageMetadata &metadata,
                                     std::optional<ByteBlock> &icc_out) {
  png_charp icc_name = nullptr;
  int icc_compression = 0;
  png_bytep icc = nullptr;
  png_uint_32 icc_len = 0;
  if (png_get_iCCP(h.png, h.info, &icc_name, &icc_compression, &icc, &icc_len) && icc)
    icc_out = ByteBlock(icc, icc + icc_len);
  png_bytep exif = nullptr;
  png_uint_32 exif_len = 0;
  if (png_get_eXIf_1(h.png, h.info, &exif_len, &exif) && exif)
    metadata.exif = ByteBlock(exif, exif + exif_len);
  png_uint_32 ppm_x = 0, ppm_y = 0;
  int unit = 0;
  if (png_get_pHYs(h.png, h.info, &ppm_x, &ppm_y, &unit) && unit == PNG_RESOLUTION_METER &&
      ppm_x != 0 && ppm_y != 0)
    metadata.resolution = Resolution{*dpi_from_ppm(ppm_x), *dpi_from_ppm(ppm_y)};
  if (state.pos > state.data.size())
    return fail(CodecError::malformed(kPng, "invalid PNG reader position"));
  return read_png_text(state.data.first(state.pos), limits.max_alloc, metadata);
}

std::optional<LoadWarning> frames_warning(Bytes bytes) {
  const std::uint64_t count = png_image_count(bytes);
  if (count < 2)
    return std::nullopt;
  return LoadWarning::frames(count <= 0xFFFFFFFFu
                                 ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(count))
                                 : std::nullopt);
}

// The text chunks behind the image data, as a chunk stream of their own (signature first) for
// the text reader; none when the chunk lengths do not lead to IEND or an EXIF chunk stands
// behind the image data. Reads only the chunk headers and the text chunks.
std::optional<ByteBlock> late_text_chunks(Bytes bytes) {
  ByteBlock out(bytes.begin(), bytes.begin() + std::min<std::size_t>(8, bytes.size()));
  std::size_t pos = 8;
  bool image_data = false;
  while (pos <= bytes.size() && bytes.size() - pos >= 12) {
    const std::uint32_t length = detail::be32(bytes.data() + pos);
    if (length > bytes.size() - pos - 12)
      return std::nullopt;
    const std::string_view type(reinterpret_cast<const char *>(bytes.data() + pos + 4), 4);
    if (type == "IEND")
      return out;
    if (type == "IDAT") {
      image_data = true;
    } else if (image_data && type == "eXIf") {
      return std::nullopt;
    } else if (image_data && (type == "tEXt" || type == "zTXt" || type == "iTXt")) {
      const auto chunk = bytes.subspan(pos, 12 + std::size_t{length});
      out.insert(out.end(), chunk.begin(), chunk.end());
    }
    pos += 12 + std::size_t{length};
  }
  return std::nullopt;
}

} // namespace

CodecResult<FlatImage> decode_png(Bytes bytes, const DecodeLimits &limits) {
  if (auto ok = check_header(bytes, limits); !ok)
    return fail(ok.error());
  ReadState state{bytes, 0, {}};
  PngHandle h;
  h.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, on_error, on_warning);
  if (!h.png)
    return fail(CodecError::limit("PNG decoder memory limit"));
  h.info = png_create_info_struct(h.png);
  if (!h.info)
    return fail(CodecError::limit("PNG decoder memory limit"));
  png_uint_32 width = 0, height = 0;
  int depth = 0, color_type = 0, channels = 0;
  png_size_t row_bytes = 0;
  const bool header_ok = guarded(h.png, [&] {
    png_set_read_fn(h.png, &state, on_read);
    // libpng sizes its row buffers from an IHDR it may find behind other chunks, where the
    // header check does not look: it holds the dimensions to the decode limits itself.
    png_set_user_limits(h.png, std::min<std::uint32_t>(limits.max_width, 0x7fffffff),
                        std::min<std::uint32_t>(limits.max_height, 0x7fffffff));
    png_set_chunk_malloc_max(h.png, static_cast<png_alloc_size_t>(
                                        std::min<std::uint64_t>(limits.max_alloc, PNG_SIZE_MAX)));
    png_set_crc_action(h.png, PNG_CRC_DEFAULT, PNG_CRC_WARN_DISCARD);
    png_read_info(h.png, h.info);
    png_set_expand(h.png);
    png_set_swap(h.png);
    png_set_interlace_handling(h.png);
    png_read_update_info(h.png, h.info);
    width = png_get_image_width(h.png, h.info);
    height = png_get_image_height(h.png, h.info);
    depth = png_get_bit_depth(h.png, h.info);
    color_type = png_get_color_type(h.png, h.info);
    channels = png_get_channels(h.png, h.info);
    row_bytes = png_get_rowbytes(h.png, h.info);
  });
  if (!header_ok)
    return fail(decoder_error(state));
  auto layout = output_layout(color_type, depth);
  if (!layout)
    return fail(layout.error());
  // The header check reads IHDR where the signature leaves it; libpng also finds it behind other
  // chunks, so the limits hold again for the header libpng read.
  if (auto ok = check_decode_limits_for(limits, width, height, *layout,
                                        depth == 16 ? SampleType::U16 : SampleType::U8);
      !ok)
    return fail(ok.error());
  if (row_bytes != std::size_t{width} * channels * (depth / 8))
    return fail(CodecError::malformed(kPng, "image too large"));
  std::uint64_t total = 0;
  if (__builtin_mul_overflow(std::uint64_t{row_bytes}, std::uint64_t{height}, &total))
    return fail(CodecError::malformed(kPng, "image too large"));
  // Plain files inflate in one call; every other file, and any the one call declines, streams.
  std::vector<std::uint8_t> pixels;
  if (const auto end = detail::inflate_png_whole(bytes, limits, pixels);
      end && pixels.size() == total) {
    state.pos = *end; // where the streaming reader stops: just past IEND
  } else {
    auto buffer = detail::alloc_image(total);
    if (!buffer)
      return fail(buffer.error());
    pixels = std::move(*buffer);
    std::vector<png_bytep> rows(height);
    for (png_uint_32 y = 0; y < height; ++y)
      rows[y] = pixels.data() + std::size_t{y} * row_bytes;
    if (!guarded(h.png, [&] { png_read_image(h.png, rows.data()); }))
      return fail(decoder_error(state));
    if (!guarded(h.png, [&] { png_read_end(h.png, nullptr); }) && is_memory_error(state.error))
      return fail(CodecError::limit("PNG decoder memory limit"));
  }

  auto image = new_flat_image(
      width, height, *layout,
      FlatSamples{depth == 16 ? SampleType::U16 : SampleType::U8, std::move(pixels)});
  if (!image)
    return image;
  if (auto ok = read_info_metadata(h, state, limits, image->metadata, image->icc); !ok)
    return fail(ok.error());
  if (auto frames = frames_warning(bytes))
    image->warnings.push_back(*frames);
  return image;
}

namespace detail {

// libpng reads up to the first IDAT; the rest of the file is only walked by its chunk lengths,
// its text chunks read as the decode reads them. EXIF behind the image data, or a chunk list
// that does not reach IEND, is left to the decode (it would read it, or fail on the cut data).
CodecResult<ImageHeader> probe_png_header(Bytes bytes, const DecodeLimits &limits) {
  if (auto ok = check_header(bytes, limits); !ok)
    return fail(ok.error());
  const std::optional<ByteBlock> late_text = late_text_chunks(bytes);
  if (!late_text)
    return fail(CodecError::decode(kPng, "cut off, or EXIF behind the image data"));
  ReadState state{bytes, 0, {}};
  PngHandle h;
  h.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, on_error, on_warning);
  if (!h.png)
    return fail(CodecError::limit("PNG decoder memory limit"));
  h.info = png_create_info_struct(h.png);
  if (!h.info)
    return fail(CodecError::limit("PNG decoder memory limit"));
  ImageHeader header;
  int depth = 0, color_type = 0;
  const bool header_ok = guarded(h.png, [&] {
    png_set_read_fn(h.png, &state, on_read);
    png_set_user_limits(h.png, 0x7fffffff, 0x7fffffff);
    png_set_chunk_malloc_max(h.png, static_cast<png_alloc_size_t>(
                                        std::min<std::uint64_t>(limits.max_alloc, PNG_SIZE_MAX)));
    png_set_crc_action(h.png, PNG_CRC_DEFAULT, PNG_CRC_WARN_DISCARD);
    png_read_info(h.png, h.info);
    png_set_expand(h.png);
    png_read_update_info(h.png, h.info);
    header.width = png_get_image_width(h.png, h.info);
    header.height = png_get_image_height(h.png, h.info);
    depth = png_get_bit_depth(h.png, h.info);
    color_type = png_get_color_type(h.png, h.info);
  });
  if (!header_ok)
    return fail(decoder_error(state));
  auto layout = output_layout(color_type, depth);
  if (!layout)
    return fail(layout.error());
  header.layout = *layout;
  header.sample_type = depth == 16 ? SampleType::U16 : SampleType::U8;
  if (auto ok = check_decode_limits(limits, header.width, header.height,
                                    std::uint64_t(channel_count(header.layout)) *
                                        bytes_per_sample(header.sample_type));
      !ok)
    return fail(ok.error());
  if (auto ok = read_info_metadata(h, state, limits, header.metadata, header.icc); !ok)
    return fail(ok.error());
  if (auto ok = read_png_text(*late_text, limits.max_alloc, header.metadata); !ok)
    return fail(ok.error());
  if (auto frames = frames_warning(bytes))
    header.warnings.push_back(*frames);
  return header;
}

} // namespace detail

} // namespace codecs
