// Parallel compression of large PNG images: the rows are cut into bands of about 512 KiB of
// filtered data, each band is filtered and deflated on its own (ending with a sync flush, the
// last with the final block), and the bands are concatenated into one zlib stream whose
// Adler-32 is combined from the band checksums.

#include "codecs/png.hpp"
#include "png_writer.hpp"

#include <algorithm>
#include <cstdlib>
#include <thread>
#include <zlib.h>

namespace codecs {
namespace {

constexpr std::size_t kBandBytes = 524288;
constexpr unsigned kMaxThreads = 32;

std::uint64_t row_cost(const std::uint8_t *row, std::size_t n, std::uint64_t stop) {
  std::uint64_t cost = 0;
  for (std::size_t i = 0; i < n && cost < stop; ++i)
    cost += row[i] >= 128 ? 256 - row[i] : row[i];
  return cost;
}

std::uint8_t paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc)
    return static_cast<std::uint8_t>(a);
  return static_cast<std::uint8_t>(pb <= pc ? b : c);
}

// Filters one row into out (type byte first), choosing the cheapest of the five filters.
void filter_row(const std::uint8_t *row, const std::uint8_t *prev, std::size_t n, std::size_t bpp,
                std::uint8_t *out, std::uint8_t *trial) {
  out[0] = 0;
  std::copy(row, row + n, out + 1);
  std::uint64_t best = row_cost(out + 1, n, UINT64_MAX);
  for (std::uint8_t type = 1; type <= 4 && best > 0; ++type) {
    std::uint64_t cost = 0;
    std::size_t i = 0;
    for (; i < n && cost < best; ++i) {
      const int a = i >= bpp ? row[i - bpp] : 0;
      const int b = prev ? prev[i] : 0;
      const int c = (prev && i >= bpp) ? prev[i - bpp] : 0;
      int predictor = 0;
      switch (type) {
      case 1:
        predictor = a;
        break;
      case 2:
        predictor = b;
        break;
      case 3:
        predictor = (a + b) / 2;
        break;
      default:
        predictor = paeth(a, b, c);
        break;
      }
      const auto v = static_cast<std::uint8_t>(row[i] - predictor);
      trial[i] = v;
      cost += v >= 128 ? 256 - v : v;
    }
    if (i == n && cost < best) {
      best = cost;
      out[0] = type;
      std::copy(trial, trial + n, out + 1);
    }
  }
}

} // namespace

std::vector<PngBandResult> compress_png_bands(std::atomic<std::size_t> &counter,
                                              std::span<const PngBand> bands,
                                              std::span<const std::uint8_t> samples,
                                              std::size_t row_bytes, std::size_t bpp, int level,
                                              std::uint32_t height) {
  std::vector<PngBandResult> results;
  std::vector<std::uint8_t> filtered, trial(row_bytes);
  z_stream z{};
  if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    return {};
  while (true) {
    const std::size_t index = counter.fetch_add(1);
    if (index >= bands.size())
      break;
    const PngBand band = bands[index];
    const std::size_t rows = band.end - band.first;
    filtered.resize(rows * (row_bytes + 1));
    for (std::size_t r = 0; r < rows; ++r) {
      const std::size_t y = band.first + r;
      const std::uint8_t *row = samples.data() + y * row_bytes;
      const std::uint8_t *prev = y == 0 ? nullptr : row - row_bytes;
      filter_row(row, prev, row_bytes, bpp, filtered.data() + r * (row_bytes + 1), trial.data());
    }
    PngBandResult result;
    result.index = index;
    result.filtered_length = filtered.size();
    result.adler = static_cast<std::uint32_t>(
        adler32_z(adler32(0, nullptr, 0), filtered.data(), filtered.size()));
    const std::size_t capacity = filtered.size() + filtered.size() / 8 + 1024;
    result.deflated.resize(capacity);
    deflateReset(&z);
    z.next_in = filtered.data();
    z.avail_in = static_cast<uInt>(filtered.size());
    z.next_out = result.deflated.data();
    z.avail_out = static_cast<uInt>(capacity);
    const bool last = band.end >= height;
    const int ret = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
    const bool done =
        last ? ret == Z_STREAM_END : (ret == Z_OK && z.avail_in == 0 && z.avail_out > 0);
    if (!done) {
      deflateEnd(&z);
      return {};
    }
    result.deflated.resize(capacity - z.avail_out);
    results.push_back(std::move(result));
  }
  deflateEnd(&z);
  return results;
}

namespace detail {

std::optional<std::vector<std::uint8_t>> parallel_png_stream(std::span<const std::uint8_t> samples,
                                                             std::size_t row_bytes, std::size_t bpp,
                                                             int level, std::uint32_t height) {
  const std::size_t band_rows =
      row_bytes + 1 > kBandBytes ? 1 : std::max<std::size_t>(1, kBandBytes / (row_bytes + 1));
  std::vector<PngBand> bands;
  for (std::size_t y = 0; y < height; y += band_rows)
    bands.push_back({static_cast<std::uint32_t>(y),
                     static_cast<std::uint32_t>(std::min<std::size_t>(height, y + band_rows))});
  unsigned threads = std::thread::hardware_concurrency();
  threads = threads == 0 ? 1 : std::min(threads, kMaxThreads);
  const std::size_t workers =
      std::max<std::size_t>(1, std::min<std::size_t>(bands.size(), threads));
  std::atomic<std::size_t> counter{0};
  std::vector<std::vector<PngBandResult>> per_worker(workers);
  {
    std::vector<std::jthread> pool;
    for (std::size_t w = 0; w < workers; ++w)
      pool.emplace_back([&, w] {
        per_worker[w] = compress_png_bands(counter, bands, samples, row_bytes, bpp, level, height);
      });
  }
  std::vector<PngBandResult> all;
  for (auto &list : per_worker)
    for (auto &r : list)
      all.push_back(std::move(r));
  if (all.size() != bands.size())
    return std::nullopt;
  std::sort(all.begin(), all.end(),
            [](const PngBandResult &a, const PngBandResult &b) { return a.index < b.index; });
  std::vector<std::uint8_t> stream;
  const std::uint8_t second = level == 1 ? 0x01 : level == 9 ? 0xDA : 0x9C;
  stream.push_back(0x78);
  stream.push_back(second);
  uLong adler = 1;
  for (const auto &r : all) {
    stream.insert(stream.end(), r.deflated.begin(), r.deflated.end());
    adler = adler32_combine(adler, r.adler, static_cast<z_off_t>(r.filtered_length));
  }
  for (int shift = 24; shift >= 0; shift -= 8)
    stream.push_back(static_cast<std::uint8_t>(adler >> shift));
  return stream;
}

} // namespace detail
} // namespace codecs
