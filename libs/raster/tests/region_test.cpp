/*
 * Tests moving rectangles and single pixels of samples in and out of a tiled surface, as floats
 * and as interleaved bytes. Writes create or detach the 256-pixel tiles they touch, while reads
 * take the default pixel wherever no tile is stored. Many rectangles cross tile edges or use
 * negative coordinates, since that is where offsets go wrong. Wrong data lengths stop the program
 * in the plain calls and come back as errors from the try variants, so the former need death
 * tests.
 */
#include "raster/region.hpp"
#include "raster/surface_bounds.hpp"

#include "pixel/sample_encoding.hpp"

#include "support/expected_matchers.hpp"
#include "test_formats.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

namespace {

using color::ColorMode;
using color::PixelFormat;
using color::SampleFormat;
using geom::IntRect;
using raster::Surface;
using testing_support::HasErrorText;
using testing_support::HasValue;

// Death tests fork; the worker pool's threads make the threadsafe style necessary.
class RegionDeathTest : public ::testing::Test {
protected:
  // Runs before each test body, so the style is set before the first EXPECT_DEATH starts its child
  // process.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

constexpr PixelFormat kRgb8{ColorMode::Rgb, SampleFormat::U8, false};
using raster_test::kRgba8;
constexpr float kNanValue = std::numeric_limits<float>::quiet_NaN();

TEST(ReadRect, DefaultPixelWhereNoTileIsStored) {
  EXPECT_EQ(raster::read_rect_f32(raster::new_surface(kRgb8), {0, 0, 2, 1}),
            (std::vector<float>(6, 0.0f)));
  const std::array<float, 3> red{1, 0, 0};
  // Two pixels of three samples: the default pixel is repeated whole for each pixel.
  EXPECT_EQ(raster::read_rect_f32(raster::new_surface_filled(kRgb8, red), {0, 0, 2, 1}),
            (std::vector<float>{1, 0, 0, 1, 0, 0}));
}

TEST_F(RegionDeathTest, EmptyRectReadsAndWritesNothing) {
  Surface s = raster::new_surface(kRgb8);
  EXPECT_TRUE(raster::read_rect_f32(s, {5, 5, 5, 9}).empty());
  // Here y1 is below y0. An inverted rectangle counts as empty and must not give a negative or
  // wrapped sample count.
  EXPECT_TRUE(raster::read_rect_bytes(s, {5, 9, 6, 2}).empty());
  raster::write_rect_f32(s, {5, 5, 5, 9}, {});
  EXPECT_TRUE(s.tiles.empty());
  // The length check applies to empty rectangles too: zero samples are expected, and one is given.
  EXPECT_DEATH(raster::write_rect_f32(s, {5, 5, 5, 9}, std::vector<float>(1)),
               "region data length mismatch");
}

TEST_F(RegionDeathTest, WrongLengthStopsOrIsTooLarge) {
  Surface s = raster::new_surface(kRgb8);
  // The rectangle needs 2 * 2 * 3 = 12 samples, so this is one too many.
  const std::vector<float> data(2 * 2 * 3 + 1);
  EXPECT_DEATH(raster::write_rect_f32(s, {0, 0, 2, 2}, data), "region data length mismatch");
  EXPECT_DEATH(raster::write_rect_f32_parallel(s, {0, 0, 2, 2}, data),
               "region data length mismatch");
  EXPECT_DEATH(raster::write_rect_interleaved(s, {0, 0, 2, 2}, std::vector<std::uint8_t>(11)),
               "interleaved length mismatch");
  // The try variant reports a wrong length with the same error as an oversized request, and
  // returns instead of stopping.
  EXPECT_THAT(raster::try_write_rect_f32(s, {0, 0, 2, 2}, data),
              HasErrorText("requested surface allocation is too large"));
  // The death statements ran in child processes, so in this process only the failed
  // try_write_rect_f32 could have left tiles behind.
  EXPECT_TRUE(s.tiles.empty());
  // About 2^64 pixels of three samples overflow a 64-bit count; this must be noticed before
  // anything is allocated.
  EXPECT_THAT(raster::try_read_rect_f32(s, {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}),
              HasErrorText("requested surface allocation is too large"));
}

// One value written and the exact value expected back after encoding and decoding. A NaN in read
// means that the result must itself be NaN.
struct ValueCase {
  SampleFormat sample;
  float written;
  float read;
};

// GoogleTest finds this by argument-dependent lookup and uses it to name the failing case.
void PrintTo(const ValueCase &c, std::ostream *os) {
  *os << color::name_of(c.sample) << " write " << c.written;
}

class GreyValues : public ::testing::TestWithParam<ValueCase> {};

// The same value through every write path must read back identically.
TEST_P(GreyValues, EveryWritePathEncodesTheSame) {
  const ValueCase c = GetParam();
  const PixelFormat f{ColorMode::Grayscale, c.sample, false};
  const IntRect r{-2, 254, 1, 258}; // four tiles, negative coordinates
  const std::vector<float> data(3 * 4, c.written);
  // The copies are made while the surface is still empty, so the four write paths start equal and
  // share no tile.
  Surface a = raster::new_surface(f), b = a, d = a, e = a;
  raster::write_rect_f32(a, r, data);
  raster::write_rect_f32_parallel(b, r, data);
  ASSERT_THAT(raster::try_write_rect_f32(d, r, data), HasValue());
  raster::fill_rect(e, r, std::array<float, 1>{c.written});
  for (const Surface *s : {&a, &b, &d, &e}) {
    // Holds for each case, even where -3 or NaN encodes to the default 0: a write creates its
    // tiles whatever the values are.
    EXPECT_EQ(s->tiles.size(), 4u);
    for (float v : raster::read_rect_f32(*s, r)) {
      // NaN compares unequal to itself, so EXPECT_EQ would fail even on a correct result.
      if (std::isnan(c.read))
        EXPECT_TRUE(std::isnan(v));
      else
        EXPECT_EQ(v, c.read);
    }
  }
}

// Integer formats clamp to 0 to 1, turn NaN into 0 and round halves up: 0.5 * 255 = 127.5 gives
// 128, and 0.5 * 65535 = 32767.5 gives 32768. F32 stores the value as it is.
INSTANTIATE_TEST_SUITE_P(Cases, GreyValues,
                         ::testing::Values(ValueCase{SampleFormat::U8, 0.5f, 128.0f / 255.0f},
                                           ValueCase{SampleFormat::U8, 1.7f, 1.0f},
                                           ValueCase{SampleFormat::U8, -3, 0},
                                           ValueCase{SampleFormat::U8, kNanValue, 0},
                                           ValueCase{SampleFormat::U16, 0.5f, 32768.0f / 65535.0f},
                                           ValueCase{SampleFormat::U16, kNanValue, 0},
                                           ValueCase{SampleFormat::F32, 0.5f, 0.5f},
                                           ValueCase{SampleFormat::F32, 1.7f, 1.7f},
                                           ValueCase{SampleFormat::F32, -3, -3},
                                           ValueCase{SampleFormat::F32, kNanValue, kNanValue}));

// Long rows take the vectorised encoders; every sample must match the one-sample encoding.
TEST(WriteRect, LongRowsEncodeExactlyLikeSingleSamples) {
  // Some values sit just below a rounding point: 0.00196 is about 0.4998 of an 8-bit step and
  // 7.6295e-6 about 0.49999 of a 16-bit step, so both must give 0 in that format.
  const std::vector<float> specials{-0.2f, 1.7f,     0.5f,  0.498f,  kNanValue, 1.0f,
                                    0.0f,  -1e30f,   1e30f, 0.9999f, 1.5e-5f,   7.6295e-6f,
                                    -0.0f, 0.00196f, 0.75f, 0.25f,   0.3333f};
  std::vector<float> row(300);
  // There are 17 values and 7 shares no factor with 17, so the stride visits each of them before
  // repeating and changes their neighbours.
  for (std::size_t i = 0; i < row.size(); ++i)
    row[i] = specials[(i * 7) % specials.size()];
  // Tile edges cut the 300 samples into runs of 10, 256 and 34, so long and short runs are both
  // encoded.
  const IntRect r{-10, 3, 290, 4};
  for (SampleFormat sample : {SampleFormat::U8, SampleFormat::U16}) {
    Surface s = raster::new_surface({ColorMode::Grayscale, sample, false});
    raster::write_rect_f32(s, r, row);
    const auto bytes = raster::read_rect_bytes(s, r);
    for (std::size_t i = 0; i < row.size(); ++i) {
      const std::uint32_t code =
          sample == SampleFormat::U8
              ? bytes[i]
              : static_cast<std::uint32_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
      ASSERT_EQ(code,
                sample == SampleFormat::U8 ? color::encode_u8(row[i]) : color::encode_u16(row[i]))
          << "value " << row[i];
    }
  }
}

TEST(ReadRect, LongRowsDecodeEveryCodeExactly) {
  const PixelFormat gray8{ColorMode::Grayscale, SampleFormat::U8, false};
  std::vector<std::uint8_t> codes(300);
  // 5 is odd, so i * 5 modulo 256 takes each of the 256 codes once in the first 256 entries. The i
  // / 256 term shifts the remaining 44 by one.
  for (std::size_t i = 0; i < codes.size(); ++i)
    codes[i] = static_cast<std::uint8_t>(i * 5 + i / 256);
  const Surface s = raster::surface_from_interleaved(gray8, {-20, 0, 280, 1}, codes);
  const auto values = raster::read_rect_f32(s, {-20, 0, 280, 1});
  for (std::size_t i = 0; i < codes.size(); ++i)
    ASSERT_EQ(values[i], color::decode_u8(codes[i])) << "code " << int{codes[i]};
}

TEST(WriteRect, CreatesExactlyTheTouchedTilesAroundDefault) {
  const std::array<float, 4> fill{0.2f, 0.4f, 0.6f, 0.8f};
  Surface s = raster::new_surface_filled(kRgba8, fill);
  const IntRect r{250, 250, 260, 260};
  raster::write_rect_f32(s, r, std::vector<float>(10 * 10 * 4, 1.0f));
  std::vector<raster::TileKey> keys;
  for (const auto &[k, t] : s.tiles)
    keys.push_back(k);
  // The tiles iterate by tx first and ty second, so {0, 1} comes before {1, 0}.
  EXPECT_EQ(keys, (std::vector<raster::TileKey>{{0, 0}, {0, 1}, {1, 0}, {1, 1}}));
  std::array<float, 4> px{};
  // This pixel lies just left of the rectangle but inside a created tile, so it must hold the
  // default: 0.2 * 255 = 51.
  raster::read_pixel_f32(s, 249, 250, px);
  EXPECT_EQ(px[0], 51.0f / 255.0f);
  raster::read_pixel_f32(s, 259, 259, px);
  EXPECT_EQ(px[3], 1.0f);
  EXPECT_EQ(raster::content_bounds(s), r);
}

TEST(WriteRect, ZerosStillCreateTilesThatPruneRemoves) {
  Surface s = raster::new_surface(kRgb8);
  // The zeros equal the default pixel, yet both tiles across x = 256 are stored. Writing does not
  // compare with the default; pruning does that as a separate step.
  raster::write_rect_f32(s, {0, 0, 300, 2}, std::vector<float>(300 * 2 * 3, 0.0f));
  EXPECT_EQ(s.tiles.size(), 2u);
  raster::prune_default_tiles(s);
  EXPECT_TRUE(s.tiles.empty());
}

TEST(WriteRect, WritesThroughACopyLeaveTheOriginal) {
  Surface a = raster::new_surface(kRgb8);
  raster::fill_rect(a, {0, 0, 600, 10}, std::array<float, 3>{1, 1, 1});
  for (auto write : {raster::write_rect_f32, raster::write_rect_f32_parallel}) {
    // A fresh copy for each function shares all three tiles with a. The write covers x = 100 to
    // 399, so tiles 0 and 1 must detach while tile 2 stays shared.
    Surface b = a;
    write(b, {100, 0, 400, 5}, std::vector<float>(300 * 5 * 3, 0.0f));
    EXPECT_EQ(raster::read_rect_f32(a, {100, 0, 400, 5}), std::vector<float>(300 * 5 * 3, 1.0f));
    EXPECT_EQ(raster::read_rect_f32(b, {100, 0, 400, 5}), std::vector<float>(300 * 5 * 3, 0.0f));
    EXPECT_EQ(a.tiles.at({2, 0}).get(), b.tiles.at({2, 0}).get());
  }
}

TEST(ReadInto, ShortOutputSkipsRowsThatDoNotFit) {
  Surface s = raster::new_surface(kRgb8);
  raster::write_rect_f32(s, {0, 0, 2, 2}, std::vector<float>(12, 1.0f));
  std::vector<float> out(9, -1.0f); // one row (6 floats) fits, the second does not
  raster::read_rect_f32_into(s, {0, 0, 2, 2}, out);
  EXPECT_EQ(out, (std::vector<float>{1, 1, 1, 1, 1, 1, -1, -1, -1}));
}

TEST(ReadInto, ShortBufferOverAHugeRectangleFillsWhatFits) {
  Surface s = raster::new_surface_filled(kRgb8, std::array<float, 3>{1, 1, 1});
  raster::write_pixel_f32(s, 5, 0, std::array<float, 3>{0, 0, 0});
  // Room for the first tile's row segment and part of the next one, which is skipped.
  std::vector<float> out(3 * 300, -1.0f);
  // The buffer holds 300 pixels. The first tile's 256 fit, but the next segment needs another 256
  // and only 44 are left, so it is skipped whole and the last 132 floats stay at -1. The rectangle
  // is over four million tiles wide, so the read has to stop early to finish.
  raster::read_rect_f32_into(s, {0, 0, 1 << 30, INT32_MAX}, out);
  std::vector<float> expected(3 * 300, -1.0f);
  std::fill_n(expected.begin(), 3 * 256, 1.0f);
  // The black pixel at x = 5 starts at float 5 * 3 = 15.
  std::fill_n(expected.begin() + 15, 3, 0.0f);
  EXPECT_EQ(out, expected);
}

TEST(ReadInto, ZeroDefaultLeavesEmptyAreaAlone) {
  const Surface s = raster::new_surface(kRgb8);
  std::vector<float> out(6, 0.25f);
  // With an all-zero default, areas without a tile are not written at all. A caller of
  // read_rect_f32_into must pass a zeroed buffer or it keeps old values there.
  raster::read_rect_f32_into(s, {0, 0, 2, 1}, out);
  EXPECT_EQ(out, std::vector<float>(6, 0.25f));
  std::vector<float> reused(100, 0.25f);
  // The reuse variant takes care of this itself: it shrinks the vector from 100 to 6 and clears
  // the old contents.
  raster::read_rect_f32_reuse(s, {0, 0, 2, 1}, reused);
  EXPECT_EQ(reused, std::vector<float>(6, 0.0f));
}

TEST_F(RegionDeathTest, FillSharesOneSolidTileOverFullyCoveredTiles) {
  Surface s = raster::new_surface(kRgba8);
  // Rows 0 to 255 cover two whole tiles, which can share one solid buffer; rows 256 to 299 cover
  // the lower two in part, so each gets its own. The fifth value is beyond the four samples and is
  // ignored.
  raster::fill_rect(s, {0, 0, 512, 300}, std::array<float, 5>{1, 0, 0, 1, 0.5f});
  ASSERT_EQ(s.tiles.size(), 4u);
  EXPECT_EQ(s.tiles.at({0, 0}).get(), s.tiles.at({1, 0}).get());
  EXPECT_NE(s.tiles.at({0, 1}).get(), s.tiles.at({1, 1}).get());
  EXPECT_EQ(raster::content_bounds(s), (IntRect{0, 0, 512, 300}));
  // Writing through one key must detach it first, or the pixel would also change in tile (1, 0).
  // Pixel (259, 3) below is the same place in that tile.
  raster::write_pixel_f32(s, 3, 3, std::array<float, 1>{0});
  EXPECT_NE(s.tiles.at({0, 0}).get(), s.tiles.at({1, 0}).get());
  std::array<float, 4> px{};
  raster::read_pixel_f32(s, 259, 3, px);
  EXPECT_EQ(px, (std::array<float, 4>{1, 0, 0, 1}));
  EXPECT_DEATH(raster::fill_rect(s, {0, 0, 1, 1}, std::array<float, 3>{1, 0, 0}), "fewer values");
}

TEST(Pixel, NegativeCoordinatesAndPartialValueLists) {
  Surface s = raster::new_surface(kRgba8);
  // Pixel (-1, -1) is the last of tile (-1, -1), at index 65535, and four bytes per pixel lead to
  // its first sample. Code 51 reads back as 51 / 255 = 0.2.
  raster::tile_at(s, -1, -1)[65535 * 4] = 51;
  std::array<float, 2> two{9, 9};
  raster::read_pixel_f32(s, -1, -1, two);
  EXPECT_EQ(two, (std::array<float, 2>{0.2f, 0.0f}));

  raster::write_pixel_f32(s, 5, 5, std::array<float, 4>{0.2f, 0.4f, 0.6f, 0.8f});
  // A shorter list changes just the leading samples; the third and fourth keep their earlier
  // values. This differs from fill_rect, which stops when given too few.
  raster::write_pixel_f32(s, 5, 5, std::array<float, 2>{1, 1});
  std::array<float, 4> px{};
  raster::read_pixel_f32(s, 5, 5, px);
  EXPECT_EQ(px, (std::array<float, 4>{1, 1, 0.6f, 0.8f}));
}

TEST(Interleaved, SurfaceFromBytesAtNegativeCoordinates) {
  const PixelFormat gray8{ColorMode::Grayscale, SampleFormat::U8, false};
  const std::vector<std::uint8_t> bytes{10, 20, 30, 40};
  const Surface s = raster::surface_from_interleaved(gray8, {-3, -3, -1, -1}, bytes);
  ASSERT_EQ(s.tiles.size(), 1u);
  const auto tile = s.tiles.at({-1, -1})->bytes();
  // Coordinate -3 is local position 253 in tile -1, since -3 + 256 = 253. The byte offset is row *
  // 256 + column at one byte per pixel.
  EXPECT_EQ(tile[253 * 256 + 253], 10);
  EXPECT_EQ(tile[253 * 256 + 254], 20);
  EXPECT_EQ(tile[254 * 256 + 253], 30);
  EXPECT_EQ(tile[254 * 256 + 254], 40);
  EXPECT_EQ(tile[255 * 256 + 255], 0);
  EXPECT_EQ(raster::read_rect_bytes(s, {-3, -3, -1, -1}), bytes);
  // Bytes beyond the tile come from the default pixel.
  EXPECT_EQ(raster::read_rect_bytes(s, {-2, -2, 1, -1}), (std::vector<std::uint8_t>{40, 0, 0}));
}

TEST(ReadBytes, RepeatsANonZeroDefault) {
  const std::array<float, 4> v{1, 0, 0.5f, 1};
  const Surface s = raster::new_surface_filled(kRgba8, v);
  EXPECT_EQ(raster::read_rect_bytes(s, {0, 0, 2, 1}),
            (std::vector<std::uint8_t>{255, 0, 128, 255, 255, 0, 128, 255}));
}

TEST(Region, FloatRoundTripAcrossTilesForEveryFormat) {
  const IntRect r{-7, 250, 263, 252};
  for (ColorMode m : color::all_color_modes)
    for (SampleFormat f : color::all_sample_formats)
      for (bool alpha : {false, true}) {
        Surface s = raster::new_surface({m, f, alpha});
        const auto count = *raster::region_sample_count(s, r);
        std::vector<float> data(count);
        // Multiples of 1/255 are exact codes in 8 bits, and in 16 bits as well because 65535 = 255
        // * 257. One small tolerance therefore serves all formats.
        for (std::size_t i = 0; i < count; ++i)
          data[i] = static_cast<float>(i % 256) / 255.0f;
        raster::write_rect_f32(s, r, data);
        const auto back = raster::read_rect_f32(s, r);
        ASSERT_EQ(back.size(), count);
        for (std::size_t i = 0; i < count; ++i)
          ASSERT_NEAR(back[i], data[i], 1e-6) << color::name_of(m) << color::name_of(f) << i;
        const auto bytes = raster::read_rect_bytes(s, r);
        // The raw bytes must rebuild a surface that decodes to exactly the same floats, so this
        // comparison has no tolerance.
        Surface copy = raster::surface_from_interleaved(s.format, r, bytes);
        EXPECT_EQ(raster::read_rect_f32(copy, r), back);
      }
}

} // namespace
