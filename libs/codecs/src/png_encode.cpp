// PNG writing over libpng. The header and ancillary chunks always come from libpng; the image
// data of interlaced and large images is compressed here and appended as one IDAT chunk.

#include "codecs/exif.hpp"
#include "codecs/png.hpp"
#include "codecs/xmp.hpp"
#include "png_writer.hpp"
#include "writer_support.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <png.h>
#include <zlib.h>

namespace codecs {
namespace {

constexpr ImageFormat kPng = ImageFormat::Png;
// Counted in sample bytes, not pixels: a 128 x 128 RGBA image of 8 bits just reaches it.
constexpr std::size_t kParallelThreshold = 65536;

// Maps the options 0, 1, 2, 3 to zlib levels 0, 1, 6, 9; anything above 3 is treated as 3.
int zlib_level(std::uint8_t compression) {
  constexpr int levels[] = {0, 1, 6, 9};
  return levels[std::min<int>(compression, 3)];
}

int color_type_for(ChannelLayout l) {
  switch (l) {
  case ChannelLayout::Gray:
    return PNG_COLOR_TYPE_GRAY;
  case ChannelLayout::GrayA:
    return PNG_COLOR_TYPE_GRAY_ALPHA;
  case ChannelLayout::Rgb:
    return PNG_COLOR_TYPE_RGB;
  default:
    return PNG_COLOR_TYPE_RGBA;
  }
}

// One inch is 0.0254 m, so 300 dpi becomes 11811 pixels per metre. The clamp runs in double
// because a float cannot hold 4294967295 exactly, and it keeps the cast in range for huge values.
std::uint32_t ppm_from_dpi(float dpi) {
  const float v = std::round(dpi / 0.0254f);
  return static_cast<std::uint32_t>(std::clamp(static_cast<double>(v), 0.0, 4294967295.0));
}

bool latin1_key(std::string_view key) {
  if (key.empty() || key.size() > 79)
    return false;
  for (unsigned char c : key)
    if (!((c >= 32 && c <= 126) || c >= 161))
      return false;
  return true;
}

// The UTF-8 text as Latin-1 when every character lies in U+0000..U+00FF.
std::optional<std::string> utf8_to_latin1(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if ((c == 0xC2 || c == 0xC3) && i + 1 < s.size()) {
      // C2 covers U+0080 to U+00BF and C3 covers U+00C0 to U+00FF: the bytes C3 A9 give (3 << 6) |
      // 0x29 = 0xE9. A lead byte at the very end of the text falls through to nullopt.
      out.push_back(static_cast<char>(((c & 0x03) << 6) | (s[++i] & 0x3F)));
    } else {
      return std::nullopt;
    }
  }
  return out;
}

// Image rows as the file stores them: 16-bit samples big-endian.
std::vector<std::uint8_t> file_order_samples(const FlatImage &image) {
  std::vector<std::uint8_t> out = image.samples;
  // write_png asks libpng for no byte swap, and the streams compressed here take the bytes as they
  // stand, so the order has to be right before either path.
  if (image.sample_type == SampleType::U16)
    for (std::size_t i = 0; i + 1 < out.size(); i += 2)
      std::swap(out[i], out[i + 1]);
  return out;
}

// Builds the uncompressed image data of an interlaced PNG: the seven passes in turn, each row led
// by a filter byte of 0 (no filter). Each entry of passes is x start, y start, x step, y step. In
// a 3 x 3 image passes 2 and 3 start outside and add nothing, not even filter bytes; the other
// five give 6 rows, so at one byte per pixel the stream is 6 + 9 = 15 bytes.
std::vector<std::uint8_t> adam7_stream(const std::uint8_t *samples, std::uint32_t w,
                                       std::uint32_t h, std::size_t bpp) {
  constexpr std::uint32_t passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                          {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
  std::vector<std::uint8_t> out;
  for (const auto &p : passes) {
    if (p[0] >= w || p[1] >= h)
      continue;
    for (std::uint32_t y = p[1]; y < h; y += p[3]) {
      out.push_back(0);
      for (std::uint32_t x = p[0]; x < w; x += p[2]) {
        const std::uint8_t *px = samples + (std::size_t{y} * w + x) * bpp;
        out.insert(out.end(), px, px + bpp);
      }
    }
  }
  return out;
}

std::optional<std::vector<std::uint8_t>> zlib_compress(const std::vector<std::uint8_t> &in,
                                                       int level) {
  // size goes in as the room available, the worst case for this input, and comes back as the bytes
  // used, to which out is then cut.
  uLongf size = compressBound(static_cast<uLong>(in.size()));
  std::vector<std::uint8_t> out(size);
  if (compress2(out.data(), &size, in.data(), static_cast<uLong>(in.size()), level) != Z_OK)
    return std::nullopt;
  out.resize(size);
  return out;
}

// Must stay alive until png_set_text has run, as texts holds bare pointers into storage.
struct Chunks {
  std::vector<png_text> texts;
  std::deque<std::string> storage; // keeps text bytes alive at stable addresses
};

// The value must already be in the chunk's encoding: UTF-8 for iTXt, Latin-1 for tEXt. The key
// sits second from the back of storage because the value was pushed after it.
void add_text(Chunks &chunks, const std::string &key, const std::string &value, bool itxt) {
  chunks.storage.push_back(key);
  chunks.storage.push_back(value);
  png_text t{};
  t.compression = itxt ? PNG_ITXT_COMPRESSION_NONE : PNG_TEXT_COMPRESSION_NONE;
  t.key = chunks.storage[chunks.storage.size() - 2].data();
  t.text = chunks.storage.back().data();
  if (itxt) {
    t.itxt_length = value.size();
    t.lang = const_cast<char *>("");
    t.lang_key = const_cast<char *>("");
  } else {
    t.text_length = value.size();
  }
  chunks.texts.push_back(t);
}

} // namespace

// Converts to the requested sample type and layout, lets libpng write what comes ahead of the
// image data, then takes one of three ways: interlaced data compressed as one stream, large images
// through parallel_png_stream, and the rest row by row through libpng. The first two end in
// finish_with_idat.
CodecResult<ByteBlock> write_png(const FlatImage &source, SampleType type, ChannelLayout layout,
                                 const SaveOptions &options) {
  std::optional<FlatImage> converted;
  const FlatImage &image = detail::in_target(source, type, layout, converted);
  const ImageMetadata &meta = image.metadata;

  detail::PngWriter writer;
  if (!writer.ok())
    return fail(CodecError::encode(kPng, "cannot create the PNG encoder"));
  const int depth = image.sample_type == SampleType::U16 ? 16 : 8;
  const int level = zlib_level(options.png_compression);

  std::optional<ByteBlock> exif;
  std::string xmp;
  Chunks chunks;
  if (options.keep_metadata) {
    if (meta.exif)
      exif = detail::exported_exif(*meta.exif, meta.resolution);
    for (const auto &entry : meta.text) {
      const auto key = utf8_to_latin1(entry.key); // keys are Latin-1 in the file
      if (!key || !latin1_key(*key))
        continue;
      // A value that fits Latin-1 becomes tEXt; one with, say, a euro sign goes out as UTF-8 in
      // iTXt. An entry whose key fails the check above is dropped without failing the save.
      if (auto latin = utf8_to_latin1(entry.value))
        add_text(chunks, *key, *latin, false);
      else
        add_text(chunks, *key, entry.value, true);
    }
    if (meta.xmp)
      add_text(chunks, "XML:com.adobe.xmp", detail::exported_xmp(*meta.xmp, meta.resolution), true);
  }
  const bool interlace = options.png_interlace;
  const bool parallel = !interlace && image.samples.size() >= kParallelThreshold &&
                        image.width != 0 && image.height != 0 && options.png_compression != 0;
  // 16-bit samples are swapped on a copy; 8-bit ones are written from the image's buffer.
  std::vector<std::uint8_t> swapped;
  if (image.sample_type == SampleType::U16)
    swapped = file_order_samples(image);
  const std::span<const std::uint8_t> file_samples =
      image.sample_type == SampleType::U16 ? std::span<const std::uint8_t>(swapped) : image.samples;
  const std::size_t bpp = image.bytes_per_pixel();
  const std::size_t row_bytes = std::size_t{image.width} * bpp;

  const bool header_ok = writer.run([&](png_structp png, png_infop info) {
    png_set_IHDR(png, info, image.width, image.height, depth, color_type_for(image.layout),
                 interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (options.embed_icc && image.icc && !image.icc->empty())
      png_set_iCCP(png, info, "ICC Profile", PNG_COMPRESSION_TYPE_BASE, image.icc->data(),
                   static_cast<png_uint_32>(image.icc->size()));
    if (exif && !exif->empty())
      png_set_eXIf_1(png, info, static_cast<png_uint_32>(exif->size()), exif->data());
    if (options.keep_metadata && meta.resolution && meta.resolution->x > 0 &&
        meta.resolution->y > 0)
      png_set_pHYs(png, info, ppm_from_dpi(meta.resolution->x), ppm_from_dpi(meta.resolution->y),
                   PNG_RESOLUTION_METER);
    if (!chunks.texts.empty())
      png_set_text(png, info, chunks.texts.data(), static_cast<int>(chunks.texts.size()));
    if (options.png_compression == 0) {
      // Filtering only helps compression, so stored data goes out unfiltered.
      png_set_compression_level(png, 0);
      png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    } else {
      png_set_compression_level(png, level);
      png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
    }
    png_write_info(png, info);
    // A value of 2 writes no stereo chunk; any other becomes the chunk's single byte. This follows
    // png_write_info so that the chunk lands after the header and before the image data.
    if (options.png_stereo != 2) {
      png_byte mode = options.png_stereo;
      png_write_chunk(png, reinterpret_cast<png_const_bytep>("sTER"), &mode, 1);
    }
  });
  if (!header_ok)
    return fail(CodecError::encode(kPng, writer.error()));

  // These own the bytes that the spans in idat point to, so they have to stay alive until
  // finish_with_idat returns.
  std::optional<std::vector<std::uint8_t>> interlaced;
  std::optional<detail::PngBandStream> banded;
  std::vector<std::span<const std::uint8_t>> idat;
  if (interlace) {
    interlaced =
        zlib_compress(adam7_stream(file_samples.data(), image.width, image.height, bpp), level);
    if (!interlaced)
      return fail(CodecError::encode(kPng, "compression failed"));
    idat.emplace_back(*interlaced);
  } else if (parallel) {
    banded = detail::parallel_png_stream(file_samples, row_bytes, bpp, level, image.height);
    // Without a result idat stays empty, and the row writer at the end takes over.
    if (banded)
      idat = banded->pieces();
  }
  std::uint64_t idat_length = 0;
  for (const auto &piece : idat)
    idat_length += piece.size();
  // 2^31 - 1 is the largest length a PNG chunk may have, and all pieces go into one IDAT.
  if (idat_length > 2'147'483'647)
    return fail(CodecError::encode(kPng, "chunk data is too large"));
  if (!idat.empty())
    return writer.finish_with_idat(idat);

  // Interlaced images never get here, since a zlib stream is never empty, so one pass over the
  // rows is enough.
  const bool body_ok = writer.run([&](png_structp png, png_infop info) {
    for (std::uint32_t y = 0; y < image.height; ++y)
      png_write_row(png, file_samples.data() + std::size_t{y} * row_bytes);
    png_write_end(png, info);
  });
  if (!body_ok)
    return fail(CodecError::encode(kPng, writer.error()));
  return writer.take();
}

// Writes palette indices wholly through libpng at 8 bits each, even for small palettes, so every
// row is exactly width bytes of the input.
CodecResult<ByteBlock> write_png_indexed(std::uint32_t width, std::uint32_t height,
                                         std::span<const std::uint8_t> indices,
                                         std::span<const std::array<std::uint8_t, 3>> palette,
                                         bool has_transparency, std::uint8_t transparent_index,
                                         PngResolution resolution, std::uint8_t stereo) {
  if (width == 0 || height == 0 || indices.size() != std::uint64_t{width} * height)
    return fail(CodecError::invalid("index data does not match the size"));
  const bool indices_ok = std::all_of(indices.begin(), indices.end(),
                                      [&](std::uint8_t i) { return i < palette.size(); });
  if (palette.empty() || palette.size() > 256 || !indices_ok)
    return fail(CodecError::invalid("palette must have 1..=256 entries covering every index"));
  std::vector<png_color> colours(palette.size());
  for (std::size_t i = 0; i < palette.size(); ++i)
    colours[i] = {palette[i][0], palette[i][1], palette[i][2]};
  std::vector<png_byte> trns;
  if (has_transparency && transparent_index < palette.size()) {
    // tRNS lists alpha from entry 0 up, and entries beyond its end count as opaque, so it can stop
    // at the transparent one: index 3 gives 255, 255, 255, 0. An index outside the palette leaves
    // the image opaque.
    trns.assign(transparent_index + 1u, 255);
    trns.back() = 0;
  }
  detail::PngWriter writer;
  if (!writer.ok())
    return fail(CodecError::encode(kPng, "cannot create the PNG encoder"));
  const bool ok = writer.run([&](png_structp png, png_infop info) {
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, colours.data(), static_cast<int>(colours.size()));
    if (!trns.empty())
      png_set_tRNS(png, info, trns.data(), static_cast<int>(trns.size()), nullptr);
    // Unless both axes are finite and positive, the pHYs chunk is left out and the image is still
    // written.
    if (resolution.present && std::isfinite(resolution.x) && std::isfinite(resolution.y) &&
        resolution.x > 0 && resolution.y > 0)
      png_set_pHYs(png, info, ppm_from_dpi(resolution.x), ppm_from_dpi(resolution.y),
                   PNG_RESOLUTION_METER);
    png_set_compression_level(png, 6);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
    png_write_info(png, info);
    if (stereo != 2) {
      png_byte mode = stereo;
      png_write_chunk(png, reinterpret_cast<png_const_bytep>("sTER"), &mode, 1);
    }
    for (std::uint32_t y = 0; y < height; ++y)
      png_write_row(png, indices.data() + std::size_t{y} * width);
    png_write_end(png, info);
  });
  if (!ok)
    return fail(CodecError::encode(kPng, writer.error()));
  return writer.take();
}

} // namespace codecs
