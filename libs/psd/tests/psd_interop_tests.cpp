// Files ImageMagick writes open in our reader with ImageMagick's own pixels: the merged image
// of a flat file at 8 and 16 bits, and the layer channels of a layered one.

#include "psd/psd_layer_info.hpp"
#include "psd/psd_merged.hpp"
#include "psd/psd_read.hpp"

#include "support/expected_matchers.hpp"
#include "support/tool_scratch.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace {

using psd::Bytes;
using testing_support::HasValue;
using testing_support::read_binary_file;
using testing_support::run_tool;
using testing_support::ToolScratch;

// ImageMagick's decode of a picture as 8-bit RGBA.
Bytes magick_rgba8(const ToolScratch &scratch, const std::string &picture) {
  // Each call overwrites the same scratch file, so its bytes are read before returning. A failed
  // conversion gives empty bytes.
  const std::string raw = scratch.file("pixels.rgba");
  if (run_tool(fmt::format("convert '{}' -depth 8 rgba:'{}'", picture, raw)) != 0)
    return {};
  return read_binary_file(raw);
}

TEST(PsdInterop, ImageMagickFlatFilesReadWithItsPixels) {
  if (!testing_support::have_imagemagick())
    GTEST_SKIP() << "ImageMagick is not installed";
  ToolScratch scratch;
  const std::string png = scratch.file("in.png");
  ASSERT_EQ(run_tool(fmt::format("convert -size 7x5 gradient:'#ff2000-#0040c0' '{}'", png)), 0);
  // The reference is taken from the PNG and not from the PSD, so it does not depend on
  // ImageMagick's own PSD reader. It holds 7 * 5 * 4 = 140 bytes.
  const Bytes expected = magick_rgba8(scratch, png);
  struct Case {
    int depth;
    const char *extension;
  };
  for (const auto &[depth, extension] :
       {Case{8, "psd"}, Case{16, "psd"}, Case{8, "psb"}, Case{16, "psb"}}) {
    // The extension picks the format ImageMagick writes, so "psb" is enough to get the large
    // variant.
    const std::string file = scratch.file(fmt::format("flat{}.{}", depth, extension));
    ASSERT_EQ(run_tool(fmt::format("convert '{}' -depth {} '{}'", png, depth, file)), 0);
    auto read = psd::read_psd_file(read_binary_file(file));
    ASSERT_THAT(read, HasValue());
    // Confirms that the file really has the depth asked for; otherwise the 16-bit cases could pass
    // on 8-bit data.
    EXPECT_EQ(read->header.depth, depth);
    auto rgba = psd::merged_to_rgba8(*read);
    ASSERT_THAT(rgba, HasValue());
    // Equal sizes are asserted first, so the loop below cannot index past either buffer.
    ASSERT_EQ(rgba->pixels.size(), expected.size());
    // 16-bit samples may round to 8 bits one step apart.
    for (std::size_t i = 0; i < expected.size(); ++i)
      EXPECT_NEAR(rgba->pixels[i], expected[i], depth == 8 ? 0 : 1)
          << extension << " " << depth << "-bit, byte " << i;
  }
}

TEST(PsdInterop, ImageMagickLayerChannelsDecode) {
  if (!testing_support::have_imagemagick())
    GTEST_SKIP() << "ImageMagick is not installed";
  ToolScratch scratch;
  const std::string base = scratch.file("base.png");
  const std::string layer = scratch.file("layer.png");
  // Half-transparent on purpose: the composite check at the end needs an alpha that affects the
  // stored colour.
  ASSERT_EQ(run_tool(fmt::format("convert -size 6x4 xc:'rgba(200,220,240,0.5)' PNG32:'{}'", base)),
            0);
  ASSERT_EQ(run_tool(fmt::format("convert -size 6x4 gradient:red-blue PNG32:'{}'", layer)), 0);
  const std::string file = scratch.file("layered.psd");
  // ImageMagick takes the first picture as the merged image and the following ones as layers, so
  // two inputs give the single layer expected below.
  ASSERT_EQ(run_tool(fmt::format("convert '{}' '{}' '{}'", base, layer, file)), 0);
  auto read = psd::read_psd_file(read_binary_file(file));
  ASSERT_THAT(read, HasValue());
  ASSERT_TRUE(read->layer_info);
  ASSERT_EQ(read->layer_info->layers.size(), 1U);
  const psd::LayerRecord &record = read->layer_info->layers[0];
  const Bytes expected = magick_rgba8(scratch, layer);
  // Channel ids 0, 1 and 2 are red, green and blue.
  for (std::int16_t id = 0; id < 3; ++id) {
    auto plane = psd::channel_rect(record, id, 8, false);
    ASSERT_THAT(plane, HasValue());
    ASSERT_EQ(plane->size(), 24U);
    // Our plane holds one channel and the reference interleaves four. Pixel 5 of green (id 1) is
    // plane byte 5 and reference byte 4 * 5 + 1 = 21.
    for (std::size_t i = 0; i < 24; ++i)
      EXPECT_EQ((*plane)[i], expected[4 * i + static_cast<std::size_t>(id)]) << "channel " << id;
  }
  // Both readers take the composite's colour as matted against white under its alpha (they
  // round the un-matting one step apart).
  auto composite = psd::merged_to_rgba8(*read);
  ASSERT_THAT(composite, HasValue());
  // The "[0]" selects the first image in the file, which is the composite and not the layer.
  const Bytes theirs = magick_rgba8(scratch, file + "[0]");
  ASSERT_EQ(composite->pixels.size(), theirs.size());
  for (std::size_t i = 0; i < theirs.size(); ++i)
    EXPECT_NEAR(composite->pixels[i], theirs[i], 1) << "composite byte " << i;
}

TEST(PsdInterop, ImageMagickSixteenBitLayersDecode) {
  if (!testing_support::have_imagemagick())
    GTEST_SKIP() << "ImageMagick is not installed";
  ToolScratch scratch;
  const std::string layer = scratch.file("deep.png");
  // The PNG48 prefix forces 16 bits per channel, so the source is not reduced to 8 bits before it
  // reaches the PSD.
  ASSERT_EQ(run_tool(fmt::format(
                "convert -size 5x3 gradient:'#102030-#f0e0d0' -depth 16 PNG48:'{}'", layer)),
            0);
  const std::string file = scratch.file("deep.psd");
  // The same picture is given twice, once for the merged image and once for the layer under test.
  ASSERT_EQ(run_tool(fmt::format("convert '{}' '{}' -depth 16 '{}'", layer, layer, file)), 0);
  auto read = psd::read_psd_file(read_binary_file(file));
  ASSERT_THAT(read, HasValue());
  ASSERT_EQ(read->header.depth, 16);
  ASSERT_TRUE(read->layer_info);
  const std::string raw = scratch.file("deep.rgb");
  ASSERT_EQ(run_tool(fmt::format("convert '{}' -depth 16 -endian MSB rgb:'{}'", layer, raw)), 0);
  const Bytes expected = read_binary_file(raw); // big-endian, as PSD planes hold them
  auto red = psd::channel_rect(read->layer_info->layers.at(0), 0, 16, false);
  ASSERT_THAT(red, HasValue());
  // 5 * 3 pixels at 2 bytes each.
  ASSERT_EQ(red->size(), 30U);
  // The reference has 6 bytes per pixel with red first. Pixel 4 therefore compares plane bytes 8
  // and 9 with reference bytes 24 and 25. Both halves must match exactly, with no rounding allowed
  // as in the flat test.
  for (std::size_t i = 0; i < 15; ++i) {
    EXPECT_EQ((*red)[2 * i], expected[6 * i]) << "pixel " << i;
    EXPECT_EQ((*red)[2 * i + 1], expected[6 * i + 1]) << "pixel " << i;
  }
}

} // namespace
