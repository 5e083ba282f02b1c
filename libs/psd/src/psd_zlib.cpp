/*
 * Inflates zlib streams through a scratch buffer of limited size and deflates samples in one call.
 * Inflation runs to the end of the stream even when the output isn't kept, so the same loop serves
 * both to decode data and just to check it. Output beyond the expected size is counted and
 * dropped, up to an allowance.
 */
#include "psd_zlib.hpp"

#include <fmt/format.h>
#include <zlib.h>

#include <algorithm>
#include <new>

namespace psd {
namespace {

constexpr std::uint64_t kAllowance = 1U << 20; // bytes a stream may produce beyond `expected`
// Caps the scratch buffer, so checking a stream takes no more memory however large its output is.
constexpr std::uint64_t kMaxChunk = 1U << 20;

// Clamps at the maximum, since a wrapped sum would turn a huge expected size into a tiny limit.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

// Ends the zlib state on every return path, but only if it was set up. Copying is deleted because
// two owners would end the same state twice.
struct Inflater {
  z_stream stream{};
  bool open = false;
  Inflater() { open = inflateInit(&stream) == Z_OK; }
  ~Inflater() {
    if (open)
      inflateEnd(&stream);
  }
  Inflater(const Inflater &) = delete;
  Inflater &operator=(const Inflater &) = delete;
};

std::unexpected<PsdError> deflate_error() {
  return std::unexpected(PsdError::decompression("deflate decompression error"));
}

} // namespace

std::expected<std::vector<std::uint8_t>, PsdError>
inflate_channel(std::span<const std::uint8_t> data, std::uint64_t expected, bool keep) {
  std::vector<std::uint8_t> out;
  std::vector<std::uint8_t> chunk;
  try {
    if (keep) {
      // Deflate expands by at most about 1032 to 1, so 100 input bytes reserve at most 103200,
      // however large the expected size is.
      const std::uint64_t guess = data.size() > UINT64_MAX / 1032 ? expected : data.size() * 1032;
      out.reserve(static_cast<std::size_t>(std::min(guess, expected)));
    }
    // Between 8 KiB and 1 MiB: an expected size of 100 gives 8192 bytes, one of 5000000 gives
    // 1048576.
    chunk.assign(static_cast<std::size_t>(std::min(
                     std::max<std::uint64_t>(saturating_add(expected, 1), 8192), kMaxChunk)),
                 0);
  } catch (const std::bad_alloc &) {
    return std::unexpected(PsdError::limit("not enough memory for the decoded channel data"));
  }
  Inflater inflater;
  if (!inflater.open)
    return deflate_error();
  z_stream &z = inflater.stream;
  const std::uint64_t allowance = saturating_add(expected, kAllowance);
  std::uint64_t total = 0;
  std::size_t consumed = 0;
  for (;;) {
    // zlib counts input in 32 bits, so longer data is fed in slices and the consumed count marks
    // the next start.
    const std::size_t available = std::min<std::size_t>(data.size() - consumed, UINT32_MAX);
    z.next_in = const_cast<Bytef *>(data.data() + consumed);
    z.avail_in = static_cast<uInt>(available);
    z.next_out = chunk.data();
    z.avail_out = static_cast<uInt>(chunk.size());
    const int status = inflate(&z, Z_NO_FLUSH);
    if (status == Z_NEED_DICT)
      return std::unexpected(
          PsdError::decompression("deflate decompression error: requires a dictionary"));
    // Z_BUF_ERROR only means this call couldn't progress. The test at the end of the loop decides
    // whether the stream is really cut short.
    if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR)
      return deflate_error();
    const std::size_t produced = chunk.size() - z.avail_out;
    const std::size_t used = available - z.avail_in;
    total += produced;
    // Tested after each chunk, so a stream that expands too far stops early.
    if (total > allowance)
      return std::unexpected(
          PsdError::limit("zlib output exceeds the declared size and padding allowance"));
    // Only the missing part is copied: with 10 bytes expected and 12 produced, the last 2 are
    // dropped.
    if (keep && out.size() < expected) {
      const auto take =
          static_cast<std::size_t>(std::min<std::uint64_t>(produced, expected - out.size()));
      out.insert(out.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(take));
    }
    if (status == Z_STREAM_END) {
      if (total < expected)
        return std::unexpected(PsdError::decompression(
            fmt::format("zlib stream produced {} of {} bytes", total, expected)));
      return out;
    }
    // Nothing read and nothing written means the input ran out before the stream ended. Without
    // this test the loop would never finish.
    if (used == 0 && produced == 0)
      return std::unexpected(PsdError::decompression("incomplete zlib stream"));
    consumed += used;
  }
}

std::vector<std::uint8_t> deflate_samples(std::span<const std::uint8_t> samples) {
  // Holds the buffer's capacity before the call and the compressed size after it, hence the
  // resize.
  uLongf bound = compressBound(static_cast<uLong>(samples.size()));
  std::vector<std::uint8_t> out(bound);
  // Whole-buffer compression at level 6 cannot fail for a buffer of its own bound.
  compress2(out.data(), &bound, samples.data(), static_cast<uLong>(samples.size()), 6);
  out.resize(bound);
  return out;
}

} // namespace psd
