// JPEG reading over libjpeg. libjpeg reports errors through longjmp; the libjpeg calls run in
// `guarded`, whose frames hold no objects with destructors.

#include "alloc.hpp"
#include "codecs/exif.hpp"
#include "codecs/jpeg.hpp"
#include "codecs/xmp.hpp"
#include "header_probes.hpp"
#include "jpeg_error.hpp"

#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>

namespace codecs {
namespace {

constexpr ImageFormat kJpeg = ImageFormat::Jpeg;
constexpr int kMaxScans = 100;

void on_progress(j_common_ptr cinfo) {
  auto *d = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (d->input_scan_number > kMaxScans) {
    auto *err = reinterpret_cast<detail::JpegErrorManager *>(cinfo->err);
    std::snprintf(err->message, sizeof err->message, "more than %d scans", kMaxScans);
    std::longjmp(err->jump, 1);
  }
}

struct Decompressor {
  jpeg_decompress_struct cinfo{};
  detail::JpegErrorManager err{};
  jpeg_progress_mgr progress{};
  Decompressor() {
    cinfo.err = err.install();
    jpeg_create_decompress(&cinfo);
    progress.progress_monitor = on_progress;
    cinfo.progress = &progress;
  }
  ~Decompressor() { jpeg_destroy_decompress(&cinfo); }
};

struct OutputShape {
  J_COLOR_SPACE space;
  int channels;
  ChannelLayout layout;
};

OutputShape shape_for(J_COLOR_SPACE stored) {
  switch (stored) {
  case JCS_GRAYSCALE:
    return {JCS_GRAYSCALE, 1, ChannelLayout::Gray};
  case JCS_YCCK:
    return {JCS_YCCK, 4, ChannelLayout::Cmyk};
  case JCS_CMYK:
    return {JCS_CMYK, 4, ChannelLayout::Cmyk};
  default:
    return {JCS_RGB, 3, ChannelLayout::Rgb};
  }
}

std::optional<Resolution> choose_resolution(const JpegSegmentInfo &info) {
  if (auto r = irb_resolution(info.photoshop_resources))
    return r;
  if (info.xmp)
    if (auto r = xmp_resolution(*info.xmp))
      return r;
  if (info.exif)
    if (auto r = exif_resolution(*info.exif))
      return r;
  return info.jfif_density;
}

// What the markers and the frame header tell, before any scan is decoded.
struct JpegHead {
  JpegStructure structure = JpegStructure::Complete;
  JpegSegmentInfo info;
  std::optional<Resolution> resolution;
  std::optional<ByteBlock> icc;
  J_COLOR_SPACE stored = JCS_UNKNOWN;
  std::uint32_t width = 0, height = 0;
  OutputShape shape{};
};

CodecResult<JpegHead> read_head(Bytes bytes, const DecodeLimits &limits, Decompressor &d) {
  auto structure = scan_jpeg_structure(bytes);
  if (!structure)
    return fail(structure.error());
  JpegHead head;
  head.structure = *structure;
  head.info = collect_jpeg_metadata(bytes);
  head.resolution = choose_resolution(head.info);
  head.icc = assemble_icc_profile(head.info.icc_chunks);
  if (head.info.frame)
    if (auto ok = check_decode_limits(limits, head.info.frame->width, head.info.frame->height,
                                      std::max<int>(head.info.frame->components, 1));
        !ok)
      return fail(ok.error());
  J_COLOR_SPACE stored = JCS_UNKNOWN;
  if (!detail::jpeg_guarded(d.err, [&] {
        jpeg_mem_src(&d.cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
        jpeg_read_header(&d.cinfo, TRUE);
        stored = d.cinfo.jpeg_color_space;
      }))
    return fail(CodecError::malformed(kJpeg, d.err.message));
  head.stored = stored;
  head.width = d.cinfo.image_width;
  head.height = d.cinfo.image_height;
  if (head.width == 0 || head.height == 0)
    return fail(CodecError::malformed(kJpeg, "no dimensions"));
  head.shape = shape_for(stored);
  if (auto ok = check_decode_limits(limits, head.width, head.height, head.shape.channels); !ok)
    return fail(ok.error());
  return head;
}

void fill_metadata(const JpegHead &head, ImageMetadata &m) {
  if (head.info.exif)
    m.exif = ByteBlock(head.info.exif->begin(), head.info.exif->end());
  m.xmp = head.info.xmp;
  if (!head.info.photoshop_resources.empty())
    m.photoshop_resources = head.info.photoshop_resources;
  m.resolution = head.resolution;
}

} // namespace

namespace detail {

CodecResult<ImageHeader> probe_jpeg_header(Bytes bytes, const DecodeLimits &limits) {
  Decompressor d;
  auto head = read_head(bytes, limits, d);
  if (!head)
    return fail(head.error());
  ImageHeader header;
  header.width = head->width;
  header.height = head->height;
  header.layout = head->shape.layout;
  header.sample_type = SampleType::U8;
  fill_metadata(*head, header.metadata);
  header.icc = std::move(head->icc);
  if (head->structure == JpegStructure::Truncated)
    header.warnings.push_back(LoadWarning::data_ends_early(kJpeg));
  return header;
}

} // namespace detail

CodecResult<FlatImage> decode_jpeg(Bytes bytes, const DecodeLimits &limits) {
  Decompressor d;
  auto head = read_head(bytes, limits, d);
  if (!head)
    return fail(head.error());
  const std::uint32_t width = head->width, height = head->height;
  const OutputShape shape = head->shape;
  const J_COLOR_SPACE stored = head->stored;
  const std::uint64_t total = std::uint64_t{width} * height * shape.channels;
  auto buffer = detail::alloc_image(total);
  if (!buffer)
    return fail(buffer.error());
  std::uint8_t *pixels = buffer->data();
  std::uint32_t rows_read = 0;
  bool short_buffer = false;
  if (!detail::jpeg_guarded(d.err, [&] {
        d.cinfo.out_color_space = shape.space;
        jpeg_start_decompress(&d.cinfo);
        if (d.cinfo.output_width != width || d.cinfo.output_height != height ||
            d.cinfo.output_components != shape.channels) {
          short_buffer = true;
          return;
        }
        const std::size_t stride = std::size_t{width} * shape.channels;
        while (d.cinfo.output_scanline < d.cinfo.output_height) {
          JSAMPROW row = pixels + std::size_t{d.cinfo.output_scanline} * stride;
          rows_read += jpeg_read_scanlines(&d.cinfo, &row, 1);
        }
        jpeg_finish_decompress(&d.cinfo);
      }))
    return fail(CodecError::malformed(kJpeg, d.err.message));
  if (short_buffer || rows_read < height)
    return fail(CodecError::malformed(kJpeg, "short pixel buffer"));
  if (stored == JCS_YCCK)
    convert_ycck_to_cmyk(*buffer);
  else if (stored == JCS_CMYK)
    for (auto &v : *buffer)
      v = static_cast<std::uint8_t>(255 - v);

  auto image =
      new_flat_image(width, height, shape.layout, FlatSamples{SampleType::U8, std::move(*buffer)});
  if (!image)
    return image;
  fill_metadata(*head, image->metadata);
  image->icc = std::move(head->icc);
  if (head->structure == JpegStructure::Truncated)
    image->warnings.push_back(LoadWarning::data_ends_early(kJpeg));
  return image;
}

} // namespace codecs
