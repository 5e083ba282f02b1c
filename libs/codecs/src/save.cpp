#include "codecs/save.hpp"

#include "codecs/exif.hpp"
#include "codecs/xmp.hpp"
#include "format_registry.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

namespace codecs {
namespace {

using K = SaveWarning::Kind;

std::optional<std::uint32_t> size_limit(ImageFormat f) {
  switch (f) {
  case ImageFormat::Jpeg:
  case ImageFormat::Gif:
    return 65535;
  case ImageFormat::WebP:
    return 16384;
  case ImageFormat::Ico:
    return 256;
  default:
    return std::nullopt;
  }
}

// A format is writable when it can be encoded at all and this build registers its writer.
bool writable(ImageFormat f) {
  const auto *codec = detail::find_codec(f);
  return format_capabilities(f).can_encode && codec != nullptr && codec->encode != nullptr;
}

SaveWarning warning(K kind) {
  SaveWarning w;
  w.kind = kind;
  return w;
}

bool any_float_out_of_range(const FlatImage &image) {
  const std::size_t n = image.samples.size() / bytes_per_sample(image.sample_type);
  for (std::size_t i = 0; i < n; ++i) {
    const float v = sample_as_f32(image, i);
    if (std::isnan(v) || v < 0 || v > 1)
      return true;
  }
  return false;
}

bool any_alpha_below_one(const FlatImage &image) {
  const std::size_t ch = channel_count(image.layout);
  const std::size_t n = image.samples.size() / image.bytes_per_pixel();
  for (std::size_t p = 0; p < n; ++p)
    if (sample_as_f32(image, p * ch + ch - 1) < 1.0f) // NaN compares false
      return true;
  return false;
}

constexpr std::string_view kDpxKeys[] = {
    "DPX:Creator",   "DPX:Project",      "DPX:Transfer",     "DPX:TimeCode",     "DPX:Copyright",
    "DPX:FrameRate", "DPX:CreationTime", "DPX:Colorimetric", "DPX:FramePosition"};

bool dpx_key(std::string_view key) {
  return std::find(std::begin(kDpxKeys), std::end(kDpxKeys), key) != std::end(kDpxKeys);
}

void metadata_warnings(const FlatImage &image, ImageFormat format, std::vector<SaveWarning> &out) {
  const FormatCapabilities &caps = format_capabilities(format);
  const ImageMetadata &m = image.metadata;
  if (m.exif && !caps.keeps_exif)
    out.push_back(warning(K::ExifDropped));
  if (m.xmp && !caps.keeps_xmp)
    out.push_back(warning(K::XmpDropped));
  if (format == ImageFormat::Jpeg) {
    if (m.exif && !jpeg_exif_segment(*m.exif, std::nullopt)) {
      SaveWarning w = warning(K::BlockTooLarge);
      w.name = "EXIF";
      w.size = m.exif->size();
      out.push_back(w);
    }
    if (m.xmp && !jpeg_xmp_segment(*m.xmp, std::nullopt)) {
      SaveWarning w = warning(K::BlockTooLarge);
      w.name = "XMP";
      w.size = m.xmp->size();
      out.push_back(w);
    }
  }
  if (m.resolution && !caps.keeps_resolution)
    out.push_back(warning(K::ResolutionDropped));
  if (!m.text.empty()) {
    if (!caps.keeps_text)
      out.push_back(warning(K::TextDropped));
    else if (format == ImageFormat::Dpx &&
             std::any_of(m.text.begin(), m.text.end(),
                         [](const TextEntry &e) { return !dpx_key(e.key); }))
      out.push_back(warning(K::TextDropped));
  }
}

} // namespace

std::string SaveWarning::display() const {
  switch (kind) {
  case K::NotWritable:
    return fmt::format("{} cannot be written in this build", format_display_name(format));
  case K::SampleReduced:
    return fmt::format("{} will be reduced to {}", sample_type_text(from), sample_type_text(to));
  case K::ValuesClipped:
    return "HDR values outside 0..1 will be clipped";
  case K::AlphaDiscarded:
    return "alpha will be discarded";
  case K::AlphaThresholded:
    return "alpha will be reduced to on/off transparency";
  case K::CmykConverted:
    return fmt::format("CMYK will be converted to {} (not colour-managed)", layout_name(layout));
  case K::LabConverted:
    return fmt::format("Lab will be converted to {} (sRGB)", layout_name(layout));
  case K::Grayscale:
    return "colour will be converted to grayscale";
  case K::Quantized:
    return "colours will be quantized to a 256-colour palette";
  case K::Lossy:
    return "lossy compression";
  case K::IccDropped:
    return "ICC profile not supported; it will be dropped";
  case K::ExifDropped:
    return "EXIF not supported; it will be dropped";
  case K::XmpDropped:
    return "XMP not supported; it will be dropped";
  case K::ResolutionDropped:
    return "resolution (DPI) not supported; it will be dropped";
  case K::TextDropped:
    return "text metadata not supported; it will be dropped";
  case K::BlockTooLarge:
    return fmt::format("{} ({} bytes) is too large for the format; it will be dropped", name, size);
  case K::TooLarge:
    return fmt::format("image exceeds the format maximum of {}x{}", max_width, max_height);
  }
  return {};
}

std::string save_warning_fmt(const SaveWarning &w) { return w.display(); }

std::vector<SaveWarning> save_warnings(const FlatImage &image, ImageFormat format,
                                       const SaveOptions &options) {
  std::vector<SaveWarning> out;
  if (!writable(format)) {
    SaveWarning w = warning(K::NotWritable);
    w.format = format;
    return {w};
  }
  const FormatCapabilities &caps = format_capabilities(format);
  if (auto limit = size_limit(format); limit && (image.width > *limit || image.height > *limit)) {
    SaveWarning w = warning(K::TooLarge);
    w.max_width = w.max_height = *limit;
    out.push_back(w);
  }
  const auto [type, layout] =
      encode_target(image.sample_type, image.layout, format, options.dpx_bits);
  const SampleType from = image.sample_type;
  if (type != from && from != SampleType::U8 &&
      !((from == SampleType::U16 || from == SampleType::F16) && type == SampleType::F32)) {
    SaveWarning w = warning(K::SampleReduced);
    w.from = from;
    w.to = type;
    out.push_back(w);
  }
  if (!is_integer(from) && (is_integer(type) || format == ImageFormat::Fits) &&
      any_float_out_of_range(image))
    out.push_back(warning(K::ValuesClipped));
  if (has_alpha(image.layout) && !has_alpha(layout) && any_alpha_below_one(image))
    out.push_back(warning(K::AlphaDiscarded));
  if (format == ImageFormat::Gif && has_alpha(image.layout) && any_alpha_below_one(image))
    out.push_back(warning(K::AlphaThresholded));
  const ColorFamily src_family = color_family(image.layout), dst_family = color_family(layout);
  if (src_family == ColorFamily::Cmyk && dst_family != ColorFamily::Cmyk) {
    SaveWarning w = warning(K::CmykConverted);
    w.layout = layout;
    out.push_back(w);
  }
  if (src_family == ColorFamily::Lab && dst_family != ColorFamily::Lab) {
    SaveWarning w = warning(K::LabConverted);
    w.layout = layout;
    out.push_back(w);
  }
  if (src_family != ColorFamily::Gray && dst_family == ColorFamily::Gray)
    out.push_back(warning(K::Grayscale));
  if (format == ImageFormat::Gif)
    out.push_back(warning(K::Quantized));
  else if (caps.lossy || (format == ImageFormat::WebP && !options.webp_lossless))
    out.push_back(warning(K::Lossy));
  if (image.icc && options.embed_icc && (!caps.keeps_icc || src_family != dst_family))
    out.push_back(warning(K::IccDropped));
  if (options.keep_metadata)
    metadata_warnings(image, format, out);
  return out;
}

CodecResult<ByteBlock> save_image(const FlatImage &image, ImageFormat format,
                                  const SaveOptions &options) {
  if (!writable(format))
    return fail(CodecError::decode(format, "encoding is not available in this build"));
  if (image.width == 0 || image.height == 0)
    return fail(CodecError::invalid("cannot encode an empty image"));
  if (auto limit = size_limit(format); limit && (image.width > *limit || image.height > *limit))
    return fail(CodecError::encode(format, fmt::format("dimensions exceed {}x{}", *limit, *limit)));
  const auto [type, layout] =
      encode_target(image.sample_type, image.layout, format, options.dpx_bits);
  return detail::find_codec(format)->encode(image, type, layout, options);
}

} // namespace codecs
