#include "preset_store/tip_file.hpp"

#include <fmt/format.h>
#include <zlib.h>

#include <cstring>
#include <vector>

namespace engine {
namespace {

constexpr std::size_t kHeaderBytes = 15;

std::uint32_t u32_le(std::span<const std::uint8_t> bytes, std::size_t at) {
  return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 |
         std::uint32_t{bytes[at + 2]} << 16 | std::uint32_t{bytes[at + 3]} << 24;
}

// Inflates at most `expected + 1` bytes, so that a stream holding more is seen without
// inflating all of it.
std::expected<std::vector<std::uint8_t>, std::string>
inflate_limited(std::span<const std::uint8_t> stream, std::size_t expected) {
  std::vector<std::uint8_t> out(expected + 1);
  z_stream z{};
  if (inflateInit(&z) != Z_OK)
    return std::unexpected(fmt::format("tip data: {}", z.msg ? z.msg : "cannot start inflating"));
  z.next_in = const_cast<Bytef *>(stream.data());
  z.avail_in = static_cast<uInt>(stream.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  int status = Z_OK;
  while (status == Z_OK && z.avail_out > 0)
    status = inflate(&z, Z_NO_FLUSH);
  const std::size_t produced = out.size() - z.avail_out;
  const std::string message = z.msg ? z.msg : "";
  inflateEnd(&z);
  // Z_BUF_ERROR: the input ran out; the length check reports a stream cut short.
  if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR)
    return std::unexpected(fmt::format("tip data: {}", message.empty() ? zError(status) : message));
  out.resize(produced);
  return out;
}

} // namespace

std::expected<paint::GrayTile, std::string> decode_tip_file(std::span<const std::uint8_t> bytes,
                                                            std::uint32_t max_side) {
  if (bytes.size() < kHeaderBytes)
    return std::unexpected(std::string("truncated tip header"));
  if (std::memcmp(bytes.data(), "VMTIP1", 6) != 0)
    return std::unexpected(std::string("not a Lumivandre tip"));
  const std::uint8_t depth = bytes[6];
  const std::uint32_t width = u32_le(bytes, 7);
  const std::uint32_t height = u32_le(bytes, 11);
  if (width == 0 || height == 0 || width > max_side || height > max_side)
    return std::unexpected(fmt::format("bad tip size {}\u00d7{}", width, height));
  const std::uint64_t pixels = std::uint64_t{width} * height;
  if (pixels > kMaxTipPixels)
    return std::unexpected(fmt::format("tip too large ({}\u00d7{})", width, height));
  if (depth != 8 && depth != 16)
    return std::unexpected(fmt::format("unsupported tip depth {}", depth));
  const std::size_t expected = static_cast<std::size_t>(pixels) * (depth / 8);
  auto data = inflate_limited(bytes.subspan(kHeaderBytes), expected);
  if (!data)
    return std::unexpected(data.error());
  if (data->size() != expected)
    return std::unexpected(
        fmt::format("tip data has {} bytes, expected {}", data->size(), expected));
  std::vector<std::uint16_t> samples(static_cast<std::size_t>(pixels));
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = depth == 8 ? static_cast<std::uint16_t>((*data)[i] * 257)
                            : static_cast<std::uint16_t>((*data)[2 * i] | (*data)[2 * i + 1] << 8);
  return paint::GrayTile{width, height,
                         std::make_shared<const std::vector<std::uint16_t>>(std::move(samples))};
}

} // namespace engine
