/*
 * Checks the direct writing of a flat image into surface tiles against the general road, which
 * converts the whole image first and then writes it as one rectangle. A patterned image goes
 * through both, and the tiles must hold equal bytes under equal keys. The remaining tests cover
 * when the direct road must be declined, what a cancel leaves behind, and how far progress is
 * reported.
 */
#include "flat_tiles.hpp"

#include "raster/region.hpp"

#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

namespace {

using testing_support::HasValue;

struct TileCase {
  codecs::ChannelLayout layout;
  codecs::SampleType sample;
  std::uint32_t width, height;
};

void PrintTo(const TileCase &c, std::ostream *os) {
  *os << static_cast<int>(c.layout) << "/" << static_cast<int>(c.sample) << " " << c.width << "x"
      << c.height;
}

// An image whose every byte differs from its neighbours', so a misplaced row or pixel shows.
codecs::FlatImage patterned_image(const TileCase &c) {
  codecs::FlatImage image;
  image.width = c.width;
  image.height = c.height;
  image.layout = c.layout;
  image.sample_type = c.sample;
  // The pixel size depends on the layout and the sample type, so both are set before this line.
  image.samples.resize(std::size_t{c.width} * c.height * image.bytes_per_pixel());
  // Neighbours differ by 7, or by 8 where i / 251 steps: byte 250 is 214 and byte 251 is 222. The
  // same term breaks the 256-byte period of i * 7, so a shift by 256 shows as well.
  for (std::size_t i = 0; i < image.samples.size(); ++i)
    image.samples[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  return image;
}

// The alpha flag is set for layouts without alpha too, to match the with_alpha target. Families
// other than grey map to RGB, and samples other than U8 and U16 to F32.
color::PixelFormat surface_format(const TileCase &c) {
  const auto depth = c.sample == codecs::SampleType::U8    ? color::SampleFormat::U8
                     : c.sample == codecs::SampleType::U16 ? color::SampleFormat::U16
                                                           : color::SampleFormat::F32;
  const auto mode = codecs::color_family(c.layout) == codecs::ColorFamily::Gray
                        ? color::ColorMode::Grayscale
                        : color::ColorMode::Rgb;
  return {mode, depth, true};
}

// The general road: the whole image converted, then written region by region.
raster::Surface reference_surface(const codecs::FlatImage &image, const color::PixelFormat &fmt) {
  const auto converted =
      codecs::convert_flat_image(image, codecs::with_alpha(image.layout), image.sample_type);
  raster::Surface surface = raster::new_surface(fmt);
  raster::write_rect_interleaved(
      surface,
      {0, 0, static_cast<std::int32_t>(image.width), static_cast<std::int32_t>(image.height)},
      converted.samples);
  return surface;
}

class ImageTiles : public testing::TestWithParam<TileCase> {};

TEST_P(ImageTiles, HoldTheBytesOfTheGeneralConversionTileForTile) {
  const TileCase c = GetParam();
  const codecs::FlatImage image = patterned_image(c);
  const color::PixelFormat fmt = surface_format(c);
  raster::Surface surface = raster::new_surface(fmt);
  const auto target = codecs::with_alpha(c.layout);
  // Confirms that the case qualifies for the direct road before that road is taken.
  ASSERT_TRUE(io::detail::writes_tiles_directly(image, target, c.sample, surface));
  ASSERT_THAT(io::detail::write_image_tiles(image, surface, {}), HasValue());

  const raster::Surface expected = reference_surface(image, fmt);
  // Equal counts plus a match for each expected key rule out surplus tiles.
  ASSERT_EQ(surface.tiles.size(), expected.tiles.size());
  for (const auto &[key, tile] : expected.tiles) {
    const raster::Tile *got = raster::find_tile(surface, key);
    ASSERT_NE(got, nullptr) << key.tx << "," << key.ty;
    EXPECT_TRUE(std::ranges::equal(got->bytes(), tile->bytes())) << key.tx << "," << key.ty;
  }
}

using L = codecs::ChannelLayout;
using S = codecs::SampleType;
// With tiles of 256 x 256, 300 x 260 needs partial tiles on the right and bottom, 512 x 256 fits
// exactly, and widths of 257, 259 and 513 run one or three pixels into another column.
INSTANTIATE_TEST_SUITE_P(
    LayoutsSamplesAndEdges, ImageTiles,
    testing::Values(TileCase{L::Rgb, S::U8, 300, 260}, TileCase{L::Rgb, S::U8, 1, 1},
                    TileCase{L::Rgb, S::U8, 512, 256}, TileCase{L::Rgb, S::U16, 257, 3},
                    TileCase{L::Rgb, S::F32, 70, 300}, TileCase{L::Gray, S::U8, 513, 2},
                    TileCase{L::Gray, S::U16, 40, 257}, TileCase{L::Rgba, S::U8, 300, 260},
                    TileCase{L::Rgba, S::U16, 259, 1}, TileCase{L::GrayA, S::U8, 2, 600}));

// Each refusal has its own cause: another sample type, a target of another colour family, a buffer
// one byte short (47 of 48), and a surface of another depth.
TEST(ImageTiles, LeaveOtherConversionsToTheGeneralRoad) {
  const codecs::FlatImage rgb = patterned_image({L::Rgb, S::U8, 4, 4});
  const raster::Surface rgba8 =
      raster::new_surface({color::ColorMode::Rgb, color::SampleFormat::U8, true});
  EXPECT_FALSE(io::detail::writes_tiles_directly(rgb, L::Rgba, S::U16, rgba8));
  EXPECT_FALSE(io::detail::writes_tiles_directly(rgb, L::GrayA, S::U8, rgba8));
  codecs::FlatImage short_buffer = rgb;
  short_buffer.samples.pop_back();
  EXPECT_FALSE(io::detail::writes_tiles_directly(short_buffer, L::Rgba, S::U8, rgba8));
  const raster::Surface rgba16 =
      raster::new_surface({color::ColorMode::Rgb, color::SampleFormat::U16, true});
  EXPECT_FALSE(io::detail::writes_tiles_directly(rgb, L::Rgba, S::U8, rgba16));
}

TEST(ImageTiles, ACancelFailsAndLeavesTheSurfaceEmpty) {
  const codecs::FlatImage image = patterned_image({L::Rgb, S::U8, 600, 600});
  raster::Surface surface =
      raster::new_surface({color::ColorMode::Rgb, color::SampleFormat::U8, true});
  // The cancel callback answers true from the first call, so no tile may remain from a partly done
  // write.
  const io::ProgressToken token{[] { return true; }, {}};
  const auto written = io::detail::write_image_tiles(image, surface, token);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().kind, io::IoError::Kind::Cancelled);
  EXPECT_TRUE(surface.tiles.empty());
}

TEST(ImageTiles, ReportProgressUpToTheWhole) {
  const codecs::FlatImage image = patterned_image({L::Gray, S::U8, 1024, 512});
  raster::Surface surface =
      raster::new_surface({color::ColorMode::Grayscale, color::SampleFormat::U8, true});
  std::atomic<float> highest{0};
  // Keeps the highest report, even if calls overlap or arrive out of order. A failed exchange
  // reloads `seen`: with f = 0.5 and another call storing 0.75 first, the loop ends and 0.75
  // stays.
  const io::ProgressToken token{{}, [&](float f) {
                                  float seen = highest.load();
                                  while (f > seen && !highest.compare_exchange_weak(seen, f)) {
                                  }
                                }};
  ASSERT_THAT(io::detail::write_image_tiles(image, surface, token), HasValue());
  EXPECT_FLOAT_EQ(highest.load(), 1.0F);
  // 1024 x 512 in tiles of 256 x 256 is 4 x 2 = 8.
  EXPECT_EQ(surface.tiles.size(), 8U);
}

} // namespace
