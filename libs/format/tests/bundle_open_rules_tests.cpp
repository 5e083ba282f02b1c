// The open road's rules: canvas and pattern limits, ids kept or renewed, group nesting, hash
// mismatches, video frames, PSD block keys, smart-object contents ids and warp meshes.

#include "bundle_documents.hpp"
#include "bundle_test_support.hpp"
#include "format/blake3.hpp"
#include "format/layer_from_record.hpp"
#include "format/open_bundle.hpp"
#include "format/perspective_matrix.hpp"
#include "format/save_bundle.hpp"
#include "format/zip_reader.hpp"
#include "support/expected_matchers.hpp"
#include "zip/zip_layout.hpp"

#include <gtest/gtest.h>

namespace {

using format_test::Bytes;
using testing_support::HasErrorText;
using testing_support::HasValue;

// Saves to ZIP bytes in memory, reads them back and builds a document. An error from any of the
// three stages is returned as it is, so a test that expects a refusal does not show which stage
// refused. The limits apply only to the last stage.
std::expected<doc::Document, format::BundleError> reopen(const doc::Document &document,
                                                         const format::OpenLimits &limits = {}) {
  auto bytes = format::save_bundle(document, {});
  if (!bytes)
    return std::unexpected(bytes.error());
  auto zip = format::zip_bundle_reader(*bytes);
  if (!zip)
    return std::unexpected(zip.error());
  return format::bundle_to_document(*zip, limits);
}

doc::Document plain(std::uint32_t w, std::uint32_t h) {
  return doc::new_document("p", w, h, color::ColorMode::Rgb, color::SampleFormat::U8);
}

TEST(BundleOpenRules, CanvasLimits) {
  // The side limit is inclusive. The document has no layers, so a canvas this large needs no pixel
  // data.
  EXPECT_THAT(reopen(plain(300000, 300000)), HasValue());
  EXPECT_THAT(reopen(plain(300001, 1)),
              HasErrorText("limit exceeded: canvas 300001x1 exceeds 300000 pixels per side"));
  EXPECT_THAT(reopen(plain(0, 10)), HasErrorText("corrupt .velmar bundle: canvas size 0x10 is "
                                                 "empty"));
  format::OpenLimits small;
  // The area is checked apart from the sides: 10 x 10 is 100 pixels, one more than allowed.
  small.max_canvas_pixels = 99;
  EXPECT_THAT(reopen(plain(10, 10), small),
              HasErrorText("limit exceeded: canvas 10x10 exceeds 99 pixels"));
}

TEST(BundleOpenRules, PatternLimits) {
  const auto with_pattern = [](std::uint32_t w, std::uint32_t h) {
    doc::Document d = plain(8, 8);
    d.patterns.push_back(doc::Pattern{"id", "Dots", w, h, raster::new_surface({})});
    return d;
  };
  // Exactly 30000 per side still opens; one more on a single side is refused, even though the
  // other side is 1.
  EXPECT_THAT(reopen(with_pattern(30000, 30000)), HasValue());
  EXPECT_THAT(reopen(with_pattern(30001, 1)),
              HasErrorText("limit exceeded: pattern `Dots` is 30001×1 px (max 30000 per side)"));
  // A zero side is reported as corruption, not as an exceeded limit.
  EXPECT_THAT(reopen(with_pattern(0, 5)),
              HasErrorText("corrupt .velmar bundle: pattern `Dots` is 0×5 px"));
}

TEST(BundleOpenRules, IdsFarAheadAreRenewedAndReferencesFollow) {
  doc::Document d = format_test::sample_document(color::SampleFormat::U8);
  // Ids this far beyond the counter are replaced on opening, while the second half of the test
  // shows that 1000 ahead is still accepted.
  const std::uint64_t far = doc::next_id() + 20'000'000;
  const std::uint64_t old_background = far + 1;
  d.id = far;
  d.layers[0].id = old_background;
  // The comp and the slice must name the same old id as the layer, or there would be no reference
  // for the renewal to follow.
  d.layer_comps[0].states[0].id = old_background;
  d.slices.list[0].layer = old_background;
  auto opened = reopen(d);
  ASSERT_THAT(opened, HasValue());
  // New ids come from the counter, which is still well below the saved ones.
  EXPECT_LT(opened->id, far);
  const std::uint64_t group_id = opened->layers[1].id;
  const std::uint64_t inner_id = doc::children_of(opened->layers[1])->at(0).id;
  EXPECT_LT(opened->layers[0].id, far);
  // Depth first: children before their group, earlier siblings first.
  EXPECT_LT(opened->layers[0].id, inner_id);
  // The inner layer is numbered before the group that holds it, so the order of ids is background,
  // inner, group.
  EXPECT_LT(inner_id, group_id);
  EXPECT_EQ(opened->layer_comps[0].states[0].id, opened->layers[0].id);
  EXPECT_EQ(opened->slices.list[0].layer, opened->layers[0].id);

  // Ids a little ahead are kept, and the counter moves past them.
  doc::Document near = format_test::sample_document(color::SampleFormat::U8);
  const std::uint64_t ahead = doc::next_id() + 1000;
  near.layers[0].id = ahead;
  auto kept = reopen(near);
  ASSERT_THAT(kept, HasValue());
  EXPECT_EQ(kept->layers[0].id, ahead);
  // Without this step a layer made later could be handed an id the opened document already uses.
  EXPECT_GT(doc::next_id(), ahead);
}

TEST(BundleOpenRules, ASliceOfAMissingLayerBecomesAUserSlice) {
  doc::Document d = plain(8, 8);
  doc::Slice slice;
  slice.origin = doc::SliceOrigin::Layer;
  // The document has no layers at all, so this id cannot be resolved.
  slice.layer = 424242;
  d.slices.list.push_back(slice);
  // The same object is pushed again with its dangling layer id, so the two slices differ only in
  // origin. Only the one that came from a layer changes its origin; the automatic one stays
  // automatic.
  slice.origin = doc::SliceOrigin::Auto;
  d.slices.list.push_back(slice);
  auto opened = reopen(d);
  ASSERT_THAT(opened, HasValue());
  EXPECT_FALSE(opened->slices.list[0].layer.has_value());
  EXPECT_EQ(opened->slices.list[0].origin, doc::SliceOrigin::User);
  EXPECT_EQ(opened->slices.list[1].origin, doc::SliceOrigin::Auto);
}

// Here levels counts the groups wrapped around the innermost item. With innermost_empty that item
// is a group too, so 100 levels make 101 groups in all.
doc::Layer nested_groups(std::size_t levels, bool innermost_empty) {
  doc::Layer layer = innermost_empty
                         ? doc::new_layer("g", doc::GroupContent{})
                         : doc::new_layer("leaf", doc::RasterContent{raster::new_surface({})});
  for (std::size_t i = 0; i < levels; ++i) {
    doc::Layer group = doc::new_layer("g", doc::GroupContent{});
    doc::children_of(group)->push_back(std::move(layer));
    layer = std::move(group);
  }
  return layer;
}

// The limit is on how many groups enclose an item: a leaf inside 100 opens and inside 101 does
// not.
TEST(BundleOpenRules, GroupsNestOneHundredDeep) {
  doc::Document ok = plain(8, 8);
  ok.layers.push_back(nested_groups(100, false));
  EXPECT_THAT(reopen(ok), HasValue());
  doc::Document deep = plain(8, 8);
  deep.layers.push_back(nested_groups(101, false));
  EXPECT_THAT(reopen(deep), HasErrorText("limit exceeded: layer groups nested deeper than 100"));
  doc::Document empty_tip = plain(8, 8);
  // This makes 101 groups, but the last one is empty and enclosed by 100, so nothing lies past the
  // limit.
  empty_tip.layers.push_back(nested_groups(100, true));
  EXPECT_THAT(reopen(empty_tip), HasValue());
}

TEST(BundleOpenRules, ATileThatDoesNotMatchItsHashIsCorrupt) {
  const doc::Document d = format_test::sample_document(color::SampleFormat::U8);
  auto bytes = format::save_bundle(d, {});
  ASSERT_THAT(bytes, HasValue());
  auto zip = format::zip_bundle_reader(*bytes);
  ASSERT_THAT(zip, HasValue());
  // Swap the stored bytes of two tiles of equal length: both still decode, neither matches.
  std::vector<const format::ZipEntry *> tiles;
  for (const auto &e : zip->entries())
    if (e.name.starts_with("tiles/"))
      tiles.push_back(&e);
  ASSERT_GE(tiles.size(), 2u);
  const format::ZipEntry *a = tiles[0];
  const format::ZipEntry *b = nullptr;
  // Equal compressed sizes let one entry's bytes replace the other's without moving any offset in
  // the archive. The last match is taken, and the test cannot go on without one.
  for (const auto *t : tiles)
    if (t != a && t->compressed_size == a->compressed_size)
      b = t;
  ASSERT_NE(b, nullptr) << "random tiles compress to equal sizes";
  Bytes damaged = *bytes;
  // Only the bytes of `a` are overwritten, read from the undamaged copy; `b` keeps its own content
  // and still matches its name.
  std::copy_n(bytes->begin() + static_cast<long>(b->data_offset), a->compressed_size,
              damaged.begin() + static_cast<long>(a->data_offset));
  // Give `a` the CRC of its new bytes, so the hash check is what catches it.
  const std::size_t end = damaged.size() - 22;
  std::size_t q = format::zip::get_u32(&damaged[end + 16]);
  // Walks the central directory until the name matches. Each header has 46 fixed bytes with the
  // name length at 28, followed by the name. Stepping by 46 plus that length lands on the next
  // header only while entries carry no extra field or comment.
  while (std::string_view(reinterpret_cast<const char *>(&damaged[q + 46]),
                          format::zip::get_u16(&damaged[q + 28])) != a->name)
    q += 46 + format::zip::get_u16(&damaged[q + 28]);
  const std::uint32_t crc = b->crc32;
  // The CRC field is at offset 16 of the header and little-endian, so 0x11223344 would be written
  // as 44 33 22 11.
  for (int i = 0; i < 4; ++i)
    damaged[q + 16 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
  // The archive itself must still open here, so that the failure below belongs to building the
  // document.
  auto broken = format::zip_bundle_reader(damaged);
  ASSERT_THAT(broken, HasValue());
  EXPECT_THAT(format::bundle_to_document(*broken),
              HasErrorText(fmt::format("corrupt .velmar bundle: {}: content does not match its "
                                       "hash",
                                       a->name)));
}

TEST(BundleOpenRules, VideoFramesMustMatchTheirOriginals) {
  doc::Document d = plain(8, 8);
  doc::Layer video = doc::new_layer("v", doc::RasterContent{raster::new_surface({})});
  // Three edited frames stand against two originals, which is the mismatch the open must refuse.
  video.video = doc::LayerVideo{
      {raster::new_surface({}), raster::new_surface({}), raster::new_surface({})},
      std::vector<raster::Surface>{raster::new_surface({}), raster::new_surface({})},
      "clip.mov",
      24,
      true};
  d.layers.push_back(video);
  EXPECT_THAT(reopen(d), HasErrorText("corrupt .velmar bundle: video original frame count "
                                      "differs from edited frame count"));
  // Having no originals at all is valid: the count is compared only when they are present.
  d.layers[0].video->original_frames.reset();
  auto opened = reopen(d);
  ASSERT_THAT(opened, HasValue());
  EXPECT_EQ(opened->layers[0].video->frames.size(), 3u);
  EXPECT_EQ(opened->layers[0].video->source, "clip.mov");
}

TEST(BundleOpenRules, PsdBlocksAndEmbeddedContentsComeBackShared) {
  doc::Document d = plain(8, 8);
  auto data = std::make_shared<const std::vector<std::uint8_t>>(Bytes{1, 2, 3, 4, 5});
  doc::Layer layer = doc::new_layer("l", doc::RasterContent{raster::new_surface({})});
  layer.psd_blocks.push_back(doc::PsdBlock{"lsct", data});
  layer.psd_blocks.push_back(doc::PsdBlock{"luni", data});
  doc::SmartContent smart;
  // An id that is already set must come back unchanged on both layers that use it.
  smart.contents_id = "7";
  smart.source = doc::EmbeddedSource{"inner.velmar", data};
  doc::Layer a = doc::new_layer("a", smart);
  doc::Layer b = doc::new_layer("b", smart);
  doc::SmartContent linked;
  linked.source = doc::LinkedSource{"/pics/x.png"};
  doc::Layer c = doc::new_layer("c", linked);
  doc::Layer e = doc::new_layer("e", linked);
  // The positions matter below: 1 and 2 are the embedded pair, 3 and 4 the linked pair.
  d.layers = {layer, a, b, c, e};
  auto opened = reopen(d);
  ASSERT_THAT(opened, HasValue());
  const auto &blocks = opened->layers[0].psd_blocks;
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].key, "lsct");
  EXPECT_EQ(*blocks[0].data, *data);
  // Comparing pointers, not contents, proves that both blocks hold the same buffer after opening.
  EXPECT_EQ(blocks[0].data.get(), blocks[1].data.get()); // one blob, read once
  const auto &sa = std::get<doc::SmartContent>(opened->layers[1].content);
  const auto &sb = std::get<doc::SmartContent>(opened->layers[2].content);
  EXPECT_EQ(sa.contents_id, "7");
  EXPECT_EQ(sb.contents_id, "7");
  EXPECT_EQ(std::get<doc::EmbeddedSource>(sa.source).file_name, "inner.velmar");
  // Linked without a contents id: one new id per path, shared.
  EXPECT_EQ(std::get<doc::SmartContent>(opened->layers[3].content).contents_id,
            std::get<doc::SmartContent>(opened->layers[4].content).contents_id);
}

TEST(BundleOpenRules, OnlyUsableWarpMeshesAreKept) {
  // Builds a mesh with the given number of points at their default position, then sets the x of
  // the last one so that a case can plant a bad coordinate.
  const auto mesh = [](std::vector<double> us, std::vector<double> vs, std::size_t points,
                       double last = 0) {
    geom::BezierMesh m{std::move(us), std::move(vs), std::vector<geom::Point>(points)};
    // Calling back() on an empty vector is undefined, hence the guard.
    if (!m.points.empty())
      m.points.back().x = last;
    return m;
  };
  // Three knots across and two down make 2 x 1 cubic patches that share edges, which need (3*2+1)
  // * (3*1+1) = 28 points. One point fewer is refused.
  EXPECT_TRUE(format::usable_mesh(mesh({0, 0.5, 1}, {0, 1}, 28)));
  EXPECT_FALSE(format::usable_mesh(mesh({0, 0.5, 1}, {0, 1}, 27)));
  // The right number of points does not help when the first knot is not 0.
  EXPECT_FALSE(format::usable_mesh(mesh({0.1, 0.5, 1}, {0, 1}, 28)));
  EXPECT_FALSE(format::usable_mesh(mesh({0, 1, 1}, {0, 1}, 16)));
  // A single infinite coordinate, here in the last point, is enough to refuse the mesh.
  EXPECT_FALSE(
      format::usable_mesh(mesh({0, 0.5, 1}, {0, 1}, 28, std::numeric_limits<double>::infinity())));
}

} // namespace

namespace {

TEST(BundleOpenRules, APerspectivePlacementComesBackAsItsCorners) {
  doc::Document d = plain(8, 8);
  doc::SmartContent smart;
  smart.source = doc::LinkedSource{"/p.png"};
  // The corners form no parallelogram: opposite pairs add up to (110, 150) and (115, 115). An
  // affine map could not reproduce them, so the perspective terms are really exercised.
  smart.perspective = std::array<geom::Point, 4>{geom::Point{10, 20}, geom::Point{110, 25},
                                                 geom::Point{100, 130}, geom::Point{5, 90}};
  d.layers.push_back(doc::new_layer("s", smart));
  auto opened = reopen(d);
  ASSERT_THAT(opened, HasValue());
  const auto &back = std::get<doc::SmartContent>(opened->layers[0].content).perspective;
  ASSERT_TRUE(back.has_value());
  for (int i = 0; i < 4; ++i) {
    // The tolerance allows for rounding on the way through the matrix and back.
    EXPECT_NEAR((*back)[i].x, (*smart.perspective)[i].x, 1e-9);
    EXPECT_NEAR((*back)[i].y, (*smart.perspective)[i].y, 1e-9);
  }
  // With the last row all zero, the divisor is 0 for every point, so no corners can be computed
  // and none are returned.
  EXPECT_FALSE(format::perspective_corners({1, 0, 0, 0, 1, 0, 0, 0, 0}).has_value());
}

} // namespace
