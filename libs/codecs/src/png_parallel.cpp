// Parallel compression of large PNG images: the rows are cut into bands of about 512 KiB of
// filtered data, each band is filtered and deflated on its own (ending with a sync flush, the
// last with the final block), and the bands are concatenated into one zlib stream whose
// Adler-32 is combined from the band checksums.
//
// The bands are deflated by libdeflate, which is several times faster than zlib at the same
// level on filtered rows but only writes complete streams. A band's stream is turned into a
// sync-flushed one afterwards: zlib's inflate, stopping at every block boundary, finds the
// header of the final block, whose last-block bit is cleared, and an empty stored block
// brings the stream to a byte boundary.

#include "codecs/png.hpp"
#include "png_writer.hpp"

#include "base/parallel.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <libdeflate.h>
#include <limits>
#include <memory>
#include <zlib.h>

namespace codecs {
namespace {

constexpr std::size_t kBandBytes = 524288;
constexpr std::size_t kMaxThreads = 32;
// Rows are filtered in blocks of this many bytes between checks of the running cost, so
// that the inner loops have a fixed length the compiler vectorises.
constexpr std::size_t kBlock = 256;
static_assert(kBlock * 128 <= 0xFFFF, "block costs are summed in 16 bits");
// The empty stored block of a sync flush after its 3 header bits: the byte boundary, then
// LEN 0 and NLEN 0xFFFF. It needs at most one more byte for the header.
constexpr std::size_t kSyncBytes = 5;

// A filtered byte's cost: its magnitude as a signed byte (b of 128 or more counts 256 - b).
inline std::uint8_t magnitude(std::uint8_t v) { return std::min(v, static_cast<std::uint8_t>(-v)); }

// The predictors in 16-bit arithmetic with only the operations the baseline vector
// instructions have (no byte shifts, no absolute value), so that the loops vectorise.
inline std::int16_t absolute(std::int16_t v) { return std::max(v, static_cast<std::int16_t>(-v)); }

template <int Type> inline std::uint8_t predict(std::uint8_t a, std::uint8_t b, std::uint8_t c) {
  if constexpr (Type == 1) {
    return a;
  } else if constexpr (Type == 2) {
    return b;
  } else if constexpr (Type == 3) {
    return static_cast<std::uint8_t>((static_cast<std::uint16_t>(a) + b) >> 1);
  } else {
    const auto sa = static_cast<std::int16_t>(a), sb = static_cast<std::int16_t>(b),
               sc = static_cast<std::int16_t>(c);
    const std::int16_t pa = absolute(static_cast<std::int16_t>(sb - sc));
    const std::int16_t pb = absolute(static_cast<std::int16_t>(sa - sc));
    const std::int16_t pc = absolute(static_cast<std::int16_t>(sa + sb - 2 * sc));
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
  }
}

// Filters row[from, to) into out and returns the cost of those bytes. Every index is at
// least bpp, so the left neighbours exist.
template <int Type>
inline std::uint32_t filter_span(const std::uint8_t *__restrict row,
                                 const std::uint8_t *__restrict prev, std::size_t bpp,
                                 std::size_t from, std::size_t to, std::uint8_t *__restrict out) {
  const std::uint8_t *__restrict left = row - bpp;
  const std::uint8_t *__restrict up_left = prev - bpp;
  std::uint16_t cost = 0; // at most kBlock x 128
  for (std::size_t i = from; i < to; ++i) {
    const std::uint8_t v =
        static_cast<std::uint8_t>(row[i] - predict<Type>(left[i], prev[i], up_left[i]));
    out[i] = v;
    cost = static_cast<std::uint16_t>(cost + magnitude(v));
  }
  return cost;
}

// Filters a whole row with one filter type, giving up (nothing) once its cost reaches `best`.
template <int Type>
std::optional<std::uint64_t> try_filter(const std::uint8_t *row, const std::uint8_t *prev,
                                        std::size_t n, std::size_t bpp, std::uint8_t *out,
                                        std::uint64_t best) {
  std::uint64_t cost = 0;
  const std::size_t lead = std::min(bpp, n);
  for (std::size_t i = 0; i < lead; ++i) { // no left neighbour: a and c are 0
    out[i] = static_cast<std::uint8_t>(row[i] - predict<Type>(0, prev[i], 0));
    cost += magnitude(out[i]);
  }
  std::size_t i = lead;
  for (; i + kBlock <= n && cost < best; i += kBlock)
    cost += filter_span<Type>(row, prev, bpp, i, i + kBlock, out);
  if (cost >= best)
    return std::nullopt;
  cost += filter_span<Type>(row, prev, bpp, i, n, out);
  if (cost >= best)
    return std::nullopt;
  return cost;
}

std::uint64_t raw_cost(const std::uint8_t *row, std::size_t n) {
  std::uint64_t cost = 0;
  std::size_t i = 0;
  for (; i + kBlock <= n; i += kBlock) {
    std::uint16_t block = 0;
    for (std::size_t k = 0; k < kBlock; ++k)
      block = static_cast<std::uint16_t>(block + magnitude(row[i + k]));
    cost += block;
  }
  for (; i < n; ++i)
    cost += magnitude(row[i]);
  return cost;
}

// Per-worker buffers, allocated once for the largest band.
struct Scratch {
  std::vector<std::uint8_t> filtered, zeros, trial_a, trial_b, deflated;
  std::array<std::uint8_t, 65536> window;
};

// Filters one row into out (type byte first), choosing the cheapest of the five filters: None
// first, then Sub, Up, Average and Paeth, each replacing the best only when strictly cheaper;
// trying stops at a zero cost.
void filter_row(const std::uint8_t *row, const std::uint8_t *prev, std::size_t n, std::size_t bpp,
                std::uint8_t *out, Scratch &s) {
  std::uint8_t type = 0;
  const std::uint8_t *best_bytes = row;
  std::uint64_t best = raw_cost(row, n);
  std::uint8_t *trial = s.trial_a.data();
  auto attempt = [&](std::uint8_t t, auto filter) {
    if (best == 0)
      return;
    if (const auto cost = filter(row, prev, n, bpp, trial, best)) {
      best = *cost;
      type = t;
      best_bytes = trial;
      trial = trial == s.trial_a.data() ? s.trial_b.data() : s.trial_a.data();
    }
  };
  attempt(1, try_filter<1>);
  attempt(2, try_filter<2>);
  attempt(3, try_filter<3>);
  attempt(4, try_filter<4>);
  out[0] = type;
  std::memcpy(out + 1, best_bytes, n);
}

struct CompressorDeleter {
  void operator()(libdeflate_compressor *c) const { libdeflate_free_compressor(c); }
};

// A raw inflater that only walks block boundaries.
class BlockWalker {
public:
  BlockWalker() { ok_ = inflateInit2(&z_, -15) == Z_OK; }
  ~BlockWalker() {
    if (ok_)
      inflateEnd(&z_);
  }
  BlockWalker(const BlockWalker &) = delete;
  BlockWalker &operator=(const BlockWalker &) = delete;
  bool ok() const { return ok_; }

  // Turns the complete raw deflate stream in buf[0, size) (of `expanded` bytes inflated) into
  // one that ends with a sync flush; the new size, or 0 when the stream does not walk as
  // expected or the result would not fit in `capacity`.
  std::size_t end_with_sync_flush(std::uint8_t *buf, std::size_t size, std::size_t capacity,
                                  std::uint64_t expanded, std::span<std::uint8_t> window) {
    if (size > std::numeric_limits<uInt>::max() || inflateReset(&z_) != Z_OK)
      return 0;
    z_.next_in = buf;
    z_.avail_in = static_cast<uInt>(size);
    std::uint64_t final_header_bit = 0;
    int unused_bits = -1;
    while (unused_bits < 0) {
      z_.next_out = window.data();
      z_.avail_out = static_cast<uInt>(window.size());
      if (inflate(&z_, Z_BLOCK) != Z_OK)
        return 0; // an error, or the end passed without a stop at the last boundary
      if ((z_.data_type & 128) == 0)
        continue; // stopped for output space inside a block
      const std::uint64_t bit = (size - z_.avail_in) * 8 - (z_.data_type & 7);
      if ((z_.data_type & 64) != 0)
        unused_bits = z_.data_type & 7; // the last block has just ended
      else
        final_header_bit = bit; // a block header starts here
    }
    if (z_.avail_in != 0 || z_.total_out != expanded || size + kSyncBytes > capacity)
      return 0;
    buf[final_header_bit / 8] &= static_cast<std::uint8_t>(~(1u << (final_header_bit % 8)));
    buf[size - 1] &= static_cast<std::uint8_t>(0xFFu >> unused_bits);
    if (unused_bits < 3)
      buf[size++] = 0; // the rest of the stored block's header and the padding
    for (std::uint8_t b : {0x00, 0x00, 0xFF, 0xFF})
      buf[size++] = b;
    return size;
  }

private:
  z_stream z_{};
  bool ok_ = false;
};

} // namespace

std::vector<PngBandResult> compress_png_bands(std::atomic<std::size_t> &counter,
                                              std::span<const PngBand> bands,
                                              std::span<const std::uint8_t> samples,
                                              std::size_t row_bytes, std::size_t bpp, int level,
                                              std::uint32_t height) {
  std::vector<PngBandResult> results;
  std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressor(
      libdeflate_alloc_compressor(level));
  BlockWalker walker;
  if (!compressor || !walker.ok())
    return {};
  std::size_t max_rows = 0;
  for (const PngBand &b : bands)
    max_rows = std::max<std::size_t>(max_rows, b.end - b.first);
  auto s = std::make_unique<Scratch>();
  const std::size_t max_filtered = max_rows * (row_bytes + 1);
  s->filtered.resize(max_filtered);
  s->zeros.assign(row_bytes, 0);
  s->trial_a.resize(row_bytes);
  s->trial_b.resize(row_bytes);
  s->deflated.resize(max_filtered + max_filtered / 8 + 1024);
  while (true) {
    const std::size_t index = counter.fetch_add(1);
    if (index >= bands.size())
      break;
    const PngBand band = bands[index];
    const std::size_t rows = band.end - band.first;
    const std::size_t length = rows * (row_bytes + 1);
    for (std::size_t r = 0; r < rows; ++r) {
      const std::size_t y = band.first + r;
      const std::uint8_t *row = samples.data() + y * row_bytes;
      const std::uint8_t *prev = y == 0 ? s->zeros.data() : row - row_bytes;
      filter_row(row, prev, row_bytes, bpp, s->filtered.data() + r * (row_bytes + 1), *s);
    }
    PngBandResult result;
    result.index = index;
    result.filtered_length = length;
    result.adler = libdeflate_adler32(1, s->filtered.data(), length);
    const std::size_t capacity = length + length / 8 + 1024;
    const bool last = band.end >= height;
    std::size_t size =
        libdeflate_deflate_compress(compressor.get(), s->filtered.data(), length,
                                    s->deflated.data(), last ? capacity : capacity - kSyncBytes);
    if (size != 0 && !last)
      size = walker.end_with_sync_flush(s->deflated.data(), size, capacity, length, s->window);
    if (size == 0)
      return {};
    result.deflated.assign(s->deflated.begin(), s->deflated.begin() + static_cast<long>(size));
    results.push_back(std::move(result));
  }
  return results;
}

namespace detail {

std::optional<PngBandStream> parallel_png_stream(std::span<const std::uint8_t> samples,
                                                 std::size_t row_bytes, std::size_t bpp, int level,
                                                 std::uint32_t height) {
  const std::size_t band_rows =
      row_bytes + 1 > kBandBytes ? 1 : std::max<std::size_t>(1, kBandBytes / (row_bytes + 1));
  std::vector<PngBand> bands;
  for (std::size_t y = 0; y < height; y += band_rows)
    bands.push_back({static_cast<std::uint32_t>(y),
                     static_cast<std::uint32_t>(std::min<std::size_t>(height, y + band_rows))});
  // Each worker task takes bands from the shared counter with buffers of its own; a band's
  // bytes depend on the band alone, so how the bands fall to the workers changes nothing.
  const std::size_t threads = std::min(base::pool_concurrency(), kMaxThreads);
  const std::size_t workers = std::max<std::size_t>(1, std::min(bands.size(), threads));
  std::atomic<std::size_t> counter{0};
  std::vector<std::vector<PngBandResult>> per_worker(workers);
  // No cancel check, so every band runs: the result is always true.
  (void)base::parallel_bands(
      0, static_cast<std::int64_t>(workers), 1, [&](std::int64_t begin, std::int64_t end) {
        for (auto w = static_cast<std::size_t>(begin); w < static_cast<std::size_t>(end); ++w)
          per_worker[w] =
              compress_png_bands(counter, bands, samples, row_bytes, bpp, level, height);
      });
  PngBandStream stream;
  for (auto &list : per_worker)
    for (auto &r : list)
      stream.bands.push_back(std::move(r));
  if (stream.bands.size() != bands.size())
    return std::nullopt;
  std::sort(stream.bands.begin(), stream.bands.end(),
            [](const PngBandResult &a, const PngBandResult &b) { return a.index < b.index; });
  stream.header = {0x78, static_cast<std::uint8_t>(level == 1 ? 0x01 : level == 9 ? 0xDA : 0x9C)};
  uLong adler = 1;
  for (const auto &r : stream.bands)
    adler = adler32_combine(adler, r.adler, static_cast<z_off_t>(r.filtered_length));
  for (int i = 0; i < 4; ++i)
    stream.trailer[i] = static_cast<std::uint8_t>(adler >> (24 - 8 * i));
  return stream;
}

std::vector<std::span<const std::uint8_t>> PngBandStream::pieces() const {
  std::vector<std::span<const std::uint8_t>> out;
  out.reserve(bands.size() + 2);
  out.emplace_back(header);
  for (const auto &b : bands)
    out.emplace_back(b.deflated);
  out.emplace_back(trailer);
  return out;
}

} // namespace detail
} // namespace codecs
