// Decompression of one deep block (a sample-count table or a chunk's sample data): NONE, RLE
// and ZIPS, then the predictor and byte reordering that OpenEXR applies before compressing.

#include "codecs/exr_deep.hpp"

#include "exr_support.hpp"

#include <fmt/format.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <new>

namespace codecs {
namespace {

using Block = std::vector<std::uint8_t>;

CodecError malformed(std::string text) { return detail::exr_malformed(std::move(text)); }

// Allocation failures are reported as a limit error rather than as malformed data, so a caller can
// tell a block that is too big for memory from one that is broken.
CodecError cannot_grow(std::uint64_t size, std::string_view what) {
  return CodecError::limit(fmt::format("cannot allocate {} bytes for {}", size, what));
}

// Each run starts with a signed control byte c. From 0 up, the next byte is repeated c + 1 times;
// below 0, the next -c bytes are copied as they are. So 02 41 FE 10 20 unpacks to 41 41 41 10 20.
CodecResult<Block> unpack_rle(Bytes packed, std::uint64_t expected, std::string_view what) {
  Block out;
  try {
    // The expected size comes from the file, so at most 1 MiB is reserved up front. Beyond that
    // the buffer grows only as real runs arrive.
    out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(expected, 1048576)));
  } catch (const std::bad_alloc &) {
    return fail(cannot_grow(std::min<std::uint64_t>(expected, 1048576), what));
  }
  std::size_t pos = 0;
  while (pos < packed.size()) {
    const auto c = static_cast<std::int8_t>(packed[pos++]);
    // The negation is done in int because -128 has no positive counterpart in eight bits; here it
    // gives a run of 128.
    const std::uint64_t run = c >= 0 ? std::uint64_t(c) + 1 : std::uint64_t(-int{c});
    // The subtraction cannot wrap, since a run is appended only after it passed this test and out
    // therefore never exceeds expected.
    if (run > expected - out.size())
      return fail(malformed(fmt::format("{}: RLE data expands past {} bytes", what, expected)));
    // A repeat needs one more input byte, a literal run needs all of its bytes.
    if ((c >= 0 && pos >= packed.size()) || (c < 0 && packed.size() - pos < run))
      return fail(malformed(fmt::format("{}: RLE run points past the compressed data", what)));
    try {
      if (c >= 0)
        out.insert(out.end(), static_cast<std::size_t>(run), packed[pos++]);
      else {
        out.insert(out.end(), packed.begin() + static_cast<std::ptrdiff_t>(pos),
                   packed.begin() + static_cast<std::ptrdiff_t>(pos + run));
        pos += static_cast<std::size_t>(run);
      }
    } catch (const std::bad_alloc &) {
      return fail(cannot_grow(out.size() + run, what));
    }
  }
  if (out.size() != expected)
    return fail(malformed(
        fmt::format("{}: RLE data expands to {} bytes, expected {}", what, out.size(), expected)));
  return out;
}

// One zlib stream (RFC 1950) inflated into a buffer that grows only when it is full, and never
// past the expected size.
class Inflater {
public:
  explicit Inflater(Bytes packed) : packed_(packed) {}
  // A copy would share zlib's internal state, and both destructors would then release it.
  Inflater(const Inflater &) = delete;
  Inflater &operator=(const Inflater &) = delete;
  ~Inflater() {
    if (started_)
      inflateEnd(&stream_);
  }

  bool start() {
    started_ = inflateInit(&stream_) == Z_OK;
    return started_;
  }

  // Inflates into out[produced, out.size()); answers the zlib code. The input is fed in pieces
  // that fit zlib's counters.
  int step(std::uint8_t *out, std::size_t room, std::size_t &produced_now) {
    if (stream_.avail_in == 0 && fed_ < packed_.size()) {
      // zlib counts input in a 32-bit uInt, so a larger block is handed over in pieces of at most
      // 1 GiB, the next one only once the last is used up.
      const std::size_t piece = std::min<std::size_t>(packed_.size() - fed_, 1u << 30);
      stream_.next_in = const_cast<Bytef *>(packed_.data() + fed_);
      stream_.avail_in = static_cast<uInt>(piece);
      fed_ += piece;
    }
    const auto avail = static_cast<uInt>(std::min<std::size_t>(room, 1u << 30));
    stream_.next_out = out;
    stream_.avail_out = avail;
    const uInt in_before = stream_.avail_in;
    const int rc = inflate(&stream_, Z_NO_FLUSH);
    produced_now = avail - stream_.avail_out;
    // A call that neither consumes nor produces anything would make the caller's loop spin
    // forever, so it is turned into a code that ends the loop.
    if (rc == Z_OK && produced_now == 0 && in_before == stream_.avail_in)
      return Z_BUF_ERROR; // no progress
    return rc;
  }

private:
  Bytes packed_;
  std::size_t fed_ = 0;
  z_stream stream_{};
  bool started_ = false;
};

// Z_BUF_ERROR is left out on purpose: it only means that the stream stalled, and unpack_zips then
// judges the block by the number of bytes produced.
bool zlib_failed(int rc) {
  return rc == Z_DATA_ERROR || rc == Z_NEED_DICT || rc == Z_STREAM_ERROR || rc == Z_MEM_ERROR;
}

CodecResult<Block> unpack_zips(Bytes packed, std::uint64_t expected, std::string_view what) {
  Inflater inflater(packed);
  if (!inflater.start())
    return fail(malformed(fmt::format("{}: zlib data is malformed", what)));
  Block out;
  std::uint64_t produced = 0;
  int rc = Z_OK;
  while (produced < expected) {
    if (produced == out.size()) {
      // The buffer starts at 8192 bytes and then doubles, clipped to what is still expected. For
      // 20000 bytes the sizes are 8192, 16384 and 20000.
      const std::uint64_t grow =
          std::min<std::uint64_t>(std::max<std::uint64_t>(8192, out.size()), expected - produced);
      try {
        out.resize(static_cast<std::size_t>(out.size() + grow));
      } catch (const std::bad_alloc &) {
        return fail(cannot_grow(out.size() + grow, what));
      }
    }
    std::size_t now = 0;
    rc = inflater.step(out.data() + produced, static_cast<std::size_t>(out.size() - produced), now);
    produced += now;
    if (zlib_failed(rc))
      return fail(malformed(fmt::format("{}: zlib data is malformed", what)));
    if (rc == Z_STREAM_END || rc == Z_BUF_ERROR)
      break;
  }
  // Filling the buffer exactly does not show that the stream has ended. One byte of extra room
  // lets zlib go on, and any output there means the data is longer than declared.
  if (produced == expected && rc != Z_STREAM_END) {
    std::uint8_t extra = 0;
    std::size_t now = 0;
    const int more = inflater.step(&extra, 1, now);
    if (now > 0)
      return fail(malformed(fmt::format("{}: zlib data expands past {} bytes", what, expected)));
    if (zlib_failed(more))
      return fail(malformed(fmt::format("{}: zlib data is malformed", what)));
  }
  if (produced != expected)
    return fail(malformed(
        fmt::format("{}: zlib data expands to {} bytes, expected {}", what, produced, expected)));
  out.resize(static_cast<std::size_t>(produced));
  return out;
}

// OpenEXR stores deltas of the byte-interleaved data: undo the predictor, then put the first
// half of the bytes back on the even positions and the rest on the odd ones.
CodecResult<void> undo_predictor_and_reorder(Block &bytes) {
  const std::size_t n = bytes.size();
  // The loop must run forwards, because each step needs the already restored byte before it.
  // Stored 10, 130, 127 become 10, 12, 11, and the cast wraps modulo 256.
  for (std::size_t i = 1; i < n; ++i)
    bytes[i] = static_cast<std::uint8_t>(bytes[i - 1] + bytes[i] - 128);
  Block scratch;
  try {
    scratch.resize(n);
  } catch (const std::bad_alloc &) {
    return fail(CodecError::limit(fmt::format("cannot allocate {} elements for the image", n)));
  }
  // With an odd count the first half holds the extra byte: a b c d e becomes a d b e c.
  const std::size_t half = (n + 1) / 2;
  for (std::size_t i = 0; i < half; ++i)
    scratch[2 * i] = bytes[i];
  for (std::size_t i = half; i < n; ++i)
    scratch[2 * (i - half) + 1] = bytes[i];
  bytes.swap(scratch);
  return {};
}

} // namespace

CodecResult<std::vector<std::uint8_t>> decompress_deep_block(std::uint8_t compression, Bytes packed,
                                                             std::uint64_t expected,
                                                             std::string_view what) {
  // A block that compression does not shrink is stored raw, without predictor or reordering, and
  // equal sizes are how that is recognised. This is also the only way a NONE block succeeds.
  if (packed.size() == expected) {
    try {
      return Block(packed.begin(), packed.end());
    } catch (const std::bad_alloc &) {
      return fail(cannot_grow(expected, what));
    }
  }
  CodecResult<Block> out;
  switch (compression) {
  case EXR_COMPRESSION_RLE:
    out = unpack_rle(packed, expected, what);
    break;
  case EXR_COMPRESSION_ZIPS:
    out = unpack_zips(packed, expected, what);
    break;
  default: // NONE, and any code the reader refused before it got here
    return fail(malformed(fmt::format("{}: expected {} uncompressed bytes, found {}", what,
                                      expected, packed.size())));
  }
  if (!out)
    return out;
  if (auto ok = undo_predictor_and_reorder(*out); !ok)
    return fail(ok.error());
  return out;
}

} // namespace codecs
