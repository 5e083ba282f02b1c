/*
 * Encodes bitmaps as tip files, decodes them with size checks, and derives the content name a tip
 * is stored under. Encoding and naming both feed samples through one packing helper in chunks, so
 * neither needs a second full-size buffer of packed samples. Decoding validates the header before
 * it inflates anything, because the header's size decides how much memory is allocated. Encoding
 * picks the smaller depth when that loses nothing, while naming packs at 16 bits whatever the
 * file's depth.
 */
#include "preset_store/tip_file.hpp"

#include "format/blake3.hpp"

#include <fmt/format.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace engine {
namespace {

// Six signature bytes, one depth byte and two 4-byte sizes: 6 + 1 + 4 + 4 = 15. The zlib stream
// starts right after them.
constexpr std::size_t kHeaderBytes = 15;
// Counted in samples, not bytes: a packing buffer needs twice this size to hold a chunk at depth
// 16.
constexpr std::size_t kSampleChunk = 4096;

// Least significant byte first whatever the host's byte order: 258 is written as 2, 1, 0, 0.
void put_u32_le(std::vector<std::uint8_t> &out, std::uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8)
    out.push_back(static_cast<std::uint8_t>(v >> shift & 0xff));
}

// The samples from `begin` as stored: one byte each at depth 8, little-endian pairs at 16.
std::size_t pack_samples(const std::vector<std::uint16_t> &samples, std::size_t begin, bool depth8,
                         std::uint8_t *out) {
  const std::size_t end = std::min(samples.size(), begin + kSampleChunk);
  std::size_t n = 0;
  for (std::size_t i = begin; i < end; ++i) {
    if (depth8) {
      // Exact only for multiples of 257, which the encoder has checked before choosing depth 8:
      // 65535 becomes 255 and 514 becomes 2.
      out[n++] = static_cast<std::uint8_t>(samples[i] / 257);
    } else {
      out[n++] = static_cast<std::uint8_t>(samples[i] & 0xff);
      out[n++] = static_cast<std::uint8_t>(samples[i] >> 8);
    }
  }
  return n;
}

std::uint32_t u32_le(std::span<const std::uint8_t> bytes, std::size_t at) {
  return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 |
         std::uint32_t{bytes[at + 2]} << 16 | std::uint32_t{bytes[at + 3]} << 24;
}

// Inflates at most `expected + 1` bytes, so that a stream holding more is seen without
// inflating all of it.
std::expected<std::vector<std::uint8_t>, std::string>
inflate_limited(std::span<const std::uint8_t> stream, std::size_t expected) {
  // The caller's size checks bound `expected`; saying so here keeps the allocation bounded for
  // the compiler too.
  if (expected > 2 * kMaxTipPixels)
    return std::unexpected(std::string("tip data: too large"));
  // The spare byte is what reveals an overlong stream: with 100 bytes expected, a stream of 150
  // stops at 101, and the caller's length comparison fails.
  std::vector<std::uint8_t> out(expected + 1);
  z_stream z{};
  if (inflateInit(&z) != Z_OK)
    return std::unexpected(fmt::format("tip data: {}", z.msg ? z.msg : "cannot start inflating"));
  z.next_in = const_cast<Bytef *>(stream.data());
  z.avail_in = static_cast<uInt>(stream.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  int status = Z_OK;
  // Stops when the stream ends, the output is full or zlib reports anything but Z_OK. Input that
  // runs out gives Z_BUF_ERROR on the next call, so a truncated stream cannot loop forever.
  while (status == Z_OK && z.avail_out > 0)
    status = inflate(&z, Z_NO_FLUSH);
  const std::size_t produced = out.size() - z.avail_out;
  // Copied before inflateEnd, since the message belongs to the stream state.
  const std::string message = z.msg ? z.msg : "";
  inflateEnd(&z);
  // Z_BUF_ERROR: the input ran out; the length check reports a stream cut short.
  if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR)
    return std::unexpected(fmt::format("tip data: {}", message.empty() ? zError(status) : message));
  out.resize(produced);
  return out;
}

} // namespace

std::vector<std::uint8_t> encode_tip_file(const paint::GrayTile &tile) {
  const std::vector<std::uint16_t> &samples = *tile.samples;
  // One sample off the 257 grid puts the whole tile at depth 16: 514 alone fits depth 8, but 515
  // would come back as 514.
  const bool depth8 =
      std::all_of(samples.begin(), samples.end(), [](std::uint16_t v) { return v % 257 == 0; });
  std::vector<std::uint8_t> out = {'V', 'M', 'T', 'I', 'P', '1'};
  out.push_back(depth8 ? 8 : 16);
  put_u32_le(out, tile.width);
  put_u32_le(out, tile.height);
  z_stream z{};
  deflateInit(&z, 1);
  std::uint8_t packed[kSampleChunk * 2];
  std::uint8_t chunk[16384];
  for (std::size_t begin = 0;; begin += kSampleChunk) {
    // True on the first pass for an empty or single-chunk tile, and for exactly 4096 samples, so
    // the stream is finished once and no empty chunk follows.
    const bool last = begin + kSampleChunk >= samples.size();
    z.next_in = packed;
    z.avail_in = static_cast<uInt>(pack_samples(samples, begin, depth8, packed));
    int status = Z_OK;
    do {
      z.next_out = chunk;
      z.avail_out = sizeof chunk;
      status = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
      out.insert(out.end(), chunk, chunk + (sizeof chunk - z.avail_out));
    } while (z.avail_out == 0 || (last && status != Z_STREAM_END));
    if (last)
      break;
  }
  deflateEnd(&z);
  return out;
}

std::string tip_content_name(const paint::GrayTile &tile) {
  format::Blake3 hasher;
  std::vector<std::uint8_t> header;
  // Hashing the sizes first keeps tiles with equal samples but different shapes apart, such as 2×8
  // and 4×4.
  put_u32_le(header, tile.width);
  put_u32_le(header, tile.height);
  hasher.update(header);
  std::uint8_t packed[kSampleChunk * 2];
  for (std::size_t begin = 0; begin < tile.samples->size(); begin += kSampleChunk)
    hasher.update(
        std::span<const std::uint8_t>(packed, pack_samples(*tile.samples, begin, false, packed)));
  const format::Blake3Digest digest = hasher.finalize();
  std::string hex;
  // Sixteen digest bytes at two digits each give the 32-digit name.
  for (std::size_t i = 0; i < 16; ++i)
    hex += fmt::format("{:02x}", digest[i]);
  return hex;
}

std::expected<paint::GrayTile, std::string> decode_tip_file(std::span<const std::uint8_t> bytes,
                                                            std::uint32_t max_side) {
  if (bytes.size() < kHeaderBytes)
    return std::unexpected(std::string("truncated tip header"));
  if (std::memcmp(bytes.data(), "VMTIP1", 6) != 0)
    return std::unexpected(std::string("not a Lumivandre tip"));
  const std::uint8_t depth = bytes[6];
  const std::uint32_t width = u32_le(bytes, 7);
  const std::uint32_t height = u32_le(bytes, 11);
  // Both sides are bounded before they are multiplied or used for an allocation, and zero is
  // refused, so a decoded tile has at least one pixel.
  if (width == 0 || height == 0 || width > max_side || height > max_side)
    return std::unexpected(fmt::format("bad tip size {}\u00d7{}", width, height));
  const std::uint64_t pixels = std::uint64_t{width} * height;
  // The side limit does not imply this one: 16384×16384 is 268435456 pixels and is refused, while
  // 8192×8192 is exactly 67108864 and passes.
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
  // Depth 8 widens by 257, so 255 becomes 65535 and the full range is kept. At depth 16 the low
  // byte comes first: 0x34, 0x12 gives 0x1234.
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = depth == 8 ? static_cast<std::uint16_t>((*data)[i] * 257)
                            : static_cast<std::uint16_t>((*data)[2 * i] | (*data)[2 * i + 1] << 8);
  return paint::GrayTile{width, height,
                         std::make_shared<const std::vector<std::uint16_t>>(std::move(samples))};
}

} // namespace engine
