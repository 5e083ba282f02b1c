// Small shared pieces of the bundle: hexadecimal text, error display, the layer tree scan, and
// surfaces and layers turned into manifest records.

#include "bundle_documents.hpp"
#include "bundle_test_support.hpp"
#include "format/content_store.hpp"
#include "format/dir_bundle_writer.hpp"
#include "format/hex_key.hpp"
#include "format/open_bundle.hpp"
#include "format/zstd_entry.hpp"
#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using testing_support::HasErrorText;
using testing_support::HasValue;

// Encoding writes lower case, while decoding takes either case and turns empty text into no bytes.
TEST(BundleHelpers, HexTextRoundTripsAndNamesTheWholeTextOnFailure) {
  const std::vector<std::uint8_t> bytes{0x00, 0xAB, 0xFF};
  EXPECT_EQ(format::hex_encode(bytes), "00abff");
  EXPECT_THAT(format::hex_decode("00ABff"), HasValue(bytes));
  EXPECT_THAT(format::hex_decode(""), HasValue(std::vector<std::uint8_t>{}));
  // The three texts fail for different reasons: an odd length, a character that is no hex digit,
  // and two non-ASCII bytes in a text of even length. The message must quote the text whole, not
  // just the offending character.
  for (const char *bad : {"abc", "0g", "00\xC3\xA9"})
    EXPECT_THAT(format::hex_decode(bad),
                HasErrorText(fmt::format("corrupt .velmar bundle: bad hex `{}`", bad)));
}

TEST(BundleHelpers, ErrorsDisplayTheirKindsText) {
  using Kind = format::BundleError::Kind;
  // The sink starts with text so that the check proves the display appends and does not overwrite.
  std::string sink = "> ";
  format::format_error_display({Kind::NewerVersion, "", 3, 1}, sink);
  EXPECT_EQ(sink, "> bundle written by a newer version (format 3, this build reads up to 1)");
  EXPECT_EQ((format::BundleError{Kind::NonFinite, "layers[0].opacity", 0, 0}.display()),
            "`layers[0].opacity` is NaN or infinite, which a .velmar manifest cannot hold; reset "
            "that value and save again");
  EXPECT_EQ((format::BundleError{Kind::Io, "disk full", 0, 0}.display()), "I/O: disk full");
}

// Wraps a layer from the inside out, so the outermost group is made last and has the largest id,
// 10 + depth - 1. With innermost_has_layer false the innermost group stays empty, and depth still
// counts it.
format::LayerM nested_groups(std::size_t depth, bool innermost_has_layer) {
  format::LayerM layer;
  layer.id = 5;
  if (innermost_has_layer)
    layer.content = format::RasterContentM{};
  for (std::size_t level = 0; level < depth; ++level) {
    format::LayerM group;
    group.id = 10 + level;
    format::GroupContentM content;
    // Only level 0 can skip this, and then the starting layer is dropped and the first group has
    // no children.
    if (level > 0 || innermost_has_layer)
      content.children.push_back(std::move(layer));
    group.content = std::move(content);
    layer = std::move(group);
  }
  return layer;
}

// The scan raises the caller's running maximum, which starts at 3 here, and counts how many groups
// enclose an item.
TEST(BundleHelpers, LayerTreeScanFindsTheLargestIdWithinTheNestingLimit) {
  std::uint64_t largest = 3;
  EXPECT_THAT(format::scan_layer_tree({nested_groups(100, true)}, 0, largest), HasValue());
  // A hundred groups take ids 10 to 109, and the leaf's 5 is lower.
  EXPECT_EQ(largest, 109u);
  EXPECT_THAT(format::scan_layer_tree({nested_groups(101, true)}, 0, largest),
              HasErrorText("limit exceeded: layer groups nested deeper than 100"));
  // The 101st group is itself enclosed by only 100 and holds nothing deeper, so the same depth
  // that failed with a leaf passes here.
  EXPECT_THAT(format::scan_layer_tree({nested_groups(101, false)}, 0, largest), HasValue());
  format::LayerM smart;
  smart.id = 2;
  format::SmartContentM content;
  // A contents id counts towards the maximum as a layer id does, so 9000 wins over the layer's own
  // 2.
  content.contents_id = 9000;
  smart.content = content;
  largest = 3;
  EXPECT_THAT(format::scan_layer_tree({smart}, 0, largest), HasValue());
  EXPECT_EQ(largest, 9000u);
}

TEST(BundleHelpers, SurfaceRecordsHoldTheDefaultPixelAndTilesInKeyOrder) {
  using color::ColorMode;
  using color::SampleFormat;
  struct Case {
    color::PixelFormat format;
    std::vector<float> value;
    const char *text;
  };
  // Texts are the pixel's bytes in memory order, low byte first. Half of 65535 is 32767.5, which
  // rounds to 32768, or 0x8000, and is written 0080. The float 1.0 is 0x3F800000 and is written
  // 0000803f.
  const std::vector<Case> cases = {
      {{ColorMode::Rgb, SampleFormat::U8, true}, {0, 0, 0, 0}, "00000000"},
      {{ColorMode::Rgb, SampleFormat::U8, true}, {1, 1, 1, 1}, "ffffffff"},
      {{ColorMode::Grayscale, SampleFormat::U16, false}, {0.5f}, "0080"},
      {{ColorMode::Grayscale, SampleFormat::F32, false}, {1.0f}, "0000803f"},
  };
  format::SaveCache cache;
  format::ContentStore store(cache);
  for (const Case &c : cases) {
    const raster::Surface surface = raster::new_surface_filled(c.format, c.value);
    EXPECT_EQ(format::surface_to_manifest(surface, store).default_pixel, c.text) << c.text;
  }
  const color::PixelFormat rgba{ColorMode::Rgb, SampleFormat::U8, true};
  // The keys are given out of order on purpose: the record must start with (0, 5), since tx is
  // compared before ty.
  const raster::Surface tiled = format_test::patterned_surface(rgba, {{1, 0}, {0, 5}}, 3);
  const format::SurfaceM record = format::surface_to_manifest(tiled, store);
  ASSERT_EQ(record.tiles.size(), 2u);
  EXPECT_EQ(std::pair(record.tiles[0].tx, record.tiles[0].ty), std::pair(0, 5));
  EXPECT_TRUE(format::surface_to_manifest(raster::new_surface(rgba), store).tiles.empty());
}

TEST(BundleHelpers, LayerRecordsKeepGroupOrderBlockKeysAndShareEqualTiles) {
  const color::PixelFormat rgba{color::ColorMode::Rgb, color::SampleFormat::U8, true};
  doc::Layer group = doc::new_layer("G", doc::GroupContent{{}, true, std::nullopt});
  // Each child gets a tile of its own filled from seed 1, so the single store entry checked at the
  // end comes from equal content, not from a shared pointer.
  for (const char *name : {"a", "b", "c"})
    doc::children_of(group)->push_back(doc::new_layer(
        name, doc::RasterContent{format_test::patterned_surface(rgba, {{0, 0}}, 1)}));
  const auto data = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{1});
  group.psd_blocks = {doc::PsdBlock{"lrFX", data}, doc::PsdBlock{"luni", data}};
  format::SaveCache cache;
  format::ContentStore store(cache);
  const format::LayerM record = format::layer_to_manifest(group, store);
  const auto &children = std::get<format::GroupContentM>(record.content).children;
  ASSERT_EQ(children.size(), 3u);
  EXPECT_EQ(children[2].name, "c");
  ASSERT_EQ(record.psd_blocks.size(), 2u);
  // Block keys are recorded as the hex of their four characters: l, r, F, X are 6c, 72, 46, 58.
  EXPECT_EQ(record.psd_blocks[0].first, "6c724658");
  EXPECT_EQ(record.psd_blocks[1].first, "6c756e69");
  EXPECT_EQ(store.tiles.size(), 1u); // three equal tiles, one entry
}

TEST(BundleHelpers, ATileAlteredOnDiskIsRefusedByName) {
  format_test::ScratchDir dir;
  const fs::path bundle = dir.path() / "doc.velmar";
  format::SaveCache cache;
  ASSERT_TRUE(format::save_directory_bundle(
                  cache, format_test::sample_document(color::SampleFormat::U8), bundle, {})
                  .has_value());
  // Takes whichever tile the directory lists first. The expected message is built from its file
  // name, so the listing order does not matter.
  const fs::path tile = fs::directory_iterator(bundle / "tiles")->path();
  // Same size after decoding, other content: only the hash check can tell.
  auto decoded = format::decode_zstd_entry(format_test::read_bytes(tile.string()), 1 << 20,
                                           std::nullopt, "tile");
  ASSERT_TRUE(decoded.has_value());
  decoded->front() ^= 0xFF;
  // Compressing the altered bytes again keeps the entry decodable, while the file name still
  // stands for the old content.
  format_test::write_bytes(tile.string(), format::encode_zstd_entry(*decoded));
  EXPECT_THAT(format::open_bundle(bundle),
              HasErrorText(fmt::format("corrupt .velmar bundle: tiles/{}: content does not match "
                                       "its hash",
                                       tile.filename().string())));
}

} // namespace
