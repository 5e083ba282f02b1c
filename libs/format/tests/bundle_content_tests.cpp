// The bundle content builder: shared content stored once, the tile-hash memo, default pixels,
// previews, the members written only when set, and its nesting limits.

#include "bundle_documents.hpp"
#include "bundle_test_support.hpp"
#include "format/blake3.hpp"
#include "format/bundle_content.hpp"
#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using format_test::Bytes;
using testing_support::HasErrorContaining;
using testing_support::HasErrorText;
using testing_support::HasValue;

nlohmann::json manifest_of(const format::BundleContent &content) {
  return nlohmann::json::parse(content.manifest);
}

TEST(BundleContent, AnEmptyDocumentIsAManifestAlone) {
  format::SaveCache cache;
  auto content = format::build_bundle_content(
      cache, doc::new_document("e", 4, 4, color::ColorMode::Rgb, color::SampleFormat::U8), {});
  ASSERT_THAT(content, HasValue());
  EXPECT_TRUE(content->entries.empty());
  EXPECT_TRUE(content->extra_files.empty());
  const auto m = manifest_of(*content);
  EXPECT_EQ(m["format_version"], 1);
  EXPECT_EQ(m["generator"], "lumivandre-format 0.10.0");
  EXPECT_TRUE(m["thumbnail"].is_null());
  EXPECT_TRUE(m["composite"].is_null());
  EXPECT_FALSE(m["document"].contains("quick_mask_unselected"));
  EXPECT_FALSE(m["document"].contains("slices"));
  EXPECT_EQ(content->stats.manifest_bytes, content->manifest.size());
  EXPECT_NE(content->manifest.back(), '\n');
}

TEST(BundleContent, EqualContentIsStoredOnceUnderItsHash) {
  doc::Document d = doc::new_document("s", 4, 4, color::ColorMode::Rgb, color::SampleFormat::U8);
  const color::PixelFormat rgba{color::ColorMode::Rgb, color::SampleFormat::U8, true};
  raster::TilePtr tile = format_test::patterned_tile(rgba, 5);
  // Another buffer with the same bytes, and a blob equal to them.
  auto copy = raster::Tile::try_allocate(tile->size());
  std::copy(tile->bytes().begin(), tile->bytes().end(), copy->bytes().begin());
  raster::Surface one = raster::new_surface(rgba), two = raster::new_surface(rgba);
  one.tiles.emplace(raster::TileKey{0, 0}, tile);
  two.tiles.emplace(raster::TileKey{3, -2}, raster::TilePtr(copy));
  d.layers.push_back(doc::new_layer("a", doc::RasterContent{one}));
  d.layers.push_back(doc::new_layer("b", doc::RasterContent{two}));
  d.metadata.exif =
      std::make_shared<const std::vector<std::uint8_t>>(tile->bytes().begin(), tile->bytes().end());
  format::SaveCache cache;
  auto content = format::build_bundle_content(cache, d, {});
  ASSERT_THAT(content, HasValue());
  const std::string hash = format::content_hash_hex(tile->bytes());
  std::vector<std::string> names;
  for (const auto &[name, entry] : content->entries)
    names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"blobs/" + hash + ".zst", "tiles/" + hash + ".zst"}));
  EXPECT_EQ(content->entries.at("tiles/" + hash + ".zst").tile.get(), tile.get());
  const auto m = manifest_of(*content);
  EXPECT_EQ(m["document"]["layers"][1]["content"]["surface"]["tiles"][0]["hash"], hash);
  EXPECT_EQ(m["document"]["layers"][1]["content"]["surface"]["tiles"][0]["tx"], 3);
  EXPECT_EQ(m["document"]["metadata"]["exif"], hash);
}

TEST(BundleContent, TheMemoHashesALiveTileOnceAndForgetsFreedOnes) {
  doc::Document d = format_test::sample_document(color::SampleFormat::U8);
  format::SaveCache cache;
  ASSERT_THAT(format::build_bundle_content(cache, d, {}), HasValue());
  ASSERT_EQ(cache.tile_hashes.size(), 6u);
  // A wrong memo entry under a live buffer's address would be believed: prove the second build
  // takes the hash from the memo rather than hashing again.
  auto &entry = cache.tile_hashes.begin()->second;
  const std::string real = entry.hash;
  entry.hash = std::string(64, 'f');
  {
    auto second = format::build_bundle_content(cache, d, {});
    ASSERT_THAT(second, HasValue());
    EXPECT_TRUE(second->entries.contains("tiles/" + std::string(64, 'f') + ".zst"));
  }
  entry.hash = real;
  // Once the document lets go of its tiles (and no content holds them), their entries go.
  d.layers.clear();
  d.channels.clear();
  ASSERT_THAT(format::build_bundle_content(cache, d, {}), HasValue());
  EXPECT_EQ(cache.tile_hashes.size(), 0u);
}

TEST(BundleContent, DefaultPixelsAreWrittenAsTheirBytes) {
  doc::Document d = doc::new_document("d", 4, 4, color::ColorMode::Rgb, color::SampleFormat::U16);
  raster::Surface s = raster::new_surface({color::ColorMode::Rgb, color::SampleFormat::U16, true});
  s.default_pixel = {0x01, 0x02, 0xab, 0xcd, 0, 0, 0xff, 0xff};
  d.layers.push_back(doc::new_layer("l", doc::RasterContent{s}));
  format::SaveCache cache;
  auto content = format::build_bundle_content(cache, d, {});
  ASSERT_THAT(content, HasValue());
  EXPECT_EQ(manifest_of(*content)["document"]["layers"][0]["content"]["surface"]["default"],
            "0102abcd0000ffff");
}

TEST(BundleContent, PreviewsBecomePngFilesNamedInTheManifest) {
  format::SaveCache cache;
  format::SaveOptions options;
  options.composite = format::PreviewImage{Bytes(2 * 3 * 4, 128), 2, 3};
  const doc::Document d =
      doc::new_document("p", 4, 4, color::ColorMode::Rgb, color::SampleFormat::U8);
  auto content = format::build_bundle_content(cache, d, options);
  ASSERT_THAT(content, HasValue());
  ASSERT_EQ(content->extra_files.size(), 1u);
  EXPECT_EQ(content->extra_files[0].first, "composite/preview.png");
  EXPECT_EQ(
      Bytes(content->extra_files[0].second.begin(), content->extra_files[0].second.begin() + 4),
      (Bytes{0x89, 'P', 'N', 'G'}));
  const auto m = manifest_of(*content);
  EXPECT_TRUE(m["thumbnail"].is_null());
  EXPECT_EQ(m["composite"], "composite/preview.png");
  options.thumbnail = format::PreviewImage{Bytes(5), 2, 2};
  EXPECT_THAT(format::build_bundle_content(cache, d, options),
              HasErrorContaining("unsupported .velmar feature: preview: "));
}

TEST(BundleContent, BracketsInsideStringsDoNotCountTowardsTheNestingLimit) {
  doc::Document d = doc::new_document("[[[", 4, 4, color::ColorMode::Rgb, color::SampleFormat::U8);
  d.layers.push_back(doc::new_layer(std::string(1000, '['), doc::RasterContent{}));
  format::SaveCache cache;
  EXPECT_THAT(format::build_bundle_content(cache, d, {}), HasValue());
  EXPECT_FALSE(format::manifest_nested_too_deep(format_test::text_bytes("\"[[[\\\"[[\"")));
  EXPECT_TRUE(format::manifest_nested_too_deep(format_test::text_bytes(std::string(368, '['))));
  EXPECT_FALSE(format::manifest_nested_too_deep(format_test::text_bytes(std::string(367, '{'))));
}

TEST(BundleContent, NonFiniteValuesAreRefusedWithTheirPath) {
  doc::Document d = doc::new_document("n", 4, 4, color::ColorMode::Rgb, color::SampleFormat::U8);
  d.layers.push_back(doc::new_layer("l", doc::RasterContent{}));
  d.layers[0].opacity = std::numeric_limits<float>::quiet_NaN();
  format::SaveCache cache;
  EXPECT_THAT(format::build_bundle_content(cache, d, {}),
              HasErrorText("`document.layers[0].opacity` is NaN or infinite, which a .velmar "
                           "manifest cannot hold; reset that value and save again"));
}

} // namespace
