// The open body: reading a file, decoding it into a one-layer document and preparing its layers,
// on the open job's thread. Also the two profile rules an opened document passes before it is
// added: the EXR working-space rule and the colour handling of the settings.

#include "engine/file_open.hpp"

#include "openraster_open.hpp"

#include "base/ascii.hpp"
#include "base/parallel.hpp"
#include "cms/builtin_profiles.hpp"
#include "cms/profile_writer.hpp"
#include "codecs/decode.hpp"
#include "codecs/flat_image.hpp"
#include "codecs/header_probe.hpp"
#include "codecs/sample_buffer.hpp"
#include "compose/painted_bounds.hpp"
#include "doc/layer.hpp"
#include "raster/region.hpp"
#include "raster/tile.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <system_error>

namespace engine {
namespace {

constexpr std::size_t kReadRoundBytes = 0x4000000; // 64 MiB per round
constexpr std::size_t kTailRoundBytes = 0x10000;   // 64 KiB
constexpr std::size_t kStripBytes = 33554432;      // source bytes converted at a time
constexpr float kDecodingStart = 0.02f;
constexpr float kDecodingEnd = 0.95f;
constexpr auto kBandRows = static_cast<std::uint32_t>(raster::tile_size); // one row of tiles

EngineError read_error(const std::string &path, int error) {
  return EngineError::message(fmt::format("{}: {}", path, std::system_category().message(error)));
}

} // namespace

// The whole file, read in rounds of at most 64 MiB into a buffer reserved from its size.
EngineResult<doc::SharedBytes> read_whole_file(const std::string &path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return std::unexpected(read_error(path, errno));
  struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0)
    return std::unexpected(read_error(path, errno));
  if (S_ISDIR(info.st_mode))
    return std::unexpected(read_error(path, EISDIR));
  const std::size_t expected = info.st_size > 0 ? static_cast<std::size_t>(info.st_size) : 0;
  std::vector<std::uint8_t> bytes;
  // Its pages present ahead of the one-thread read; where that cannot be had, the rounds' resize
  // reports it as before.
  if (!codecs::reserve_sample_buffer(bytes, expected))
    bytes.reserve(expected);
  for (;;) {
    const std::size_t start = bytes.size();
    // A round asks for what the size seen at open says is left (a small one past it, for a file
    // that grew and to see the end), so a small file is not padded with megabytes of zeros.
    const std::size_t round =
        std::clamp(expected > start ? expected - start : 0, kTailRoundBytes, kReadRoundBytes);
    bytes.resize(start + round);
    std::size_t got = 0;
    while (got < round) {
      const ssize_t n = ::read(fd, bytes.data() + start + got, round - got);
      if (n < 0 && errno == EINTR)
        continue;
      if (n < 0)
        return std::unexpected(read_error(path, errno));
      if (n == 0)
        break;
      got += static_cast<std::size_t>(n);
    }
    bytes.resize(start + got);
    if (got == 0)
      break;
  }
  return std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
}

namespace {

bool ends_with_ascii_nocase(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size())
    return false;
  return base::ascii_iequals(text.substr(text.size() - suffix.size()), suffix);
}

color::ColorMode mode_of(codecs::ChannelLayout layout) {
  switch (codecs::color_family(layout)) {
  case codecs::ColorFamily::Gray:
    return color::ColorMode::Grayscale;
  case codecs::ColorFamily::Cmyk:
    return color::ColorMode::Cmyk;
  case codecs::ColorFamily::Lab:
    return color::ColorMode::Lab;
  default:
    return color::ColorMode::Rgb;
  }
}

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
// Rows of tiles convert in parallel, each into a surface of its own whose tiles then move into
// the result; an image so wide that one row of tiles holds more than 32 MiB of source samples
// converts in strips of at most that size, one at a time. Only Cancelled and a broken buffer
// fail.
EngineResult<void> fill_surface(const codecs::FlatImage &image, codecs::ChannelLayout layout,
                                codecs::SampleType sample, raster::Surface &surface,
                                const JobControl &control) {
  const auto cancelled = [&] { return control.cancelled && control.cancelled(); };
  if (image.layout == layout && image.sample_type == sample) {
    if (cancelled())
      return std::unexpected(EngineError::cancelled());
    raster::write_rect_interleaved(surface, rows_rect(image, 0, image.height), image.samples);
    return {};
  }
  const auto report = [&](std::uint64_t rows_done) {
    if (control.progress)
      control.progress(kDecodingStart + (kDecodingEnd - kDecodingStart) *
                                            static_cast<float>(rows_done) /
                                            static_cast<float>(image.height),
                       {});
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
        control.cancelled);
    if (!finished)
      return std::unexpected(EngineError::cancelled());
    if (broken)
      return std::unexpected(EngineError::message("the decoded image's buffer is inconsistent"));
    for (auto &piece : pieces)
      surface.tiles.merge(piece.tiles);
    return {};
  }

  const auto strip_rows =
      static_cast<std::uint32_t>(std::max<std::size_t>(1, kStripBytes / row_bytes));
  for (std::uint32_t y = 0; y < image.height; y += strip_rows) {
    if (cancelled())
      return std::unexpected(EngineError::cancelled());
    const std::uint32_t rows = std::min(strip_rows, image.height - y);
    auto converted = convert_rows(image, y, rows, layout, sample);
    if (!converted)
      return std::unexpected(EngineError::message(converted.error().display()));
    raster::write_rect_interleaved(surface, rows_rect(image, y, rows), converted->samples);
    report(y + rows);
  }
  return {};
}

// A flat image (decoded, or only its header read) as a document with one raster layer whose
// surface is still empty: "Background" (transparency and position locked) for images without
// alpha, "Layer 0" for images with alpha. `Image` is a codecs::FlatImage or codecs::ImageHeader.
template <class Image>
OpenedDocument document_without_pixels(const std::string &name, const Image &image,
                                       bool scene_linear) {
  OpenedDocument opened;
  for (const auto &warning : image.warnings)
    opened.warnings.push_back(warning.display());
  const Depth depth = depth_of(image.sample_type);
  if (image.sample_type == codecs::SampleType::F16)
    opened.warnings.push_back("16-bit float samples are stored as 32-bit float");

  const color::ColorMode mode = mode_of(image.layout);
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
      opened.warnings.push_back(fmt::format(
          "the vertical resolution ({:.2f} ppi) differs from the horizontal ({:.2f} ppi); the "
          "document keeps {:.2f} ppi for both",
          resolution->y, resolution->x, resolution->x));
  }
  opened.document = std::move(document);
  return opened;
}

// A decoded flat image as a document with one raster layer holding its pixels.
EngineResult<OpenedDocument> document_from_flat_image(const std::string &name,
                                                      const codecs::FlatImage &image,
                                                      bool scene_linear,
                                                      const JobControl &control) {
  OpenedDocument opened = document_without_pixels(name, image, scene_linear);
  auto &surface = std::get<doc::RasterContent>(opened.document.layers.back().content).surface;
  if (auto filled = fill_surface(image, codecs::with_alpha(image.layout),
                                 depth_of(image.sample_type).sample, surface, control);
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

// Caches every layer's painted bounds now, so that the first display does not compute them.
EngineResult<void> prepare_layers(const doc::Document &document, const JobControl &control) {
  std::vector<const doc::Layer *> stack;
  for (const auto &layer : document.layers)
    stack.push_back(&layer);
  while (!stack.empty()) {
    if (control.cancelled && control.cancelled())
      return std::unexpected(EngineError::cancelled());
    const doc::Layer *layer = stack.back();
    stack.pop_back();
    if (const auto *group = std::get_if<doc::GroupContent>(&layer->content))
      for (const auto &child : group->children)
        stack.push_back(&child);
    else if (const auto *raster = std::get_if<doc::RasterContent>(&layer->content))
      (void)compose::cached_content_bounds(raster->surface);
  }
  return {};
}

// OpenRaster files keep their layers; everything else opens as one flat image.
EngineResult<OpenedDocument> decode_document(const std::string &name,
                                             const std::vector<std::uint8_t> &bytes,
                                             const JobControl &control) {
  if (is_openraster_file(name, bytes))
    return open_openraster(name, bytes, control);
  auto image = codecs::decode_detected(bytes, codecs::DecodeLimits{});
  if (!image)
    return std::unexpected(EngineError::message(image.error().display()));
  return document_from_flat_image(name, *image, is_scene_linear(bytes), control);
}

} // namespace

EngineResult<OpenedDocument> open_file_job_body(const std::string &name, const OpenSource &source,
                                                std::uint32_t /*option*/,
                                                const JobControl &control) {
  const auto report = [&](float fraction, std::string_view text) {
    if (control.progress)
      control.progress(fraction, text);
  };
  const auto cancelled = [&] { return control.cancelled && control.cancelled(); };

  report(0, "Reading");
  doc::SharedBytes bytes;
  if (const auto *path = std::get_if<FilePath>(&source)) {
    auto read = read_whole_file(path->path);
    if (!read)
      return std::unexpected(std::move(read.error()));
    bytes = std::move(*read);
  } else {
    bytes = std::get<doc::SharedBytes>(source);
  }
  if (!bytes)
    bytes = std::make_shared<const std::vector<std::uint8_t>>();
  if (cancelled())
    return std::unexpected(EngineError::cancelled());

  report(kDecodingStart, "Decoding");
  auto opened = decode_document(name, *bytes, control);
  if (!opened)
    return opened;

  report(kDecodingEnd, "Preparing layers");
  if (auto prepared = prepare_layers(opened->document, control); !prepared)
    return std::unexpected(std::move(prepared.error()));
  return opened;
}

std::optional<OpenedDocument> open_file_header(const std::string &name,
                                               std::span<const std::uint8_t> bytes) {
  auto header = codecs::probe_image_header(bytes);
  if (!header)
    return std::nullopt;
  return document_without_pixels(name, *header, is_scene_linear(bytes));
}

void apply_exr_profile_rule(bool preference, std::string_view name, doc::Document &document) {
  if (!preference || !ends_with_ascii_nocase(name, ".exr") || !document.icc_profile)
    return;
  const auto linear = cms::builtin_profile(cms::BuiltinProfile::LinearSrgb);
  if (document.icc_profile == linear ||
      *cms::profile_icc_bytes(*document.icc_profile) == *cms::profile_icc_bytes(*linear))
    document.icc_profile = cms::builtin_profile(cms::BuiltinProfile::AcesCg);
}

nlohmann::json opened_document_color_handling(const ColorSettings &settings,
                                              doc::Document &document,
                                              bool /*ignore_exif_profile_tag*/) {
  // The EXIF colour-space tag is not read yet, so the preference that ignores it changes nothing.
  if (document.mode == color::ColorMode::Lab)
    return nlohmann::json{{"action", "kept"}};
  return apply_profile_policy(settings, document, expected_color_space(document.mode));
}

} // namespace engine
