#pragma once
// Saving flat images. `save_warnings` predicts what a save to a format keeps, converts or
// drops; callers refuse the save on the first NotWritable or TooLarge warning and show the
// others. `save_image` then returns the whole file as bytes (it never writes anywhere and never
// changes the image; conversions work on copies).

#include "codecs/codec_error.hpp"
#include "codecs/flat_image.hpp"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace codecs {

struct SaveOptions {
  bool jpeg_subsampling = true;
  bool png_interlace = false;
  bool webp_lossless = true;
  bool tiff_bigtiff = false;
  bool embed_icc = true;
  bool keep_metadata = true;
  std::uint8_t png_stereo = 2;      // 0 or 1: sTER mode; 2: none
  std::uint8_t png_compression = 2; // 0 none, 1 fast, 2 default, 3 best
  std::uint8_t tiff_compression = 0;
  std::uint8_t exr_compression = 3;
  std::uint8_t dpx_bits = 255;
  std::uint8_t jpeg_quality = 90;
  std::uint8_t webp_quality = 80;
};

struct SaveWarning {
  enum class Kind : std::uint8_t {
    NotWritable,
    SampleReduced,
    ValuesClipped,
    AlphaDiscarded,
    AlphaThresholded,
    CmykConverted,
    LabConverted,
    Grayscale,
    Quantized,
    Lossy,
    IccDropped,
    ExifDropped,
    XmpDropped,
    ResolutionDropped,
    TextDropped,
    BlockTooLarge,
    TooLarge,
  };
  Kind kind = Kind::Lossy;
  ImageFormat format = ImageFormat::Png;
  SampleType from = SampleType::U8;
  SampleType to = SampleType::U8;
  ChannelLayout layout = ChannelLayout::Rgb;
  std::string name;
  std::uint64_t size = 0;
  std::uint32_t max_width = 0;
  std::uint32_t max_height = 0;

  std::string display() const;
  friend bool operator==(const SaveWarning &, const SaveWarning &) = default;
};

std::string save_warning_fmt(const SaveWarning &w);

// The sample type and layout a format is written with.
std::pair<SampleType, ChannelLayout> encode_target(SampleType type, ChannelLayout layout,
                                                   ImageFormat format, std::uint8_t dpx_bits);

std::vector<SaveWarning> save_warnings(const FlatImage &image, ImageFormat format,
                                       const SaveOptions &options);
[[nodiscard]] CodecResult<ByteBlock> save_image(const FlatImage &image, ImageFormat format,
                                                const SaveOptions &options);

} // namespace codecs
