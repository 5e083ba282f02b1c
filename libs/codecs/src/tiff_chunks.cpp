// Decoding the strips or tiles of one TIFF page into a flat buffer. libtiff decompresses each
// chunk (and reverses predictors, delivering samples in host byte order); the samples are then
// converted to the flat sample type, palettes expanded, WhiteIsZero inverted and associated
// alpha un-premultiplied here.

#include "tiff_chunks.hpp"

#include "base/parallel.hpp"
#include "codecs/flat_image.hpp"
#include "tiff_memio.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <fmt/format.h>
#include <mutex>

namespace codecs::detail {

int decoded_sample_bytes(TiffSampleKind k) {
  constexpr int bytes[] = {1, 1, 2, 4, 8, 2, 4, 8};
  return bytes[static_cast<int>(k)];
}

namespace {

constexpr ImageFormat kTiff = ImageFormat::Tiff;

struct ChunkGeometry {
  std::uint32_t rows;      // rows the decoder delivers
  std::size_t stride;      // bytes per delivered row
  std::uint32_t first_row; // image row of the chunk's first row
  std::uint32_t first_col; // image column of the chunk's first column
  std::uint32_t cols;      // columns inside the image
  std::uint32_t rows_inside;
};

std::uint64_t read_raw(const std::uint8_t *row, std::size_t index, const TiffPlan &p) {
  switch (p.kind) {
  case TiffSampleKind::SubByte: {
    const std::size_t bit = index * p.bits;
    const int shift = 8 - p.bits - static_cast<int>(bit % 8);
    return (row[bit / 8] >> shift) & ((1u << p.bits) - 1);
  }
  case TiffSampleKind::U8:
    return row[index];
  case TiffSampleKind::U16:
  case TiffSampleKind::F16: {
    std::uint16_t v;
    std::memcpy(&v, row + 2 * index, 2);
    return v;
  }
  case TiffSampleKind::U32:
  case TiffSampleKind::F32: {
    std::uint32_t v;
    std::memcpy(&v, row + 4 * index, 4);
    return v;
  }
  default: {
    std::uint64_t v;
    std::memcpy(&v, row + 8 * index, 8);
    return v;
  }
  }
}

// Writes one converted sample into the output.
void store_sample(std::uint8_t *out, std::uint64_t raw, const TiffPlan &p) {
  switch (p.kind) {
  case TiffSampleKind::SubByte:
    out[0] = static_cast<std::uint8_t>(raw * 255 / ((1u << p.bits) - 1));
    return;
  case TiffSampleKind::U8:
    out[0] = static_cast<std::uint8_t>(raw);
    return;
  case TiffSampleKind::U16:
  case TiffSampleKind::F16: {
    const auto v = static_cast<std::uint16_t>(raw);
    std::memcpy(out, &v, 2);
    return;
  }
  case TiffSampleKind::U32: {
    const auto v = static_cast<std::uint16_t>(raw >> 16);
    std::memcpy(out, &v, 2);
    return;
  }
  case TiffSampleKind::U64: {
    const auto v = static_cast<std::uint16_t>(raw >> 48);
    std::memcpy(out, &v, 2);
    return;
  }
  case TiffSampleKind::F32: {
    const auto v = static_cast<std::uint32_t>(raw);
    std::memcpy(out, &v, 4);
    return;
  }
  case TiffSampleKind::F64: {
    double d;
    std::memcpy(&d, &raw, 8);
    const float f = static_cast<float>(d);
    std::memcpy(out, &f, 4);
    return;
  }
  }
}

void store_palette(std::uint8_t *out, std::uint64_t index, const TiffPlan &p) {
  if (index >= p.palette.size())
    return; // stays black
  const auto &entry = p.palette[index];
  for (int c = 0; c < 3; ++c) {
    if (p.sample_type == SampleType::U8) {
      out[c] = static_cast<std::uint8_t>(entry[c] >> 8);
    } else {
      std::memcpy(out + 2 * c, &entry[c], 2);
    }
  }
}

bool fast_path(const TiffPlan &p, std::uint64_t chunk_bytes, std::uint64_t band_bytes) {
  const bool kind_ok = p.kind == TiffSampleKind::U8 || p.kind == TiffSampleKind::U16 ||
                       p.kind == TiffSampleKind::F16 || p.kind == TiffSampleKind::F32;
  return !p.planar && p.palette.empty() && kind_ok && p.across == 1 &&
         channel_count(p.layout) == p.delivered && chunk_bytes == band_bytes;
}

int source_plane(const TiffPlan &p, int channel) {
  return (has_alpha(p.layout) && channel == channel_count(p.layout) - 1) ? p.alpha_index : channel;
}

void post_process(const TiffPlan &p, std::uint8_t *band, std::size_t pixels) {
  if (!p.invert && !p.associated_alpha)
    return;
  const int ch = channel_count(p.layout);
  const int sb = bytes_per_sample(p.sample_type);
  const int colour = has_alpha(p.layout) ? ch - 1 : ch;
  for (std::size_t i = 0; i < pixels; ++i) {
    std::uint8_t *px = band + i * ch * sb;
    if (p.invert) {
      switch (p.sample_type) {
      case SampleType::U8:
        px[0] = static_cast<std::uint8_t>(255 - px[0]);
        break;
      case SampleType::U16:
        px[0] ^= 0xFF, px[1] ^= 0xFF;
        break;
      case SampleType::F16: {
        std::uint16_t h;
        std::memcpy(&h, px, 2);
        h = float_to_half(1.0f - half_to_float(h));
        std::memcpy(px, &h, 2);
        break;
      }
      case SampleType::F32: {
        float f;
        std::memcpy(&f, px, 4);
        f = 1.0f - f;
        std::memcpy(px, &f, 4);
        break;
      }
      }
    }
    if (p.associated_alpha && has_alpha(p.layout)) {
      if (is_integer(p.sample_type)) {
        const std::uint32_t max = p.sample_type == SampleType::U8 ? 255 : 65535;
        auto get = [&](int c) -> std::uint32_t {
          return sb == 1 ? px[c] : static_cast<std::uint32_t>(px[2 * c] | (px[2 * c + 1] << 8));
        };
        auto set = [&](int c, std::uint32_t v) {
          if (sb == 1) {
            px[c] = static_cast<std::uint8_t>(v);
          } else {
            px[2 * c] = static_cast<std::uint8_t>(v);
            px[2 * c + 1] = static_cast<std::uint8_t>(v >> 8);
          }
        };
        const std::uint32_t a = get(colour);
        for (int c = 0; c < colour; ++c)
          set(c, a == 0 ? 0
                        : static_cast<std::uint32_t>(std::min<std::uint64_t>(
                              max, (std::uint64_t{get(c)} * max + a / 2) / a)));
      } else {
        auto get = [&](int c) {
          if (p.sample_type == SampleType::F32) {
            float f;
            std::memcpy(&f, px + 4 * c, 4);
            return f;
          }
          std::uint16_t h;
          std::memcpy(&h, px + 2 * c, 2);
          return half_to_float(h);
        };
        auto set = [&](int c, float v) {
          if (p.sample_type == SampleType::F32) {
            std::memcpy(px + 4 * c, &v, 4);
          } else {
            const std::uint16_t h = float_to_half(v);
            std::memcpy(px + 2 * c, &h, 2);
          }
        };
        const float a = get(colour);
        if (a > 0)
          for (int c = 0; c < colour; ++c)
            set(c, get(c) / a);
      }
    }
  }
}

bool lies_in_file(const TiffPlan &p, std::uint64_t index, std::size_t file_size) {
  if (index >= p.chunk_offsets.size())
    return false;
  const std::uint64_t off = p.chunk_offsets[index], size = p.chunk_sizes[index];
  return size != 0 && off < file_size && size <= file_size - off;
}

bool unexpected_end(const char *error) {
  const std::string_view e(error);
  return e.find("Read error") != std::string_view::npos ||
         e.find("end of") != std::string_view::npos ||
         e.find("Seek error") != std::string_view::npos ||
         e.find("premature") != std::string_view::npos;
}

struct BandResult {
  ChunkCounts counts;
  std::optional<CodecError> error;
};

BandResult decode_band(const TiffPlan &p, std::span<const std::uint8_t> file, std::uint32_t r,
                       std::uint8_t *band, std::uint64_t band_bytes,
                       std::vector<std::uint8_t> &scratch, TiffHandle &handle) {
  BandResult result;
  TIFF *tif = handle.tif.get();
  const int sb = bytes_per_sample(p.sample_type);
  const int out_ch = channel_count(p.layout);
  const int samples_in_chunk = p.planar ? 1 : p.samples_per_pixel;
  const std::uint64_t row_bits =
      std::uint64_t{p.chunk_width} * samples_in_chunk *
      (p.kind == TiffSampleKind::SubByte ? p.bits : decoded_sample_bytes(p.kind) * 8);
  const std::size_t stride = static_cast<std::size_t>((row_bits + 7) / 8);
  const std::uint32_t first_row = r * p.chunk_height;
  const std::uint32_t rows_inside = std::min(p.chunk_height, p.height - first_row);
  const std::uint32_t delivered_rows = p.tiled ? p.chunk_height : rows_inside;
  const std::uint64_t chunk_bytes = std::uint64_t{stride} * delivered_rows;
  if (chunk_bytes > p.scratch_limit && !fast_path(p, chunk_bytes, band_bytes)) {
    result.error = CodecError::limit(fmt::format("a {} byte strip or tile", chunk_bytes));
    return result;
  }
  for (std::uint32_t c = 0; c < p.across; ++c) {
    for (int plane_i = 0; plane_i < p.planes; ++plane_i) {
      const int plane = p.planar ? source_plane(p, plane_i) : 0;
      const std::uint64_t index = plane * p.per_plane + std::uint64_t{r} * p.across + c;
      if (index >= (1ull << 32)) {
        result.error = CodecError::malformed(kTiff, "chunk index out of range");
        return result;
      }
      if (!lies_in_file(p, index, file.size())) {
        ++result.counts.missing;
        continue;
      }
      const bool direct = fast_path(p, chunk_bytes, band_bytes);
      std::uint8_t *target = band;
      if (!direct) {
        if (scratch.size() < chunk_bytes)
          scratch.resize(chunk_bytes);
        target = scratch.data();
      }
      const auto id = static_cast<std::uint32_t>(index);
      const tmsize_t got =
          p.tiled ? TIFFReadEncodedTile(tif, id, target, static_cast<tmsize_t>(chunk_bytes))
                  : TIFFReadEncodedStrip(tif, id, target, static_cast<tmsize_t>(chunk_bytes));
      if (got < 0) {
        if (unexpected_end(handle.error())) {
          ++result.counts.missing;
          if (direct)
            std::memset(band, 0, band_bytes);
          continue;
        }
        result.error = tiff_decoder_error(handle.error());
        return result;
      }
      ++result.counts.decoded;
      if (direct)
        continue;
      if (stride == 0) {
        result.error = CodecError::malformed(kTiff, "empty chunk row");
        return result;
      }
      const std::uint32_t x0 = c * p.chunk_width;
      const std::uint32_t cols = std::min(p.chunk_width, p.width - x0);
      for (std::uint32_t y = 0; y < rows_inside; ++y) {
        const std::uint8_t *src = scratch.data() + std::size_t{y} * stride;
        std::uint8_t *dst = band + std::size_t{y} * p.row_bytes + std::size_t{x0} * out_ch * sb;
        if (!p.palette.empty()) {
          for (std::uint32_t x = 0; x < cols; ++x)
            store_palette(dst + std::size_t{x} * out_ch * sb, read_raw(src, x, p), p);
        } else if (p.planar) {
          const int channel = plane_i;
          for (std::uint32_t x = 0; x < cols; ++x)
            store_sample(dst + (std::size_t{x} * out_ch + channel) * sb, read_raw(src, x, p), p);
        } else if (p.kind != TiffSampleKind::SubByte && decoded_sample_bytes(p.kind) == sb &&
                   out_ch == p.delivered) {
          std::memcpy(dst, src, std::size_t{cols} * out_ch * sb);
        } else {
          for (std::uint32_t x = 0; x < cols; ++x)
            for (int m = 0; m < out_ch; ++m)
              store_sample(
                  dst + (std::size_t{x} * out_ch + m) * sb,
                  read_raw(src, std::size_t{x} * p.samples_per_pixel + source_plane(p, m), p), p);
        }
      }
    }
  }
  post_process(p, band, static_cast<std::size_t>(band_bytes / (std::size_t(out_ch) * sb)));
  return result;
}

} // namespace

CodecError tiff_decoder_error(std::string_view e) {
  if (e.find("beyond the") != std::string_view::npos ||
      e.find("Out of memory") != std::string_view::npos)
    return CodecError::limit("TIFF decoder limit");
  if (e.find("not configured") != std::string_view::npos ||
      e.find("not supported") != std::string_view::npos ||
      e.find("not implemented") != std::string_view::npos ||
      e.find("Sorry") != std::string_view::npos)
    return CodecError::decode(kTiff, std::string(e));
  return CodecError::malformed(kTiff, std::string(e));
}

CodecResult<TiffHandle> open_tiff_decoder(const TiffPlan &p, std::span<const std::uint8_t> file) {
  auto handle = open_tiff_reader(PatchedReader(file, p.patches), p.max_alloc);
  if (!handle)
    return fail(tiff_decoder_error(handle.error()));
  TIFF *tif = handle->tif.get();
  std::uint32_t w = 0, h = 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
  if (w != p.width || h != p.height || (TIFFIsTiled(tif) != 0) != p.tiled)
    return fail(CodecError::malformed(kTiff, "inconsistent image directory"));
  return std::move(*handle);
}

CodecResult<ChunkCounts> decode_tiff_chunks(const TiffPlan &p, std::span<const std::uint8_t> file,
                                            std::span<std::uint8_t> output) {
  const std::uint64_t band_bytes = std::uint64_t{std::min(p.height, p.chunk_height)} * p.row_bytes;
  std::atomic<std::uint64_t> decoded{0}, missing{0};
  std::mutex error_mutex;
  std::optional<CodecError> first_error;
  std::atomic<bool> failed{false};
  // Each task opens its own decoder, which reads the whole chunk table: a few tasks per thread
  // keep that cost linear in the number of chunks.
  const auto threads = static_cast<std::int64_t>(base::pool_concurrency());
  const std::int64_t grain =
      std::max<std::int64_t>(1, (std::int64_t{p.down} + 4 * threads - 1) / (4 * threads));
  // No cancel check, so every band runs: the result is always true.
  (void)base::parallel_bands(0, p.down, grain, [&](std::int64_t b, std::int64_t e) {
    auto handle = open_tiff_decoder(p, file);
    if (!handle) {
      std::lock_guard lock(error_mutex);
      if (!first_error)
        first_error = std::move(handle.error());
      failed = true;
      return;
    }
    std::vector<std::uint8_t> scratch;
    for (std::int64_t r = b; r < e && !failed; ++r) {
      const std::uint64_t start = static_cast<std::uint64_t>(r) * band_bytes;
      const std::uint64_t len = std::min<std::uint64_t>(band_bytes, output.size() - start);
      auto res = decode_band(p, file, static_cast<std::uint32_t>(r), output.data() + start, len,
                             scratch, *handle);
      decoded += res.counts.decoded;
      missing += res.counts.missing;
      if (res.error) {
        std::lock_guard lock(error_mutex);
        if (!first_error)
          first_error = std::move(res.error);
        failed = true;
      }
    }
  });
  if (first_error)
    return fail(std::move(*first_error));
  return ChunkCounts{decoded.load(), missing.load()};
}

} // namespace codecs::detail
