// The banded PNG compression: each band's filtered rows and how its deflate stream ends, and
// whole files through the banded path for every sample shape and level.

#include "codecs/decode.hpp"
#include "codecs/png.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <zlib.h>

namespace codecs {
namespace {

// The filter choice written plainly: full costs, strictly lower wins, stop at zero.
std::vector<std::uint8_t> reference_filtered(const std::vector<std::uint8_t> &samples,
                                             std::size_t row_bytes, std::size_t bpp,
                                             std::size_t first, std::size_t end) {
  std::vector<std::uint8_t> out;
  const std::vector<std::uint8_t> zeros(row_bytes, 0);
  for (std::size_t y = first; y < end; ++y) {
    const std::uint8_t *row = samples.data() + y * row_bytes;
    const std::uint8_t *prev = y == 0 ? zeros.data() : row - row_bytes;
    std::vector<std::uint8_t> best(row, row + row_bytes);
    auto cost = [](const std::vector<std::uint8_t> &v) {
      std::uint64_t c = 0;
      for (std::uint8_t b : v)
        c += b >= 128 ? 256 - b : b;
      return c;
    };
    std::uint64_t best_cost = cost(best);
    std::uint8_t type = 0;
    for (std::uint8_t t = 1; t <= 4 && best_cost > 0; ++t) {
      std::vector<std::uint8_t> trial(row_bytes);
      for (std::size_t i = 0; i < row_bytes; ++i) {
        const int a = i >= bpp ? row[i - bpp] : 0, b = prev[i], c = i >= bpp ? prev[i - bpp] : 0;
        int p = t == 1 ? a : t == 2 ? b : (a + b) / 2;
        if (t == 4) {
          const int e = a + b - c, pa = std::abs(e - a), pb = std::abs(e - b), pc = std::abs(e - c);
          p = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
        }
        trial[i] = static_cast<std::uint8_t>(row[i] - p);
      }
      if (cost(trial) < best_cost) {
        best_cost = cost(trial);
        best = trial;
        type = t;
      }
    }
    out.push_back(type);
    out.insert(out.end(), best.begin(), best.end());
  }
  return out;
}

// Inflates one band's raw deflate bytes; `ended` tells whether the final block was seen.
std::vector<std::uint8_t> inflate_band(const std::vector<std::uint8_t> &raw, std::size_t expected,
                                       bool &ended) {
  z_stream z{};
  EXPECT_EQ(inflateInit2(&z, -15), Z_OK);
  std::vector<std::uint8_t> out(expected + 64);
  z.next_in = const_cast<std::uint8_t *>(raw.data());
  z.avail_in = static_cast<uInt>(raw.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int ret = inflate(&z, Z_SYNC_FLUSH);
  ended = ret == Z_STREAM_END;
  EXPECT_TRUE(ret == Z_OK || ret == Z_STREAM_END) << ret;
  EXPECT_EQ(z.avail_in, 0u);
  out.resize(z.total_out);
  inflateEnd(&z);
  return out;
}

// Rows of different characters, so that every filter type wins somewhere: smooth ramps
// (Sub, Up, Paeth), noise (None or any), flat runs (zero cost) and mixtures.
std::vector<std::uint8_t> mixed_rows(std::size_t row_bytes, std::size_t rows, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> s(row_bytes * rows);
  for (std::size_t y = 0; y < rows; ++y) {
    const int kind = static_cast<int>(y % 6);
    for (std::size_t x = 0; x < row_bytes; ++x) {
      std::uint8_t v = 0;
      switch (kind) {
      case 0:
        v = static_cast<std::uint8_t>(rng());
        break;
      case 1:
        v = static_cast<std::uint8_t>(3 * x + 5 * y);
        break;
      case 2:
        v = 0;
        break;
      case 3:
        v = static_cast<std::uint8_t>(x * x / 7 + (rng() % 3));
        break;
      case 4:
        v = static_cast<std::uint8_t>(200 + (rng() % 9) + y);
        break;
      default:
        v = static_cast<std::uint8_t>(((x / 3) * 11) ^ (y * 29) ^ (rng() % 2));
        break;
      }
      s[y * row_bytes + x] = v;
    }
  }
  return s;
}

TEST(PngBands, FilteredRowsAndSyncFlushedEnds) {
  struct Case {
    std::size_t row_bytes, bpp;
  };
  // Row lengths below, at and across the filters' 256-byte blocks; one to eight bytes per
  // pixel.
  for (const Case c :
       {Case{5, 1}, Case{256, 2}, Case{771, 3}, Case{1030, 4}, Case{4096, 8}, Case{600, 6}}) {
    SCOPED_TRACE(::testing::Message()
                 << c.row_bytes << " bytes per row, " << c.bpp << " per pixel");
    const std::size_t rows = 37;
    const auto samples = mixed_rows(c.row_bytes, rows, static_cast<unsigned>(c.row_bytes));
    const std::vector<PngBand> bands = {{0, 1}, {1, 12}, {12, 13}, {13, 30}, {30, 37}};
    for (int level : {1, 6, 9}) {
      std::atomic<std::size_t> counter{0};
      auto results = compress_png_bands(counter, bands, samples, c.row_bytes, c.bpp, level, 37);
      ASSERT_EQ(results.size(), bands.size());
      for (std::size_t i = 0; i < bands.size(); ++i) {
        const PngBandResult &r = results[i];
        ASSERT_EQ(r.index, i);
        const auto expected =
            reference_filtered(samples, c.row_bytes, c.bpp, bands[i].first, bands[i].end);
        EXPECT_EQ(r.filtered_length, expected.size());
        EXPECT_EQ(r.adler, adler32(1, expected.data(), static_cast<uInt>(expected.size())));
        bool ended = false;
        EXPECT_EQ(inflate_band(r.deflated, expected.size(), ended), expected) << "band " << i;
        const bool last = i + 1 == bands.size();
        EXPECT_EQ(ended, last) << "band " << i;
        if (!last) { // a sync flush: an empty stored block at the end
          ASSERT_GE(r.deflated.size(), 4u);
          EXPECT_EQ(std::vector<std::uint8_t>(r.deflated.end() - 4, r.deflated.end()),
                    (std::vector<std::uint8_t>{0, 0, 0xFF, 0xFF}));
        }
      }
    }
  }
}

TEST(PngBands, BandedFilesDecodeForEveryShapeAndLevel) {
  struct Case {
    ChannelLayout layout;
    SampleType type;
    std::uint32_t width;
  };
  std::mt19937 rng(7);
  for (const Case c : {Case{ChannelLayout::Gray, SampleType::U8, 4099},
                       Case{ChannelLayout::GrayA, SampleType::U16, 1031},
                       Case{ChannelLayout::Rgb, SampleType::U8, 1500},
                       Case{ChannelLayout::Rgba, SampleType::U16, 515}}) {
    const std::size_t channels = channel_count(c.layout);
    const std::size_t sample_bytes = c.type == SampleType::U16 ? 2 : 1;
    const std::size_t row = c.width * channels * sample_bytes;
    const auto height = static_cast<std::uint32_t>(4'194'304 / row + 3);
    // Noise in the top half (stored blocks), smooth below.
    std::vector<std::uint8_t> samples = mixed_rows(row, height, c.width);
    for (std::size_t i = 0; i < samples.size() / 2; ++i)
      samples[i] = static_cast<std::uint8_t>(rng());
    auto image = *new_flat_image(c.width, height, c.layout, FlatSamples{c.type, samples});
    for (std::uint8_t compression : {1, 2, 3}) {
      SaveOptions o;
      o.png_compression = compression;
      const auto png = write_png(image, c.type, c.layout, o);
      ASSERT_TRUE(png) << png.error().display();
      // One IDAT chunk whose zlib stream (Adler-32 included) inflates to the filtered rows.
      std::vector<std::uint8_t> idat;
      for (std::size_t pos = 8; pos + 12 <= png->size();) {
        const std::size_t n = std::size_t{(*png)[pos]} << 24 | std::size_t{(*png)[pos + 1]} << 16 |
                              std::size_t{(*png)[pos + 2]} << 8 | (*png)[pos + 3];
        if (std::string(png->begin() + pos + 4, png->begin() + pos + 8) == "IDAT") {
          EXPECT_TRUE(idat.empty());
          idat.assign(png->begin() + pos + 8, png->begin() + pos + 8 + n);
        }
        pos += n + 12;
      }
      std::vector<std::uint8_t> raw((row + 1) * height);
      uLongf raw_size = raw.size();
      EXPECT_EQ(uncompress(raw.data(), &raw_size, idat.data(), idat.size()), Z_OK);
      EXPECT_EQ(raw_size, raw.size());
      const auto back = decode_image(*png, ImageFormat::Png, {});
      ASSERT_TRUE(back) << back.error().display();
      EXPECT_EQ(back->samples, image.samples)
          << layout_name(c.layout) << " compression " << int{compression};
    }
  }
}

} // namespace
} // namespace codecs
