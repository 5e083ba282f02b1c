#include "codecs/pnm.hpp"

#include "writer_support.hpp"

#include <cstring>
#include <fmt/format.h>

namespace codecs {
namespace {

constexpr ImageFormat kPnm = ImageFormat::Pnm;

std::string_view tuple_type(ChannelLayout l) {
  switch (l) {
  case ChannelLayout::GrayA:
    return "GRAYSCALE_ALPHA";
  case ChannelLayout::Rgba:
    return "RGB_ALPHA";
  case ChannelLayout::Cmyk:
    return "CMYK";
  default:
    return "CMYK_ALPHA";
  }
}

void append(ByteBlock &out, std::string_view text) {
  out.insert(out.end(), text.begin(), text.end());
}

// PFM: little-endian floats (negative scale), rows from the bottom.
CodecResult<ByteBlock> write_pfm(const FlatImage &image) {
  if (image.layout != ChannelLayout::Gray && image.layout != ChannelLayout::Rgb)
    return fail(
        CodecError::encode(kPnm, fmt::format("PFM cannot store {}", layout_name(image.layout))));
  ByteBlock out;
  append(out, fmt::format("{}\n{} {}\n-1.0\n", image.layout == ChannelLayout::Gray ? "Pf" : "PF",
                          image.width, image.height));
  const std::size_t row = std::size_t{image.width} * image.bytes_per_pixel();
  for (std::uint32_t y = image.height; y-- > 0;)
    out.insert(out.end(), image.samples.begin() + y * row, image.samples.begin() + (y + 1) * row);
  return out;
}

} // namespace

CodecResult<ByteBlock> write_pnm(const FlatImage &source, SampleType type, ChannelLayout layout) {
  std::optional<FlatImage> converted;
  const FlatImage &image = detail::in_target(source, type, layout, converted);
  if (image.sample_type == SampleType::F32)
    return write_pfm(image);
  if (!is_integer(image.sample_type))
    return fail(CodecError::encode(
        kPnm, fmt::format("unsupported sample {}", sample_type_name(image.sample_type))));
  const int maxval = image.sample_type == SampleType::U8 ? 255 : 65535;
  ByteBlock out;
  if (image.layout == ChannelLayout::Gray || image.layout == ChannelLayout::Rgb)
    append(out, fmt::format("{}\n{} {}\n{}\n", image.layout == ChannelLayout::Gray ? "P5" : "P6",
                            image.width, image.height, maxval));
  else if (color_family(image.layout) == ColorFamily::Gray ||
           color_family(image.layout) == ColorFamily::Rgb ||
           color_family(image.layout) == ColorFamily::Cmyk)
    append(out, fmt::format("P7\nWIDTH {}\nHEIGHT {}\nDEPTH {}\nMAXVAL {}\nTUPLTYPE {}\nENDHDR\n",
                            image.width, image.height, channel_count(image.layout), maxval,
                            tuple_type(image.layout)));
  else
    return fail(
        CodecError::encode(kPnm, fmt::format("unsupported layout {}", layout_name(image.layout))));
  const std::size_t header = out.size();
  out.insert(out.end(), image.samples.begin(), image.samples.end());
  if (image.sample_type == SampleType::U16) // Netpbm samples are big-endian
    for (std::size_t i = header; i + 1 < out.size(); i += 2)
      std::swap(out[i], out[i + 1]);
  return out;
}

} // namespace codecs
