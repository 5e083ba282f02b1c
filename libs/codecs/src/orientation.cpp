// The final step of every decode: the limits check and turning the pixels upright.

#include "alloc.hpp"
#include "codecs/decode.hpp"
#include "codecs/exif.hpp"
#include "codecs/xmp.hpp"

#include "base/parallel.hpp"

#include <array>
#include <cstring>
#include <fmt/format.h>

namespace codecs {
namespace {

constexpr std::int64_t kBandRows = 64;
constexpr std::uint32_t kBlockColumns = 64;

struct Walk {
  std::uint32_t in_w, in_h, out_w;
  std::uint16_t orientation;
};

// Input pixel index of output pixel (x, y).
inline std::size_t source_index(const Walk &w, std::uint32_t x, std::uint32_t y) {
  std::uint32_t col = 0, row = 0;
  switch (w.orientation) {
  case 2:
    col = w.in_w - 1 - x, row = y;
    break;
  case 3:
    col = w.in_w - 1 - x, row = w.in_h - 1 - y;
    break;
  case 4:
    col = x, row = w.in_h - 1 - y;
    break;
  case 5:
    col = y, row = x;
    break;
  case 6:
    col = y, row = w.in_h - 1 - x;
    break;
  case 7:
    col = w.in_w - 1 - y, row = w.in_h - 1 - x;
    break;
  default: // 8
    col = w.in_w - 1 - y, row = x;
    break;
  }
  return std::size_t{row} * w.in_w + col;
}

template <std::size_t N> struct Pixel { std::array<std::uint8_t, N> b; };

template <std::size_t N>
void copy_band(const Walk &w, const std::uint8_t *in, std::uint8_t *out, std::uint32_t y0,
               std::uint32_t y1) {
  const auto *src = reinterpret_cast<const Pixel<N> *>(in);
  auto *dst = reinterpret_cast<Pixel<N> *>(out);
  for (std::uint32_t bx = 0; bx < w.out_w; bx += kBlockColumns) {
    const std::uint32_t ex = std::min(w.out_w, bx + kBlockColumns);
    for (std::uint32_t y = y0; y < y1; ++y)
      for (std::uint32_t x = bx; x < ex; ++x)
        dst[std::size_t{y} * w.out_w + x] = src[source_index(w, x, y)];
  }
}

using BandCopy = void (*)(const Walk &, const std::uint8_t *, std::uint8_t *, std::uint32_t,
                          std::uint32_t);

BandCopy band_copy_for(std::size_t pixel_size) {
  switch (pixel_size) {
  case 1:
    return copy_band<1>;
  case 2:
    return copy_band<2>;
  case 3:
    return copy_band<3>;
  case 4:
    return copy_band<4>;
  case 5:
    return copy_band<5>;
  case 6:
    return copy_band<6>;
  case 8:
    return copy_band<8>;
  case 10:
    return copy_band<10>;
  case 12:
    return copy_band<12>;
  case 16:
    return copy_band<16>;
  case 20:
    return copy_band<20>;
  default:
    return nullptr;
  }
}

bool transposes(std::uint16_t orientation) { return orientation >= 5 && orientation <= 8; }

} // namespace

CodecResult<FlatImage> apply_orientation(FlatImage image, std::uint16_t orientation) {
  if (orientation < 2 || orientation > 8)
    return image;
  const BandCopy copy = band_copy_for(image.bytes_per_pixel());
  if (image.width == 0 || image.height == 0 || copy == nullptr)
    return fail(CodecError::invalid(
        fmt::format("cannot orient {} {} {}x{}", layout_name(image.layout),
                    sample_type_name(image.sample_type), image.width, image.height)));
  const bool swap = transposes(orientation);
  const std::uint32_t out_w = swap ? image.height : image.width;
  const std::uint32_t out_h = swap ? image.width : image.height;
  auto buffer =
      detail::alloc_zeroed(image.samples.size(), "cannot allocate {} bytes to orient the image");
  if (!buffer)
    return fail(buffer.error());
  std::vector<std::uint8_t> out = std::move(*buffer);
  const Walk walk{image.width, image.height, out_w, orientation};
  const std::uint8_t *in = image.samples.data();
  // No cancel check, so every band runs: the result is always true.
  (void)base::parallel_bands(0, out_h, kBandRows, [&](std::int64_t b, std::int64_t e) {
    for (std::int64_t y = b; y < e; y += kBandRows)
      copy(walk, in, out.data(), static_cast<std::uint32_t>(y),
           static_cast<std::uint32_t>(std::min<std::int64_t>(e, y + kBandRows)));
  });

  ImageMetadata meta = clone_metadata(image.metadata);
  if (meta.exif)
    if (auto reset = exif_reset_orientation(*meta.exif))
      meta.exif = std::move(*reset);
  if (meta.xmp)
    if (auto reset = xmp_reset_orientation(*meta.xmp))
      meta.xmp = std::move(*reset);
  if (swap && meta.resolution)
    meta.resolution = Resolution{meta.resolution->y, meta.resolution->x};

  auto result =
      new_flat_image(out_w, out_h, image.layout, FlatSamples{image.sample_type, std::move(out)});
  if (!result)
    return result;
  result->metadata = std::move(meta);
  result->warnings = std::move(image.warnings);
  result->icc = std::move(image.icc);
  return result;
}

CodecResult<FlatImage> finish_decoded_image(FlatImage image, std::uint16_t orientation,
                                            const DecodeLimits &limits) {
  const std::uint64_t bpp = image.bytes_per_pixel();
  if (auto ok = check_decode_limits(limits, image.width, image.height, bpp); !ok)
    return fail(ok.error());
  if (limits.keep_orientation)
    return image;
  if (transposes(orientation))
    if (auto ok = check_decode_limits(limits, image.height, image.width, bpp); !ok)
      return fail(ok.error());
  return apply_orientation(std::move(image), orientation);
}

} // namespace codecs
