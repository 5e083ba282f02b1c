#include "io/flat_open.hpp"

#include "flat_tiles.hpp"
#include "io/flat_layout.hpp"

#include "base/parallel.hpp"
#include "cms/builtin_profiles.hpp"
#include "cms/profile.hpp"
#include "codecs/decode.hpp"
#include "codecs/flat_image.hpp"
#include "codecs/header_probe.hpp"
#include "doc/layer.hpp"
#include "raster/region.hpp"
#include "raster/tile.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace io {
namespace {

constexpr std::size_t kStripBytes = 33554432; // source bytes converted at a time
constexpr auto kBandRows = static_cast<std::uint32_t>(raster::tile_size); // one row of tiles

struct Depth {
  color::SampleFormat format;
  codecs::SampleType sample;
};

Depth depth_of(codecs::SampleType type) {
  switch (type) {
  case codecs::SampleType::U8:
    return {color::SampleFormat::U8, codecs::SampleType::U8};
  case codecs::SampleType::U16:
    return {color::SampleFormat::U16, codecs::SampleType::U16};
  default:
    return {color::SampleFormat::F32, codecs::SampleType::F32};
  }
}

// Rows [y, y + rows) of the image in another layout and depth.
codecs::CodecResult<codecs::FlatImage> convert_rows(const codecs::FlatImage &image, std::uint32_t y,
                                                    std::uint32_t rows,
                                                    codecs::ChannelLayout layout,
                                                    codecs::SampleType sample) {
  const std::size_t row_bytes = image.width * image.bytes_per_pixel();
  const auto first = image.samples.begin() + static_cast<std::ptrdiff_t>(y * row_bytes);
  auto strip = codecs::new_flat_image(
      image.width, rows, image.layout,
      {image.sample_type,
       std::vector<std::uint8_t>(first, first + static_cast<std::ptrdiff_t>(rows * row_bytes))});
  if (!strip)
    return strip;
  return codecs::convert_flat_image(*strip, layout, sample);
}

geom::IntRect rows_rect(const codecs::FlatImage &image, std::uint32_t y, std::uint32_t rows) {
  return {0, static_cast<std::int32_t>(y), static_cast<std::int32_t>(image.width),
          static_cast<std::int32_t>(y + rows)};
}

// Writes the image into the (empty) surface, converting it to the surface's layout and depth.
// An image that needs nothing but an opaque alpha, or nothing at all, has its tiles written
// straight from its rows (flat_tiles.hpp).
// Rows of tiles convert in parallel, each into a surface of its own whose tiles then move into
// the result; an image so wide that one row of tiles holds more than 32 MiB of source samples
// converts in strips of at most that size, one at a time. Only Cancelled and a broken buffer
// fail.
std::expected<void, IoError> fill_surface(const codecs::FlatImage &image,
                                          codecs::ChannelLayout layout, codecs::SampleType sample,
                                          raster::Surface &surface, const ProgressToken &token) {
  if (detail::writes_tiles_directly(image, layout, sample, surface))
    return detail::write_image_tiles(image, surface, token);
  const auto cancelled = [&] { return token.cancelled(); };
  if (image.layout == layout && image.sample_type == sample) {
    if (cancelled())
      return std::unexpected(IoError::cancelled());
    raster::write_rect_interleaved(surface, rows_rect(image, 0, image.height), image.samples);
    return {};
  }
  const auto report = [&](std::uint64_t rows_done) {
    token.report(static_cast<float>(rows_done) / static_cast<float>(image.height));
  };
  const std::size_t row_bytes = std::max<std::size_t>(1, image.width * image.bytes_per_pixel());

  if (row_bytes * kBandRows <= kStripBytes) {
    const std::uint32_t bands = (image.height + kBandRows - 1) / kBandRows;
    std::vector<raster::Surface> pieces(bands, raster::new_surface(surface.format));
    std::atomic<std::uint64_t> rows_done{0};
    std::atomic<bool> broken{false};
    const bool finished = base::parallel_bands(
        0, bands, 1,
        [&](std::int64_t first, std::int64_t last) {
          for (std::int64_t band = first; band < last; ++band) {
            const auto y = static_cast<std::uint32_t>(band) * kBandRows;
            const std::uint32_t rows = std::min(kBandRows, image.height - y);
            auto converted = convert_rows(image, y, rows, layout, sample);
            if (!converted) {
              broken = true;
              continue;
            }
            pieces[static_cast<std::size_t>(band)] = raster::surface_from_interleaved(
                surface.format, rows_rect(image, y, rows), converted->samples);
            report(rows_done += rows);
          }
        },
        token.cancel);
    if (!finished)
      return std::unexpected(IoError::cancelled());
    if (broken)
      return std::unexpected(IoError::codec("the decoded image's buffer is inconsistent"));
    for (auto &piece : pieces)
      surface.tiles.merge(piece.tiles);
    return {};
  }

  const auto strip_rows =
      static_cast<std::uint32_t>(std::max<std::size_t>(1, kStripBytes / row_bytes));
  for (std::uint32_t y = 0; y < image.height; y += strip_rows) {
    if (cancelled())
      return std::unexpected(IoError::cancelled());
    const std::uint32_t rows = std::min(strip_rows, image.height - y);
    auto converted = convert_rows(image, y, rows, layout, sample);
    if (!converted)
      return std::unexpected(IoError::codec(converted.error().display()));
    raster::write_rect_interleaved(surface, rows_rect(image, y, rows), converted->samples);
    report(y + rows);
  }
  return {};
}

// A flat image (decoded, or only its header read) as a document with one raster layer whose
// surface is still empty: "Background" (transparency and position locked) for images without
// alpha, "Layer 0" for images with alpha. `Image` is a codecs::FlatImage or codecs::ImageHeader.
template <class Image>
OpenResult document_without_pixels(const std::string &name, const Image &image, bool scene_linear) {
  OpenResult opened;
  for (const auto &warning : image.warnings)
    opened.notes.push_back(warning.display());
  const Depth depth = depth_of(image.sample_type);
  if (image.sample_type == codecs::SampleType::F16)
    opened.notes.push_back("16-bit float samples are stored as 32-bit float");

  const color::ColorMode mode = flat_layout_mode(image.layout);
  doc::Document document = doc::new_document(name, image.width, image.height, mode, depth.format);
  raster::Surface surface = raster::new_surface({mode, depth.format, true});

  // Layer surfaces always carry alpha; an image without it opens as the locked Background.
  const bool alpha = codecs::has_alpha(image.layout);
  doc::Layer layer =
      doc::new_layer(alpha ? "Layer 0" : "Background", doc::RasterContent{std::move(surface)});
  if (!alpha) {
    layer.locks.transparency = true;
    layer.locks.position = true;
  }
  document.layers.push_back(std::move(layer));

  // The model keeps parsed profiles only; bytes that do not parse leave the document untagged.
  if (image.icc)
    if (auto profile = cms::parse_profile(*image.icc))
      document.icc_profile = std::make_shared<const cms::IccProfile>(std::move(*profile));
  if (!document.icc_profile && scene_linear) {
    if (mode == color::ColorMode::Rgb)
      document.icc_profile = cms::builtin_profile(cms::BuiltinProfile::LinearSrgb);
    else if (mode == color::ColorMode::Grayscale)
      document.icc_profile = cms::linear_gray_profile();
  }

  if (image.metadata.exif)
    document.metadata.exif =
        std::make_shared<const std::vector<std::uint8_t>>(*image.metadata.exif);
  document.metadata.xmp = image.metadata.xmp;
  if (const auto &resolution = image.metadata.resolution) {
    document.resolution_dpi = resolution->x;
    if (std::abs(static_cast<double>(resolution->x) - static_cast<double>(resolution->y)) >= 0.01)
      opened.notes.push_back(fmt::format(
          "the vertical resolution ({:.2f} ppi) differs from the horizontal ({:.2f} ppi); the "
          "document keeps {:.2f} ppi for both",
          resolution->y, resolution->x, resolution->x));
  }
  opened.document = std::move(document);
  return opened;
}

// A decoded flat image as a document with one raster layer holding its pixels.
std::expected<OpenResult, IoError> document_from_flat_image(const std::string &name,
                                                            const codecs::FlatImage &image,
                                                            bool scene_linear,
                                                            const ProgressToken &token) {
  OpenResult opened = document_without_pixels(name, image, scene_linear);
  auto &surface = std::get<doc::RasterContent>(opened.document.layers.back().content).surface;
  if (auto filled = fill_surface(image, codecs::with_alpha(image.layout),
                                 depth_of(image.sample_type).sample, surface, token);
      !filled)
    return std::unexpected(std::move(filled.error()));
  raster::prune_default_tiles(surface);
  return opened;
}

bool is_scene_linear(std::span<const std::uint8_t> bytes) {
  const auto format = codecs::detect_format(bytes);
  return format == static_cast<std::uint8_t>(codecs::ImageFormat::OpenExr) ||
         format == static_cast<std::uint8_t>(codecs::ImageFormat::Hdr);
}

} // namespace

std::expected<OpenResult, IoError> open_flat_image(const std::string &name,
                                                   std::span<const std::uint8_t> bytes,
                                                   const ProgressToken &token) {
  auto image = codecs::decode_detected(bytes, codecs::DecodeLimits{});
  if (!image)
    return std::unexpected(IoError::codec(image.error().display()));
  return document_from_flat_image(name, *image, is_scene_linear(bytes), token);
}

std::optional<OpenResult> open_flat_header(const std::string &name,
                                           std::span<const std::uint8_t> bytes) {
  auto header = codecs::probe_image_header(bytes);
  if (!header)
    return std::nullopt;
  return document_without_pixels(name, *header, is_scene_linear(bytes));
}

} // namespace io
