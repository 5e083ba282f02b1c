// JPEG writing over libjpeg.

#include "codecs/exif.hpp"
#include "codecs/jpeg.hpp"
#include "codecs/xmp.hpp"
#include "jpeg_compressor.hpp"
#include "writer_support.hpp"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <jpeglib.h>

namespace codecs {
namespace {

constexpr ImageFormat kJpeg = ImageFormat::Jpeg;

std::uint16_t density(float v) {
  return static_cast<std::uint16_t>(std::clamp(std::round(v), 0.0f, 65535.0f));
}

} // namespace

CodecResult<ByteBlock> write_jpeg(const FlatImage &source, SampleType type, ChannelLayout layout,
                                  const SaveOptions &options) {
  std::optional<FlatImage> converted;
  const FlatImage &image = detail::in_target(source, type, layout, converted);
  const ImageMetadata &m = image.metadata;
  const int quality = std::clamp<int>(options.jpeg_quality, 1, 100);
  const int channels = channel_count(image.layout);

  std::optional<ByteBlock> exif;
  std::optional<std::string> xmp;
  if (options.keep_metadata) {
    if (m.exif)
      exif = jpeg_exif_segment(*m.exif, m.resolution);
    if (m.xmp)
      xmp = jpeg_xmp_segment(*m.xmp, m.resolution);
  }
  const bool set_density =
      options.keep_metadata && m.resolution && m.resolution->x >= 1.0f && m.resolution->y >= 1.0f;
  // CMYK is stored inverted, as the reader expects (the Adobe convention).
  std::vector<std::uint8_t> inverted;
  const std::uint8_t *pixels = image.samples.data();
  if (image.layout == ChannelLayout::Cmyk) {
    inverted = image.samples;
    for (auto &v : inverted)
      v = static_cast<std::uint8_t>(255 - v);
    pixels = inverted.data();
  }

  detail::JpegCompressor c;
  const bool ok = detail::jpeg_guarded(c.err, [&] {
    jpeg_mem_dest(&c.cinfo, &c.out, &c.out_size);
    c.cinfo.image_width = image.width;
    c.cinfo.image_height = image.height;
    c.cinfo.input_components = channels;
    c.cinfo.in_color_space = image.layout == ChannelLayout::Gray   ? JCS_GRAYSCALE
                             : image.layout == ChannelLayout::Cmyk ? JCS_CMYK
                                                                   : JCS_RGB;
    jpeg_set_defaults(&c.cinfo);
    jpeg_set_quality(&c.cinfo, quality, TRUE);
    const bool subsample = options.jpeg_subsampling && image.layout == ChannelLayout::Rgb;
    for (int i = 0; i < c.cinfo.num_components; ++i) {
      c.cinfo.comp_info[i].h_samp_factor = (i == 0 && subsample) ? 2 : 1;
      c.cinfo.comp_info[i].v_samp_factor = (i == 0 && subsample) ? 2 : 1;
    }
    if (set_density) {
      c.cinfo.density_unit = 1;
      c.cinfo.X_density = density(m.resolution->x);
      c.cinfo.Y_density = density(m.resolution->y);
    }
    jpeg_start_compress(&c.cinfo, TRUE);
    if (exif)
      jpeg_write_marker(&c.cinfo, JPEG_APP0 + 1, exif->data(), static_cast<unsigned>(exif->size()));
    if (xmp)
      jpeg_write_marker(&c.cinfo, JPEG_APP0 + 1, reinterpret_cast<const JOCTET *>(xmp->data()),
                        static_cast<unsigned>(xmp->size()));
    if (options.embed_icc && image.icc && !image.icc->empty())
      jpeg_write_icc_profile(&c.cinfo, image.icc->data(), static_cast<unsigned>(image.icc->size()));
    const std::size_t stride = std::size_t{image.width} * channels;
    while (c.cinfo.next_scanline < c.cinfo.image_height) {
      JSAMPROW row = const_cast<JSAMPROW>(pixels + std::size_t{c.cinfo.next_scanline} * stride);
      jpeg_write_scanlines(&c.cinfo, &row, 1);
    }
    jpeg_finish_compress(&c.cinfo);
  });
  if (!ok)
    return fail(CodecError::encode(kJpeg, c.err.message));
  return ByteBlock(c.out, c.out + c.out_size);
}

} // namespace codecs
