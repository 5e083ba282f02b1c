#include "codecs/tiff.hpp"
namespace codecs {
CodecResult<FlatImage> read_tiff_page(Bytes, std::optional<std::uint32_t>, const DecodeLimits &) {
  return fail(CodecError::decode(ImageFormat::Tiff, "not available in this build"));
}
std::uint16_t tiff_page_orientation(Bytes, std::optional<std::uint32_t>) { return 1; }
void convert_lab_ab(std::span<std::uint8_t>, int, SampleType, bool, bool) {}
CodecResult<ByteBlock> write_tiff(const FlatImage &, SampleType, ChannelLayout,
                                  const SaveOptions &) {
  return fail(CodecError::encode(ImageFormat::Tiff, "not available in this build"));
}
} // namespace codecs
