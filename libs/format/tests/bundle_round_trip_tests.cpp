// Saving documents as stored ZIP bundles and opening them back: equal pixels at 8, 16 and 32
// bits, the layer tree, masks, channels, comps and slices, and what standard tools see.

#include "bundle_documents.hpp"
#include "bundle_test_support.hpp"
#include "format/open_bundle.hpp"
#include "format/save_bundle.hpp"
#include "format/zip_reader.hpp"
#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>

namespace {

using format_test::Bytes;
using testing_support::HasValue;

// Compares format, default pixel and tile bytes. Equal tile counts are checked first, so finding
// each key of `a` in `b` is enough to show that `b` has no extra tiles.
bool same_surface(const raster::Surface &a, const raster::Surface &b) {
  if (!(a.format == b.format) || a.default_pixel != b.default_pixel ||
      a.tiles.size() != b.tiles.size())
    return false;
  for (const auto &[key, tile] : a.tiles) {
    const raster::Tile *other = raster::find_tile(b, key);
    if (!other || !std::ranges::equal(tile->bytes(), other->bytes()))
      return false;
  }
  return true;
}

// Returns a reference into the layer, which must outlive it. A layer that is not raster makes
// std::get throw, which fails the test.
const raster::Surface &raster_of(const doc::Layer &layer) {
  return std::get<doc::RasterContent>(layer.content).surface;
}

// The parameter is the sample depth, so the whole comparison runs once for each depth listed
// below.
class BundleRoundTrip : public testing::TestWithParam<color::SampleFormat> {};

TEST_P(BundleRoundTrip, OpensIntoAnEqualDocument) {
  const doc::Document saved = format_test::sample_document(GetParam());
  auto bytes = format::save_bundle(saved, {});
  ASSERT_THAT(bytes, HasValue());
  EXPECT_TRUE(format::looks_like_bundle(*bytes));
  auto zip = format::zip_bundle_reader(*bytes);
  ASSERT_THAT(zip, HasValue());
  auto opened = format::bundle_to_document(*zip);
  ASSERT_THAT(opened, HasValue());
  const doc::Document &d = *opened;
  // The saved ids were taken from this process's counter just before, so they are not ahead of it
  // and are kept instead of renewed.
  EXPECT_EQ(d.id, saved.id);
  EXPECT_EQ(d.name, saved.name);
  EXPECT_EQ(d.size, saved.size);
  EXPECT_EQ(d.depth, GetParam());
  ASSERT_EQ(d.layers.size(), 2u);
  EXPECT_EQ(d.layers[0].id, saved.layers[0].id);
  EXPECT_TRUE(same_surface(raster_of(d.layers[0]), raster_of(saved.layers[0])));
  const auto *children = doc::children_of(d.layers[1]);
  ASSERT_NE(children, nullptr);
  ASSERT_EQ(children->size(), 1u);
  const doc::Layer &inner = (*children)[0];
  // The group is the second layer and holds one child, which carries the mask, the opacity and the
  // blend mode under test.
  const doc::Layer &saved_inner = (*doc::children_of(saved.layers[1]))[0];
  EXPECT_EQ(inner.id, saved_inner.id);
  EXPECT_EQ(inner.name, "Inner");
  EXPECT_EQ(inner.opacity, 0.5f);
  EXPECT_EQ(inner.blend, color::BlendMode::Multiply);
  EXPECT_TRUE(same_surface(raster_of(inner), raster_of(saved_inner)));
  ASSERT_TRUE(inner.mask.has_value());
  EXPECT_TRUE(same_surface(inner.mask->surface, saved_inner.mask->surface));
  EXPECT_FALSE(inner.mask->linked);
  EXPECT_EQ(inner.mask->density, 0.75f);
  ASSERT_EQ(d.channels.size(), 1u);
  EXPECT_TRUE(same_surface(d.channels[0].surface, saved.channels[0].surface));
  ASSERT_EQ(d.layer_comps.size(), 1u);
  // This holds only because the layer kept its id; the reference is compared with the saved one,
  // not with the opened layer.
  EXPECT_EQ(d.layer_comps[0].states[0].id, saved.layers[0].id);
  EXPECT_EQ(d.layer_comps[0].states[0].position, (std::pair{4, 5}));
  // A state of a layer the bundle does not hold matches no layer.
  EXPECT_EQ(d.layer_comps[0].states[1].id, ~std::uint64_t{12345678901ull});
  EXPECT_EQ(d.slices.list.at(0).layer, saved.layers[0].id);
  EXPECT_EQ(d.slices.list.at(0).origin, doc::SliceOrigin::Layer);
}

INSTANTIATE_TEST_SUITE_P(Depths, BundleRoundTrip,
                         testing::Values(color::SampleFormat::U8, color::SampleFormat::U16,
                                         color::SampleFormat::F32));

// The names must run manifest, thumbnail, then tiles. Two independent ZIP readers check the
// archive where they are installed, and a machine without them skips just those parts.
TEST(BundleSave, EntriesComeInTheirFixedOrderAndToolsAcceptThem) {
  const doc::Document document = format_test::sample_document(color::SampleFormat::U8);
  format::SaveOptions options;
  // Four by four pixels at four bytes each, 64 bytes all set to 200.
  options.thumbnail = format::PreviewImage{Bytes(4 * 4 * 4, 200), 4, 4};
  auto bytes = format::save_bundle(document, options);
  ASSERT_THAT(bytes, HasValue());
  auto zip = format::zip_bundle_reader(*bytes);
  ASSERT_THAT(zip, HasValue());
  std::vector<std::string> names;
  for (const auto &entry : zip->entries())
    names.push_back(entry.name);
  ASSERT_GE(names.size(), 3u);
  EXPECT_EQ(names[0], "manifest.json");
  EXPECT_EQ(names[1], "thumb.png");
  EXPECT_TRUE(names[2].starts_with("tiles/")) << names[2];
  // Sorting is checked from the third name on, because the first two have fixed places.
  EXPECT_TRUE(std::is_sorted(names.begin() + 2, names.end()));
  // Six distinct tiles (two per raster layer, the mask's and the channel's) and no blobs.
  EXPECT_EQ(names.size(), 2u + 6u);

  format_test::ScratchDir dir;
  const auto path = dir.file("doc.velmar");
  format_test::write_bytes(path, *bytes);
  if (format_test::have_tool("unzip")) {
    EXPECT_TRUE(format_test::run_tool(fmt::format("unzip -tq '{}'", path)).has_value());
  }
  if (format_test::have_tool("python3")) {
    // testzip returns None only when every entry's CRC is right. The script then prints names and
    // sizes in directory order, so the comparison also covers order and uncompressed length.
    const auto listed = format_test::run_tool(
        fmt::format("python3 -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1]); "
                    "assert z.testzip() is None; "
                    "[print(i.filename, i.file_size) for i in z.infolist()]\" '{}'",
                    path));
    ASSERT_TRUE(listed.has_value());
    std::string expected;
    for (const auto &entry : zip->entries())
      expected += fmt::format("{} {}\n", entry.name, entry.uncompressed_size);
    EXPECT_EQ(*listed, expected);
  }
  // Opens the same bundle by path, as a single file on disk and not as bytes in memory.
  auto reopened = format::open_bundle(path);
  ASSERT_THAT(reopened, HasValue());
  EXPECT_EQ(reopened->layers.size(), 2u);
}

// Both saves must be given the same cache: the first fills it, and the second finds all six tiles
// there.
TEST(BundleSave, ASecondSaveWithTheCacheCompressesNothing) {
  const doc::Document document = format_test::sample_document(color::SampleFormat::U8);
  format::SaveCache cache;
  auto first = format::write_zip_bundle(cache, document, {});
  ASSERT_THAT(first, HasValue());
  EXPECT_EQ(first->stats.tiles, 6u);
  EXPECT_EQ(first->stats.tiles_written, 6u);
  const std::size_t hashed = cache.tile_hashes.size();
  auto second = format::write_zip_bundle(cache, document, {});
  ASSERT_THAT(second, HasValue());
  EXPECT_EQ(second->stats.tiles_written, 0u);
  EXPECT_EQ(second->stats.tiles_reused, 6u);
  // An unchanged count shows that the second save added no new tile hashes.
  EXPECT_EQ(cache.tile_hashes.size(), hashed);
  // Reused entries must give the same archive byte for byte, so a save may not put anything in it
  // that varies between runs.
  EXPECT_EQ(first->bytes, second->bytes);
}

// The count is the smallest of jobs, processors and 32, except that a result of 1 becomes 0. So
// 1000 jobs on 64 processors give 32, 10 jobs on 4 give 4, and a single job or a single processor
// gives no workers.
TEST(BundleSave, CompressionThreadsAreCappedByJobsProcessorsAnd32) {
  EXPECT_EQ(format::compression_worker_count(1000, 64), 32u);
  EXPECT_EQ(format::compression_worker_count(3, 64), 3u);
  EXPECT_EQ(format::compression_worker_count(1, 64), 0u);
  EXPECT_EQ(format::compression_worker_count(1000, 1), 0u);
  EXPECT_EQ(format::compression_worker_count(10, 4), 4u);
}

} // namespace
