/*
 * Compresses and decompresses single entries with zstd, reusing one context of each sort per
 * thread. Encoding produces a frame with a checksum but no content size, so decoding relies on the
 * caller for the expected length, if it is known. Decoding streams the frame into a growing vector
 * and stops at the latest one byte past the caller's limit, however far the input would expand.
 * The length is checked afterwards.
 */
#include "format/zstd_entry.hpp"

#include "base/contract.hpp"
#include "base/saturating.hpp"

#include <fmt/format.h>
#include <zstd.h>

#include <algorithm>
#include <memory>

namespace format {
namespace {

constexpr std::uint32_t kZstdMagic = 0xFD2FB528;
constexpr std::size_t kFirstReserveCap = std::size_t{64} << 20;

struct CContextFree {
  void operator()(ZSTD_CCtx *c) const noexcept { ZSTD_freeCCtx(c); }
};
struct DContextFree {
  void operator()(ZSTD_DCtx *d) const noexcept { ZSTD_freeDCtx(d); }
};

// One compression context per thread, kept: building one costs more than a small entry.
ZSTD_CCtx *thread_compressor() {
  thread_local std::unique_ptr<ZSTD_CCtx, CContextFree> context = [] {
    std::unique_ptr<ZSTD_CCtx, CContextFree> c(ZSTD_createCCtx());
    base::expects(c != nullptr, "zstd could not allocate a compression context");
    return c;
  }();
  return context.get();
}

BundleError zstd_error(std::string_view name, std::string_view message) {
  return BundleError{BundleError::Kind::Corrupt, fmt::format("{}: zstd: {}", name, message), 0, 0};
}

} // namespace

std::vector<std::uint8_t> encode_zstd_entry(std::span<const std::uint8_t> bytes) {
  ZSTD_CCtx *c = thread_compressor();
  // The context is shared by all calls on the thread, so earlier settings and any half-done
  // session are cleared first.
  ZSTD_CCtx_reset(c, ZSTD_reset_session_and_parameters);
  ZSTD_CCtx_setParameter(c, ZSTD_c_compressionLevel, 1);
  ZSTD_CCtx_setParameter(c, ZSTD_c_checksumFlag, 1);
  ZSTD_CCtx_setParameter(c, ZSTD_c_contentSizeFlag, 0);
  // `ZSTD_compressBound` gives the worst-case size, so a single call is enough and lack of room
  // can't make it fail.
  std::vector<std::uint8_t> out(ZSTD_compressBound(bytes.size()));
  const std::size_t n = ZSTD_compress2(c, out.data(), out.size(), bytes.data(), bytes.size());
  base::expects(!ZSTD_isError(n), "zstd failed on a buffer of its own bound");
  out.resize(n);
  out.shrink_to_fit();
  return out;
}

std::expected<std::vector<std::uint8_t>, BundleError>
decode_zstd_entry(std::span<const std::uint8_t> compressed, std::uint64_t max_bytes,
                  std::optional<std::uint64_t> expected_length, std::string_view name) {
  // The magic number is stored little-endian, so a frame begins with the bytes 28 B5 2F FD.
  if (compressed.size() < 4 || (compressed[0] | compressed[1] << 8 | compressed[2] << 16 |
                                std::uint32_t{compressed[3]} << 24) != kZstdMagic)
    return std::unexpected(zstd_error(name, "unknown frame descriptor"));
  // One decoder per thread, reset for each entry: building one per tile costs more than the tile.
  thread_local std::unique_ptr<ZSTD_DCtx, DContextFree> d(ZSTD_createDCtx());
  if (!d)
    return std::unexpected(zstd_error(name, "could not allocate a decoder"));
  ZSTD_DCtx_reset(d.get(), ZSTD_reset_session_and_parameters);
  const std::uint64_t stop_after = base::saturating_add(max_bytes, 1);
  std::vector<std::uint8_t> out;
  // One byte beyond the expected length lets the end of the frame be seen without moving the
  // buffer.
  if (expected_length)
    out.reserve(static_cast<std::size_t>(
        std::min<std::uint64_t>({*expected_length, max_bytes, kFirstReserveCap}) + 1));

  ZSTD_inBuffer in{compressed.data(), compressed.size(), 0};
  for (;;) {
    if (out.size() >= stop_after)
      break;
    // Offers all the reserved room at once, or zstd's suggested output size if that is larger, but
    // never goes beyond `stop_after`. An expected length of 262144 under a higher limit reserves
    // 262145 bytes, so the first step can take the whole entry.
    const std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(
        stop_after - out.size(),
        std::max<std::size_t>(ZSTD_DStreamOutSize(), out.capacity() - out.size())));
    const std::size_t before = out.size();
    out.resize(before + step);
    ZSTD_outBuffer o{out.data() + before, step, 0};
    const std::size_t status = ZSTD_decompressStream(d.get(), &o, &in);
    out.resize(before + o.pos);
    if (ZSTD_isError(status))
      return std::unexpected(zstd_error(name, ZSTD_getErrorName(status)));
    // Input after this frame is left unread.
    if (status == 0)
      break; // the first frame is complete
    // Input used up while the output still had room means the frame was cut short. A full output
    // proves nothing, as zstd may hold more, so the loop goes round again.
    if (in.pos == in.size && o.pos < step)
      return std::unexpected(zstd_error(name, "truncated frame"));
  }

  if (expected_length) {
    // A wrong length counts as corruption when the caller named one; the limit error is for calls
    // without one.
    if (out.size() != *expected_length)
      return std::unexpected(BundleError{
          BundleError::Kind::Corrupt,
          fmt::format("{}: expected {} bytes, got {}", name, *expected_length, out.size()), 0, 0});
  } else if (out.size() > max_bytes) {
    return std::unexpected(BundleError{BundleError::Kind::Limit,
                                       fmt::format("{} exceeds {} bytes", name, max_bytes), 0, 0});
  }
  return out;
}

} // namespace format
