// The web export's JPEG: RGB pixels with quality, chroma, progressive and metadata choices.

#include "codecs/exif.hpp"
#include "codecs/web_export.hpp"
#include "codecs/xmp.hpp"
#include "jpeg_compressor.hpp"

#include <algorithm>
#include <cmath>
#include <jpeglib.h>

namespace codecs {
namespace {

constexpr ImageFormat kJpeg = ImageFormat::Jpeg;
constexpr char kXmpIdentifier[] = "http://ns.adobe.com/xap/1.0/";

} // namespace

CodecResult<ByteBlock> write_web_jpeg(std::uint32_t width, std::uint32_t height,
                                      std::span<const std::uint8_t> rgb,
                                      const WebJpegOptions &options) {
  if (width > 65535 || height > 65535)
    return fail(CodecError::encode(kJpeg, "JPEG dimensions are limited to 65535"));
  if (rgb.size() != std::size_t{width} * height * 3)
    return fail(CodecError::invalid("RGB data does not match the size"));
  const int quality = std::clamp<int>(options.quality, 1, 100);
  const std::optional<Resolution> density =
      options.density_dpi && *options.density_dpi >= 1.0f
          ? std::optional(Resolution{*options.density_dpi, *options.density_dpi})
          : std::nullopt;
  std::optional<ByteBlock> exif;
  if (options.exif)
    exif = jpeg_exif_segment(*options.exif, density);
  std::optional<std::string> xmp;
  if (options.xmp) {
    auto prepared = xmp_for_export(*options.xmp, density);
    xmp = std::string(kXmpIdentifier, sizeof kXmpIdentifier) +
          (prepared ? std::move(*prepared) : *options.xmp);
  }
  detail::JpegCompressor c;
  const bool ok = detail::jpeg_guarded(c.err, [&] {
    jpeg_mem_dest(&c.cinfo, &c.out, &c.out_size);
    c.cinfo.image_width = width;
    c.cinfo.image_height = height;
    c.cinfo.input_components = 3;
    c.cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c.cinfo);
    jpeg_set_quality(&c.cinfo, quality, TRUE);
    const int luma = quality <= 50 ? 2 : 1;
    c.cinfo.comp_info[0].h_samp_factor = c.cinfo.comp_info[0].v_samp_factor = luma;
    if (options.progressive) {
      jpeg_simple_progression(&c.cinfo);
      c.cinfo.optimize_coding = TRUE;
    } else {
      c.cinfo.optimize_coding = options.optimize && quality >= 51;
    }
    if (density) {
      const auto dpi =
          static_cast<std::uint16_t>(std::clamp(std::round(density->x), 0.0f, 65535.0f));
      c.cinfo.density_unit = 1;
      c.cinfo.X_density = c.cinfo.Y_density = dpi;
    }
    jpeg_start_compress(&c.cinfo, TRUE);
    if (exif)
      jpeg_write_marker(&c.cinfo, JPEG_APP0 + 1, exif->data(), static_cast<unsigned>(exif->size()));
    if (xmp)
      jpeg_write_marker(&c.cinfo, JPEG_APP0 + 1, reinterpret_cast<const JOCTET *>(xmp->data()),
                        static_cast<unsigned>(xmp->size()));
    if (options.icc && !options.icc->empty())
      jpeg_write_icc_profile(&c.cinfo, options.icc->data(),
                             static_cast<unsigned>(options.icc->size()));
    while (c.cinfo.next_scanline < c.cinfo.image_height) {
      JSAMPROW row =
          const_cast<JSAMPROW>(rgb.data() + std::size_t{c.cinfo.next_scanline} * width * 3);
      jpeg_write_scanlines(&c.cinfo, &row, 1);
    }
    jpeg_finish_compress(&c.cinfo);
  });
  if (!ok)
    return fail(CodecError::encode(kJpeg, c.err.message));
  return ByteBlock(c.out, c.out + c.out_size);
}

} // namespace codecs
