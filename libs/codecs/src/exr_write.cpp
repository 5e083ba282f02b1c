/*
 * Encodes a FlatImage as a single-part OpenEXR file in memory. encode_exr checks the target,
 * converts the source to it, splits the interleaved samples into one plane per channel and lets
 * the library write those planes through MemoryStream. The finished bytes are taken from the
 * stream only after the output file object is gone. Refused arguments and exceptions from the
 * library both come back as encode errors.
 */
#include "codecs/exr.hpp"

#include "base/parallel.hpp"

#include "exr_support.hpp"
#include "writer_support.hpp"

#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfCompression.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfIO.h>
#include <OpenEXR/ImfOutputFile.h>

#include <cstring>
#include <exception>
#include <fmt/format.h>
#include <string_view>

namespace codecs {
namespace {

constexpr ImageFormat kExr = ImageFormat::OpenExr;

// A growing byte buffer with a movable write position. The library goes back to fill in its offset
// table once the blocks are written, so a write may replace earlier bytes as well as append.
class MemoryStream final : public Imf::OStream {
public:
  MemoryStream() : Imf::OStream("memory") {}
  void write(const char c[], int n) override {
    // Grows only when the write passes the current end, so overwriting earlier bytes leaves the
    // length alone.
    if (pos_ + n > bytes.size())
      bytes.resize(pos_ + n);
    std::memcpy(bytes.data() + pos_, c, static_cast<std::size_t>(n));
    pos_ += static_cast<std::uint64_t>(n);
  }
  std::uint64_t tellp() override { return pos_; }
  void seekp(std::uint64_t pos) override { pos_ = pos; }
  ByteBlock bytes;

private:
  std::uint64_t pos_ = 0;
};

// The order must follow the interleaved sample order, because encode_exr uses the index of a name
// as the channel's offset within a pixel. The default covers Rgba, since later layouts are refused
// before this is called.
std::vector<const char *> channel_names(ChannelLayout l) {
  switch (l) {
  case ChannelLayout::Gray:
    return {"Y"};
  case ChannelLayout::GrayA:
    return {"Y", "A"};
  case ChannelLayout::Rgb:
    return {"R", "G", "B"};
  default:
    return {"R", "G", "B", "A"};
  }
}

} // namespace

CodecResult<ByteBlock> encode_exr(const FlatImage &source, SampleType type, ChannelLayout layout,
                                  std::uint8_t compression) {
  // The conversion answers exactly the target pair, so the target decides.
  if (static_cast<int>(layout) > static_cast<int>(ChannelLayout::Rgba))
    return fail(CodecError::encode(
        kExr, fmt::format("unsupported layout {layout}", fmt::arg("layout", layout_name(layout)))));
  if (type != SampleType::F16 && type != SampleType::F32)
    return fail(CodecError::encode(kExr, fmt::format("unsupported sample {sample}",
                                                     fmt::arg("sample", sample_type_name(type)))));
  if (compression >= Imf::NUM_COMPRESSION_METHODS) // not a code the library knows
    return fail(CodecError::encode(kExr, fmt::format("unknown compression {}", compression)));
  std::optional<FlatImage> converted;
  const FlatImage &image = detail::in_target(source, type, layout, converted);
  try {
    Imf::Header header(static_cast<int>(image.width), static_cast<int>(image.height));
    header.compression() = static_cast<Imf::Compression>(compression);
    const Imf::PixelType pixel = type == SampleType::F16 ? Imf::HALF : Imf::FLOAT;
    const auto names = channel_names(image.layout);
    const std::size_t sample = bytes_per_sample(type);
    const std::size_t channels = names.size();
    const std::size_t pixels = std::size_t{image.width} * image.height;
    // One plane per channel, split from the interleaved samples.
    std::vector<std::vector<std::uint8_t>> planes(channels,
                                                  std::vector<std::uint8_t>(pixels * sample));
    const std::uint8_t *in = image.samples.data();
    const std::size_t width = image.width;
    // No cancel check, so every band runs: the result is always true.
    (void)base::parallel_bands(0, image.height, 16, [&](std::int64_t first, std::int64_t last) {
      // Bands are half-open row ranges that do not overlap, so threads write to separate bytes of
      // the shared planes and need no lock.
      for (auto p = static_cast<std::size_t>(first) * width;
           p < static_cast<std::size_t>(last) * width; ++p)
        for (std::size_t c = 0; c < channels; ++c)
          std::memcpy(planes[c].data() + p * sample, in + (p * channels + c) * sample, sample);
    });
    Imf::FrameBuffer frame;
    for (std::size_t c = 0; c < channels; ++c) {
      // Alpha is stored linearly; colour and luminance channels are perceptual.
      const bool linear = std::string_view(names[c]) == "A";
      header.channels().insert(names[c], Imf::Channel(pixel, 1, 1, linear));
      // Slices are matched to header channels by name, so insertion order does not matter. No
      // origin shift is needed because this header's data window starts at (0, 0).
      frame.insert(names[c], Imf::Slice(pixel, reinterpret_cast<char *>(planes[c].data()), sample,
                                        sample * image.width));
    }
    MemoryStream stream;
    {
      // The inner scope is needed: the file's destructor writes the offset table into the stream,
      // so the bytes are complete only after the closing brace.
      Imf::OutputFile file(stream, header, detail::exr_worker_threads());
      file.setFrameBuffer(frame);
      file.writePixels(static_cast<int>(image.height));
    }
    return std::move(stream.bytes);
  } catch (const std::exception &e) {
    return fail(CodecError::encode(kExr, e.what()));
  }
}

} // namespace codecs
