#include "image_reader.hpp"

#include "codecs/gif.hpp"

#include <new>

namespace codecs::detail {
namespace {

struct ColorInfo {
  std::uint64_t bytes;
  ChannelLayout layout;
  SampleType type;
};

ColorInfo info(ReaderColor c) {
  using CL = ChannelLayout;
  using ST = SampleType;
  constexpr ColorInfo table[] = {
      {1, CL::Gray, ST::U8},   {2, CL::GrayA, ST::U8}, {3, CL::Rgb, ST::U8},
      {4, CL::Rgba, ST::U8},   {2, CL::Gray, ST::U16}, {4, CL::GrayA, ST::U16},
      {6, CL::Rgb, ST::U16},   {8, CL::Rgba, ST::U16}, {12, CL::Rgb, ST::F32},
      {16, CL::Rgba, ST::F32},
  };
  return table[static_cast<int>(c)];
}

ReaderResult<ReaderHeader> read_header(ImageFormat format, Bytes bytes) {
  switch (format) {
  case ImageFormat::Gif:
    return gif_header(bytes);
  case ImageFormat::Bmp:
    return bmp_header(bytes);
  case ImageFormat::Tga:
    return tga_header(bytes);
  case ImageFormat::Ico:
    return ico_header(bytes);
  case ImageFormat::Qoi:
    return qoi_header(bytes);
  default:
    return hdr_header(bytes);
  }
}

ReaderResult<ByteBlock> read_pixels(ImageFormat format, Bytes bytes, const ReaderHeader &h) {
  switch (format) {
  case ImageFormat::Gif:
    return gif_pixels(bytes, h);
  case ImageFormat::Bmp:
    return bmp_pixels(bytes, h);
  case ImageFormat::Tga:
    return tga_pixels(bytes, h);
  case ImageFormat::Ico:
    return ico_pixels(bytes, h);
  case ImageFormat::Qoi:
    return qoi_pixels(bytes, h);
  default:
    return hdr_pixels(bytes, h);
  }
}

} // namespace

std::uint64_t reader_bytes_per_pixel(ReaderColor c) { return info(c).bytes; }
ChannelLayout reader_layout(ReaderColor c) { return info(c).layout; }
SampleType reader_sample_type(ReaderColor c) { return info(c).type; }

CodecError image_error_to_codec_error(ImageFormat format, ReaderError error) {
  switch (error.kind) {
  case ReaderError::Kind::Unsupported:
    return CodecError::decode(format, std::move(error.text));
  case ReaderError::Kind::Limits:
    return CodecError::limit(std::move(error.text));
  case ReaderError::Kind::Other:
    break;
  }
  return CodecError::malformed(format, std::move(error.text));
}

ReaderResult<ByteBlock> reader_buffer(std::uint64_t bytes) {
  try {
    if (bytes > ByteBlock().max_size())
      throw std::bad_alloc();
    return ByteBlock(static_cast<std::size_t>(bytes));
  } catch (const std::bad_alloc &) {
    return reader_fail({ReaderError::Kind::Limits, "Memory limit exceeded"});
  }
}

CodecResult<ReaderHeader> open_image_reader(ImageFormat format, Bytes bytes,
                                            const DecodeLimits &limits) {
  auto header = read_header(format, bytes);
  if (!header)
    return fail(image_error_to_codec_error(format, std::move(header.error())));
  if (auto ok = check_decode_limits(limits, header->width, header->height,
                                    reader_bytes_per_pixel(header->color));
      !ok)
    return fail(ok.error());
  return std::move(*header);
}

} // namespace codecs::detail

namespace codecs {

CodecResult<FlatImage> decode_with_image_reader(Bytes bytes, ImageFormat format,
                                                const DecodeLimits &limits) {
  auto header = detail::open_image_reader(format, bytes, limits);
  if (!header)
    return fail(header.error());
  auto pixels = detail::read_pixels(format, bytes, *header);
  if (!pixels)
    return fail(detail::image_error_to_codec_error(format, std::move(pixels.error())));
  const std::uint64_t needed =
      std::uint64_t{header->width} * header->height * detail::reader_bytes_per_pixel(header->color);
  if (pixels->size() < needed)
    return fail(CodecError::malformed(format, "The image's dimensions do not match its data"));
  pixels->resize(static_cast<std::size_t>(needed));
  auto image =
      new_flat_image(header->width, header->height, detail::reader_layout(header->color),
                     FlatSamples{detail::reader_sample_type(header->color), std::move(*pixels)});
  if (!image)
    return image;
  image->icc = std::move(header->icc);
  image->metadata.exif = std::move(header->exif);
  if (format == ImageFormat::Gif) {
    const GifFrameCount frames = count_gif_frames(bytes);
    if (frames.count >= 2)
      image->warnings.push_back(
          LoadWarning::frames(frames.trailer ? std::optional(frames.count) : std::nullopt));
  }
  return image;
}

} // namespace codecs
