/*
 * Builds a TIFF with the document's merged pixels as its image and the layers in a Photoshop data
 * block. Both come from one PSD model: its layer data is serialised, its image resources are
 * packed, and its planar merged image is rearranged into interleaved samples. If the first attempt
 * hits a size limit, the model is built again with PSB-sized lengths. The pieces then meet in one
 * flat image, which goes to the encoder with the gathered warnings.
 */
#include "save_document_routes.hpp"

#include "io/flat_layout.hpp"
#include "io/psd_write.hpp"
#include "io/save_document.hpp"

#include "base/parallel.hpp"
#include "cms/profile_writer.hpp"
#include "codecs/sample_buffer.hpp"
#include "psd/psd_sections.hpp"
#include "psd/psd_tiff_layers.hpp"

#include <fmt/format.h>

#include <cstring>

namespace io {
namespace {

// The limit itself still fits: a side of 30000 does not ask for PSB-sized lengths, 30001 does.
constexpr std::uint32_t kLargeSide = 30000;
constexpr float kModelBuilt = 0.4F;
constexpr float kLayerDataBuilt = 0.68F;
constexpr float kSamplesBuilt = 0.72F;
constexpr std::int64_t kInterleaveGrain = 65536; // pixels per band
constexpr std::uint16_t kXmpResource = 1060;
constexpr std::uint16_t kIccResource = 1039;
constexpr std::string_view kRetriedLarge =
    "layer data exceeds 4 GB; written with PSB-sized lengths, which some readers do not open";

// Kept together because the merged image and the image resources are still read from
// `written.file` after the layer data has been serialised.
struct LayeredModel {
  PsdWriteResult written;
  psd::TiffLayerBlock layer_data;
};

// The PSD model with the real merged image, and its layer data block.
std::expected<LayeredModel, IoError> build_layered_model(const doc::Document &document,
                                                         const SaveOptions &options, bool large,
                                                         const ProgressToken &progress) {
  const PsdWriteOptions settings{options.document_path, 0, 0, large, false, false, true};
  auto written = write_psd(document, settings, progress.sub_range(0, kModelBuilt));
  if (!written)
    return std::unexpected(std::move(written.error()));
  if (progress.cancelled())
    return std::unexpected(IoError::cancelled());
  auto block = psd::write_tiff_layer_block(written->file);
  if (!block)
    return std::unexpected(psd_io_error(block.error()));
  return LayeredModel{std::move(*written), std::move(*block)};
}

// Recognised by the start of its text, so a change of that wording in the PSD error's display
// would stop the retry with PSB-sized lengths.
bool is_limit_error(const IoError &error) {
  return error.kind == IoError::Kind::Psd && error.text.starts_with("limit exceeded: ");
}

// The resources the TIFF carries in tags of its own (XMP, the ICC profile) are left out.
std::expected<std::vector<std::uint8_t>, IoError>
image_resources_block(const std::vector<psd::ImageResource> &resources) {
  // Each resource is appended to this one buffer, so the list's order is kept; an empty list gives
  // an empty block.
  std::vector<std::uint8_t> out;
  for (const psd::ImageResource &resource : resources) {
    if (resource.id == kXmpResource || resource.id == kIccResource)
      continue;
    if (auto written = psd::write_image_resource(out, resource); !written)
      return std::unexpected(psd_io_error(written.error()));
  }
  return out;
}

// Counts colour only, without transparency. Modes not listed count as three, so a new mode with
// another number of channels needs its own case here, or interleave_merged would read the wrong
// planes.
std::size_t colour_channels(color::ColorMode mode) {
  switch (mode) {
  case color::ColorMode::Bitmap:
  case color::ColorMode::Grayscale:
  case color::ColorMode::Duotone:
    return 1;
  case color::ColorMode::Cmyk:
    return 4;
  default:
    return 3;
  }
}

// Must agree with colour_channels and the alpha flag, because the samples hold exactly that many
// values per pixel.
codecs::ChannelLayout layout_of(color::ColorMode mode, bool alpha) {
  switch (colour_channels(mode)) {
  case 1:
    return alpha ? codecs::ChannelLayout::GrayA : codecs::ChannelLayout::Gray;
  case 4:
    return alpha ? codecs::ChannelLayout::CmykA : codecs::ChannelLayout::Cmyk;
  default:
    if (mode == color::ColorMode::Lab)
      return alpha ? codecs::ChannelLayout::LabA : codecs::ChannelLayout::Lab;
    return alpha ? codecs::ChannelLayout::Rgba : codecs::ChannelLayout::Rgb;
  }
}

// One big-endian sample in native order, a CMYK ink inverted (the PSD merged image stores ink
// as 1 - v), written to `out`.
void store_sample(const std::uint8_t *in, std::size_t size, bool invert, std::uint8_t *out) {
  // The most significant byte comes first: 0x12, 0x34 builds 0x1234.
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < size; ++i)
    value = value << 8 | in[i];
  // Four-byte samples are floats, so the ink is inverted by arithmetic; flipping the bits would
  // not give 1 - v. Copying through memcpy also puts no alignment demand on `out`.
  if (invert && size == 4) {
    float f;
    std::memcpy(&f, &value, 4);
    f = 1.0F - f;
    std::memcpy(out, &f, 4);
    return;
  }
  // For integers the complement is max - v in the bytes kept below: 0x40 becomes 0xBF, which is
  // 255 - 64 = 191.
  if (invert)
    value = ~value;
  if (size == 1)
    out[0] = static_cast<std::uint8_t>(value);
  else if (size == 2)
    std::memcpy(out, &value, 2); // little-endian hosts keep the low half first
  else
    std::memcpy(out, &value, 4);
}

struct Interleaved {
  std::vector<std::uint8_t> samples;
  bool alpha = false;
};

// The planar big-endian merged image as interleaved native samples: c colour channels, then the
// merged transparency when the model flags one.
std::expected<Interleaved, IoError> interleave_merged(const doc::Document &document,
                                                      const psd::PsdFile &file,
                                                      const ProgressToken &progress,
                                                      std::vector<std::string> &warnings) {
  const std::size_t b = codecs::bytes_per_sample(flat_sample_type(document.depth));
  const std::size_t c = colour_channels(document.mode);
  const bool alpha = file.layer_info && file.layer_info->merged_alpha;
  const std::size_t n = c + (alpha ? 1 : 0);
  // An RGB model with merged transparency and 6 header channels has n = 4, so 2 are reported.
  if (file.header.channels > n)
    warnings.push_back(
        fmt::format("{} alpha channel(s) are not written to TIFF (one transparency channel only)",
                    file.header.channels - n));
  const std::size_t pixels = std::size_t{document.size.width} * document.size.height;
  const std::vector<std::uint8_t> &data = file.merged_image.data;
  // The model is asked for raw samples; any other storage would be read as garbage.
  if (file.merged_image.compression.kind != psd::Compression::Kind::Raw)
    return std::unexpected(IoError::unsupported("the merged image is not stored uncompressed"));
  // Planes past the first n may follow and are not read, so only a shortage is an error.
  if (data.size() < b * pixels * n)
    return std::unexpected(
        IoError::unsupported("the merged image is shorter than its header says"));
  Interleaved out{{}, alpha};
  const std::size_t total = pixels * n * b;
  // Refused memory becomes an error here, before the resize fills the buffer with zeros.
  if (!codecs::reserve_sample_buffer(out.samples, total))
    return std::unexpected(
        IoError::unsupported(fmt::format("not enough memory for a {} MB image", total >> 20)));
  out.samples.resize(total);
  const bool cmyk = document.mode == color::ColorMode::Cmyk;
  // Bands can run side by side because each pixel writes only its own n * b bytes. With 16-bit RGB
  // and 100 pixels, sample k = 1 of pixel 5 is read at 10 + 200 = 210 and written at (15 + 1) * 2
  // = 32. Transparency, at k = c, is never inverted.
  const bool finished = base::parallel_bands(
      0, static_cast<std::int64_t>(pixels), kInterleaveGrain,
      [&](std::int64_t first, std::int64_t last) {
        for (auto p = static_cast<std::size_t>(first); p < static_cast<std::size_t>(last); ++p)
          for (std::size_t k = 0; k < n; ++k)
            store_sample(data.data() + b * p + k * b * pixels, b, cmyk && k < c,
                         out.samples.data() + (p * n + k) * b);
      },
      progress.cancel);
  if (!finished)
    return std::unexpected(IoError::cancelled());
  return out;
}

// The profile and the resolution are attached even with `omit_metadata`, which here holds back
// just the XMP and the text entries.
void attach_tiff_metadata(const doc::Document &document, const SaveOptions &options,
                          codecs::FlatImage &image) {
  if (document.icc_profile)
    if (auto bytes = cms::profile_icc_bytes(*document.icc_profile))
      image.icc = *bytes;
  if (!options.omit_metadata) {
    image.metadata.xmp = document.metadata.xmp;
    for (const auto &[key, value] : document.metadata.text)
      image.metadata.text.push_back({key, value});
  }
  image.metadata.resolution = codecs::Resolution{document.resolution_dpi, document.resolution_dpi};
}

} // namespace

std::expected<SaveOutput, IoError> save_layered_tiff(const doc::Document &document,
                                                     const SaveOptions &options,
                                                     const ProgressToken &progress) {
  bool large =
      document.size.width > kLargeSide || document.size.height > kLargeSide || options.force_large;
  std::vector<std::string> warnings;
  auto model = build_layered_model(document, options, large, progress);
  // The retry happens at most once, and a cancel or another kind of failure skips it. The failed
  // attempt leaves only its error, so no warnings of its own are carried over.
  if (!model && !large && is_limit_error(model.error())) {
    warnings.emplace_back(kRetriedLarge);
    large = true;
    model = build_layered_model(document, options, large, progress);
  }
  if (!model)
    return std::unexpected(std::move(model.error()));
  for (std::string &warning : model->written.warnings)
    warnings.push_back(std::move(warning));
  if (progress.cancelled())
    return std::unexpected(IoError::cancelled());
  progress.report(kLayerDataBuilt);
  for (const std::string &note : model->layer_data.notes)
    warnings.push_back(fmt::format("layer data: {}", note));
  // A reference into `model`, which must therefore stay alive until the samples are built.
  const psd::PsdFile &file = model->written.file;
  auto resources = image_resources_block(file.image_resources);
  if (!resources)
    return std::unexpected(std::move(resources.error()));
  auto merged = interleave_merged(document, file, progress, warnings);
  if (!merged)
    return std::unexpected(std::move(merged.error()));
  if (progress.cancelled())
    return std::unexpected(IoError::cancelled());
  progress.report(kSamplesBuilt);
  auto image = codecs::new_flat_image(
      document.size.width, document.size.height, layout_of(document.mode, merged->alpha),
      {flat_sample_type(document.depth), std::move(merged->samples)});
  if (!image)
    return std::unexpected(IoError::codec(image.error().display()));
  attach_tiff_metadata(document, options, *image);
  image->metadata.photoshop_resources = std::move(*resources);
  image->metadata.photoshop_layer_data = std::move(model->layer_data.bytes);
  return encode_flat_image(*image, codecs::ImageFormat::Tiff, options, std::move(warnings));
}

} // namespace io
