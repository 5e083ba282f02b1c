/*
 * Tests the hole filler stage by stage and then end to end, on small synthetic images whose right
 * answer is known. The search and fill scenes are noise with one square copied elsewhere; with a
 * hole inside the copy, matches should lead back to the original square. Helpers build a level
 * straight from an image and a mask, so a stage can run without those before it. A level only
 * refers to its mask and control, so both must outlive it. The finishing stages get a small grey
 * level and hand-written assignments instead.
 */
#include "algo/multi_box_blur.hpp"
#include "algo/nonlocal_fill.hpp"
#include "algo/patch_fill_stages.hpp"
#include "algo/patch_match.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

namespace {

// Smooth seeded noise (blurred and stretched, so that patch distances form basins the search can
// descend) with the rectangle [x0, x0 + side) x [y0, y0 + side) copied to the same
// rectangle moved by (dx, dy): a known copy region.
struct CopyScene {
  std::size_t w, h, c = 3;
  std::vector<float> image;
  std::int32_t dx, dy;
};

// Nothing is checked here: both squares must lie inside the image and must not overlap. With
// origin (10, 10), side 40 and shift (60, 30), columns 10..49 go to 70..109 and rows 10..49 to
// 40..79.
CopyScene copy_scene(std::size_t w, std::size_t h, std::int32_t x0, std::int32_t y0,
                     std::int32_t side, std::int32_t dx, std::int32_t dy) {
  CopyScene s{w, h, 3, std::vector<float>(w * h * 3), dx, dy};
  std::uint64_t seed = 99;
  for (float &v : s.image) {
    // The product wraps modulo 2^64. Its top 24 bits divided by 2^24 give a value in [0, 1) that a
    // float holds exactly, and the fixed seed repeats the same scene.
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    v = static_cast<float>(seed >> 40) / static_cast<float>(1 << 24);
  }
  algo::gaussian_blur_plane(s.image, w, h, 3, 2.5f);
  // Blurring pulls the noise towards its mean, so contrast is stretched by 8 around 0.5. Values
  // may leave [0, 1]: 0.6 becomes 1.3.
  for (float &v : s.image)
    v = (v - 0.5f) * 8.0f + 0.5f;
  // The copy must follow the blur, which would otherwise mix in different surroundings and leave
  // the two squares no longer bit-identical.
  for (std::int32_t y = y0; y < y0 + side; ++y)
    for (std::int32_t x = x0; x < x0 + side; ++x)
      for (std::size_t k = 0; k < 3; ++k)
        s.image[((y + dy) * w + x + dx) * 3 + k] = s.image[(y * w + x) * 3 + k];
  return s;
}

std::vector<std::uint8_t> rect_mask(std::size_t w, std::size_t h, std::size_t x0, std::size_t y0,
                                    std::size_t x1, std::size_t y1) {
  std::vector<std::uint8_t> m(w * h, 0);
  for (std::size_t y = y0; y < y1; ++y)
    for (std::size_t x = x0; x < x1; ++x)
      m[y * w + x] = 1;
  return m;
}

// Five floats per pixel: three colours, then two texture features left at zero, so that distances
// depend on colour alone. The image goes in unchanged even under the hole, so the true colours
// stay in the level.
algo::PatchFillLevel level_of(const CopyScene &s, std::span<const std::uint8_t> hole,
                              const algo::PatchFillControl &control, std::int32_t r = 3) {
  algo::PatchSources src = algo::patch_source_centres(s.w, s.h, hole, r);
  std::vector<float> features(s.w * s.h * 5, 0.0f);
  for (std::size_t p = 0; p < s.w * s.h; ++p)
    std::copy_n(s.image.begin() + static_cast<std::ptrdiff_t>(p * 3), 3,
                features.begin() + static_cast<std::ptrdiff_t>(p * 5));
  // The initialiser is positional and must follow the member order of PatchFillLevel; the 5 is the
  // stride and the 3 the number of colour channels.
  return {std::move(features),
          std::move(src.valid),
          std::move(src.list),
          algo::patch_target_region(s.w, s.h, hole, r),
          hole,
          &control,
          s.w,
          s.h,
          5,
          3,
          r};
}

TEST(PatchPreparation, SourceCentresLevelsAndTextures) {
  const std::vector<std::uint8_t> none7(7 * 9, 0), none6(6 * 9, 0);
  // A source centre needs its whole patch inside the image. Radius 3 makes a patch 7 wide, so
  // width 7 leaves only column 3 and width 6 leaves nothing.
  const auto seven = algo::patch_source_centres(7, 9, none7, 3);
  ASSERT_FALSE(seven.list.empty());
  for (const algo::PatchPos &p : seven.list)
    EXPECT_EQ(p.x, 3);
  EXPECT_TRUE(algo::patch_source_centres(6, 9, none6, 3).list.empty());

  // Rows 0..39 a hole over all of a 100 x 60 image: depth 40, M = 4, but only one halving fits.
  EXPECT_EQ(algo::patch_level_count(100, 60, rect_mask(100, 60, 0, 0, 100, 40), 3), 2u);
  // Depth 1 holes give one level.
  EXPECT_EQ(algo::patch_level_count(100, 60, rect_mask(100, 60, 10, 10, 12, 12), 3), 1u);

  // Texture: a hole pixel is 0, as is a known pixel with no pair of known neighbours in its box.
  const std::vector<float> lum{0, 1, 0, 1, 0.5f, 0.5f};
  // Pixels 3 and 5 are holes. The top row 0, 1, 0 keeps two known side-by-side pairs that each
  // differ by 1, hence fx[0] = 1.
  const std::vector<std::uint8_t> hole{0, 0, 0, 1, 0, 1};
  const std::vector<float> fx = algo::texture_feature(3, 2, hole, lum, 2, true);
  EXPECT_EQ(fx[3], 0.0f);
  EXPECT_FLOAT_EQ(fx[0], 1.0f);
  const std::vector<std::uint8_t> lonely{0, 1, 1, 1, 1, 1};
  EXPECT_EQ(algo::texture_feature(3, 2, lonely, lum, 2, true)[0], 0.0f);
}

TEST(PatchDistance, BorderPartsAndMasks) {
  const CopyScene s = copy_scene(30, 30, 2, 2, 10, 15, 15);
  const std::vector<std::uint8_t> hole(30 * 30, 0);
  const algo::PatchFillControl control;
  // The square at (2, 2) was copied by (15, 15). The patch around (20, 20) covers 17..23 and its
  // partner around (5, 5) covers 2..8, both just inside their squares.
  const algo::PatchFillLevel level = level_of(s, hole, control);
  // The copy matches itself exactly, also at the image corner where only part counts.
  EXPECT_EQ(algo::patch_distance(level, 20, 20, 5, 5, algo::kNoDistance), 0.0f);
  EXPECT_GT(algo::patch_distance(level, 0, 0, 10, 10, algo::kNoDistance), 0.0f);
  EXPECT_EQ(algo::patch_distance(level, 0, 0, 10, 10, 1e-9f), algo::kNoDistance); // early exit
  // The extra mask is zero throughout, so no pixel counts and the identical pair from above yields
  // kNoDistance instead of 0.
  EXPECT_EQ(algo::patch_distance(level, 20, 20, 5, 5, algo::kNoDistance,
                                 std::vector<std::uint8_t>(30 * 30, 0)),
            algo::kNoDistance);
}

TEST(PatchMatch, FindsTheKnownCopyRegion) {
  const CopyScene s = copy_scene(120, 90, 10, 10, 40, 60, 30);
  const auto hole = rect_mask(120, 90, 82, 52, 88, 58); // inside the copy
  const algo::PatchFillControl control;
  // The hole keeps its true colours here, so the right source has distance exactly 0. Targets
  // reach 3 pixels past the hole and their patches 3 more: columns 76..93, well inside the copied
  // columns 70..109.
  const algo::PatchFillLevel level = level_of(s, hole, control);
  algo::NearestNeighbourField field(120 * 90);
  std::uint64_t state = 3;
  for (algo::PatchPos &p : field)
    p = level.sources[algo::splitmix_next(state) % level.sources.size()];
  std::vector<float> distances;
  // The passes compare candidates with the stored distances, so these must first be brought in
  // line with the random field.
  algo::recompute_patch_distances(level, field, distances);
  for (std::uint64_t pass = 0; pass < 6; ++pass)
    algo::patchmatch_pass(level, {120, pass % 2 == 1, 7, pass}, field, distances);
  std::size_t targets = 0, found = 0;
  for (std::size_t p = 0; p < field.size(); ++p) {
    if (!level.target[p])
      continue;
    ++targets;
    const auto x = static_cast<std::int32_t>(p % 120), y = static_cast<std::int32_t>(p / 120);
    if (field[p] == algo::PatchPos{x - 60, y - 30} && distances[p] == 0.0f)
      ++found;
  }
  // The 6 x 6 hole grows by the radius 3 on each side. Without this count, a level with no targets
  // would pass as 0 found of 0.
  EXPECT_EQ(targets, 12u * 12u);
  EXPECT_EQ(found, targets);
}

TEST(PatchMatch, CancelledChunksStayAsTheyWere) {
  const CopyScene s = copy_scene(64, 40, 4, 4, 16, 30, 10);
  const auto hole = rect_mask(64, 40, 40, 18, 44, 22);
  const algo::PatchFillControl stop{[] { return true; }, {}};
  const algo::PatchFillLevel level = level_of(s, hole, stop);
  algo::NearestNeighbourField field(64 * 40, level.sources.front());
  // 5.0 is a marker, not the real distance of the starting field, so an entry rewritten with a
  // computed value would stand out.
  std::vector<float> distances(64 * 40, 5.0f);
  const algo::NearestNeighbourField before = field;
  algo::patchmatch_pass(level, {64, false, 1, 0}, field, distances);
  EXPECT_EQ(field, before);
  EXPECT_EQ(distances, std::vector<float>(64 * 40, 5.0f));
}

TEST(PatchVote, NoHoleOrNoVotesChangeNothing) {
  const CopyScene s = copy_scene(32, 32, 2, 2, 8, 16, 16);
  const algo::PatchFillControl control;
  const std::vector<std::uint8_t> no_hole(32 * 32, 0);
  algo::PatchFillLevel level = level_of(s, no_hole, control);
  const std::vector<float> before = level.image;
  algo::NearestNeighbourField field(32 * 32);
  EXPECT_EQ(algo::patch_vote(level, field, std::vector<float>(32 * 32, 0.0f), false), 0.0f);
  const auto hole = rect_mask(32, 32, 10, 10, 14, 14);
  algo::PatchFillLevel holed = level_of(s, hole, control);
  // Here a hole exists, but kNoDistance marks the matches as missing, so no patch votes. Both
  // levels come from the same scene, so the image saved from the first serves as reference for the
  // second.
  EXPECT_EQ(algo::patch_vote(holed, field, std::vector<float>(32 * 32, algo::kNoDistance), false),
            0.0f);
  EXPECT_EQ(holed.image, before);
  EXPECT_TRUE(algo::copy_best_sources(holed, field, std::vector<float>(32 * 32, algo::kNoDistance))
                  .empty());
}

TEST(NonlocalFill, RebuildsAHoleInsideACopiedRegion) {
  // The copied square is 30 wider than the hole. For 96 x 64 it moves columns 4..45 to 52..93, so
  // the hole at 66..77 has copied pixels all round and an intact twin at 18..29.
  for (const auto &[w, h, hx0, hy0, side] :
       {std::tuple{96, 64, 66, 28, 12}, std::tuple{160, 120, 98, 30, 24}}) {
    const CopyScene s = copy_scene(static_cast<std::size_t>(w), static_cast<std::size_t>(h), 4, 4,
                                   side + 30, w / 2, 8);
    const auto mask =
        rect_mask(s.w, s.h, static_cast<std::size_t>(hx0), static_cast<std::size_t>(hy0),
                  static_cast<std::size_t>(hx0 + side), static_cast<std::size_t>(hy0 + side));
    std::vector<float> erased = s.image;
    for (std::size_t p = 0; p < mask.size(); ++p)
      if (mask[p])
        std::fill_n(erased.begin() + static_cast<std::ptrdiff_t>(p * 3), 3, 0.0f);
    std::vector<float> progress;
    const algo::PatchFillControl control{{}, [&](float f) { progress.push_back(f); }};
    const algo::PatchFillParams params{3, 10, 2, 5, 50.0f, 0.1f / 255};
    const auto outcome = algo::nonlocal_patch_fill(s.w, s.h, 3, erased, mask, params, control);
    const auto *filled = std::get_if<algo::PatchFillFilled>(&outcome);
    ASSERT_TRUE(filled) << w;
    double error = 0, spread = 0;
    std::size_t holes = 0;
    for (std::size_t p = 0; p < mask.size(); ++p)
      for (std::size_t k = 0; k < 3; ++k) {
        const std::size_t i = p * 3 + k;
        if (!mask[p]) {
          ASSERT_EQ(filled->image[i], erased[i]);
          continue;
        }
        error += std::fabs(filled->image[i] - s.image[i]);
        // The error a plain 0.5 fill would make, so the limit follows the contrast of the scene:
        // with a mean spread of 0.4, the mean error must stay under 0.02.
        spread += std::fabs(0.5f - s.image[i]);
        ++holes;
      }
    // Far closer to the truth than a flat grey fill.
    EXPECT_LT(error, 0.05 * spread) << w << ": " << error / static_cast<double>(holes);
    ASSERT_FALSE(progress.empty());
    EXPECT_FLOAT_EQ(progress.back(), 1.0f);
    // The larger scene has two levels of 4800 and 19200 pixels: 0.2 after the coarse one.
    EXPECT_NEAR(progress.front(), w == 160 ? 0.2f : 1.0f, 1e-6) << w;
    // The same seed gives the same picture.
    const auto again = algo::nonlocal_patch_fill(s.w, s.h, 3, erased, mask, params, {});
    EXPECT_EQ(std::get<algo::PatchFillFilled>(again).image, filled->image);
  }
}

TEST(NonlocalFill, EmptyFullAndCancelledMasks) {
  const CopyScene s = copy_scene(40, 30, 2, 2, 8, 20, 10);
  std::atomic<int> reports{0};
  const algo::PatchFillControl control{{}, [&](float) { ++reports; }};
  const auto same = algo::nonlocal_patch_fill(40, 30, 3, s.image,
                                              std::vector<std::uint8_t>(40 * 30, 0), {}, control);
  EXPECT_EQ(std::get<algo::PatchFillFilled>(same).image, s.image);
  EXPECT_EQ(reports.load(), 0);
  // With all pixels missing there is no known patch to copy from, so the outcome is NoSource
  // rather than an image.
  EXPECT_TRUE(std::holds_alternative<algo::PatchFillNoSource>(algo::nonlocal_patch_fill(
      40, 30, 3, s.image, std::vector<std::uint8_t>(40 * 30, 1), {}, {})));
  const algo::PatchFillControl stop{[] { return true; }, {}};
  EXPECT_TRUE(std::holds_alternative<algo::PatchFillCancelled>(
      algo::nonlocal_patch_fill(40, 30, 3, s.image, rect_mask(40, 30, 25, 12, 30, 17), {}, stop)));
  // Sizes that do not fit: an unchanged copy.
  EXPECT_EQ(
      std::get<algo::PatchFillFilled>(
          algo::nonlocal_patch_fill(40, 30, 3, s.image, std::vector<std::uint8_t>(10, 1), {}, {}))
          .image,
      s.image);
}

} // namespace

namespace {

// A flat grey level of 20 x 20 with one channel and zero texture features.
algo::PatchFillLevel flat_level(std::span<const std::uint8_t> hole,
                                const algo::PatchFillControl &control, float grey) {
  // The source list stays empty, so this level suits stages that get their matches from the
  // caller, not the random search.
  algo::PatchFillLevel l;
  l.image.assign(20 * 20 * 3, 0.0f);
  for (std::size_t p = 0; p < 400; ++p)
    l.image[p * 3] = grey;
  l.target = algo::patch_target_region(20, 20, hole, 1);
  l.hole = hole;
  l.control = &control;
  l.width = l.height = 20;
  l.stride = 3;
  l.channels = 1;
  l.radius = 1;
  return l;
}

TEST(PatchFinish, BoundaryOffsetMovesACopiedPixelToItsSurroundings) {
  std::vector<std::uint8_t> hole(400, 0);
  hole[10 * 20 + 10] = 1;
  const algo::PatchFillControl control;
  algo::PatchFillLevel l = flat_level(hole, control, 0.5f);
  // The source region (around pixel (4, 4)) is 0.03 darker than the hole's surroundings.
  for (std::int64_t y = 3; y <= 5; ++y)
    for (std::int64_t x = 3; x <= 5; ++x)
      l.image[l.index(x, y) * 3] = 0.47f;
  l.image[l.index(10, 10) * 3] = 0.47f; // as the best-source copy left it
  // Pixel (10, 10) comes from (4, 4). The hole's surroundings are 0.5 and the source's 0.47, so an
  // offset of +0.03 lifts the pixel to 0.5.
  const algo::FillAssignment a{l.index(10, 10), l.index(4, 4), 0.0f};
  algo::blend_fill_boundary(l, std::span(&a, 1), 0.0f);
  EXPECT_NEAR(l.image[l.index(10, 10) * 3], 0.5f, 1e-4);
  // An offset beyond the flat bound of 0.05 is clamped to it.
  for (std::int64_t y = 3; y <= 5; ++y)
    for (std::int64_t x = 3; x <= 5; ++x)
      l.image[l.index(x, y) * 3] = 0.3f;
  // The first call left about 0.5 here, so the pixel is reset to the new source value. The full
  // offset would be 0.2; clamped, it gives 0.3 + 0.05 = 0.35.
  l.image[l.index(10, 10) * 3] = 0.3f;
  algo::blend_fill_boundary(l, std::span(&a, 1), 0.0f);
  EXPECT_NEAR(l.image[l.index(10, 10) * 3], 0.35f, 1e-4);
}

TEST(PatchFinish, CoherentCopiesNeedNoSeamCorrectionAndTiesKeepTheFirstProposal) {
  std::vector<std::uint8_t> hole(400, 0);
  for (std::int64_t y = 8; y < 12; ++y)
    for (std::int64_t x = 8; x < 12; ++x)
      hole[static_cast<std::size_t>(y * 20 + x)] = 1;
  const algo::PatchFillControl control;
  algo::PatchFillLevel l = flat_level(hole, control, 0.2f);
  for (std::size_t p = 0; p < 400; ++p)
    l.image[p * 3] = static_cast<float>(p % 7) * 0.1f;
  // Every hole pixel copied from the same place 6 columns to the left: coherent pairs.
  std::vector<algo::FillAssignment> coherent;
  for (std::int64_t y = 8; y < 12; ++y)
    for (std::int64_t x = 8; x < 12; ++x)
      coherent.push_back({l.index(x, y), l.index(x - 6, y), 0.0f});
  const std::vector<float> before = l.image;
  algo::correct_seam_gradients(l, coherent, 1.0f);
  EXPECT_EQ(l.image, before);

  // Equal distances everywhere: the first proposal met (dy = -1, dx = -1) decides.
  algo::NearestNeighbourField field(400);
  for (std::size_t p = 0; p < 400; ++p)
    field[p] = {static_cast<std::int32_t>(p % 20) - 6, static_cast<std::int32_t>(p / 20)};
  // A neighbour's match is shifted by the step between the pixels: (7, 7) points to (2, 2) and so
  // proposes (3, 3) for (8, 8), while the other neighbours propose (2, 8). A later tie must not
  // replace the first.
  field[l.index(7, 7)] = {2, 2}; // the up-left neighbour of (8, 8) points elsewhere
  const std::vector<float> distances(400, 1.0f);
  const auto assigned = algo::copy_best_sources(l, field, distances);
  ASSERT_EQ(assigned.size(), 16u);
  EXPECT_EQ(assigned.front().pixel, l.index(8, 8));
  EXPECT_EQ(assigned.front().source, l.index(3, 3));
}

} // namespace

namespace {

// Two neighbouring hole pixels copied from a dark and a light region: a seam of 0.6.
algo::PatchFillLevel seam_level(std::span<const std::uint8_t> hole,
                                const algo::PatchFillControl &control) {
  algo::PatchFillLevel l = flat_level(hole, control, 0.5f);
  for (std::int64_t y = 0; y < 8; ++y)
    for (std::int64_t x = 0; x < 8; ++x)
      l.image[l.index(x, y) * 3] = 0.2f;
  for (std::int64_t y = 12; y < 20; ++y)
    for (std::int64_t x = 12; x < 20; ++x)
      l.image[l.index(x, y) * 3] = 0.8f;
  l.image[l.index(10, 10) * 3] = 0.2f;
  l.image[l.index(11, 10) * 3] = 0.8f;
  return l;
}

TEST(PatchFinish, AnIncoherentSeamIsSoftenedUnlessStopped) {
  std::vector<std::uint8_t> hole(400, 0);
  hole[10 * 20 + 10] = hole[10 * 20 + 11] = 1;
  // The pixels are side by side but their sources (3, 3) and (15, 15) are far apart, which makes
  // the pair incoherent.
  const std::vector<algo::FillAssignment> as{{10 * 20 + 10, 3 * 20 + 3, 0.1f},
                                             {10 * 20 + 11, 15 * 20 + 15, 0.2f}};
  const algo::PatchFillControl control;
  algo::PatchFillLevel l = seam_level(hole, control);
  algo::correct_seam_gradients(l, as, 1.0f);
  const float step = l.image[l.index(11, 10) * 3] - l.image[l.index(10, 10) * 3];
  // The step starts at 0.6, so it must shrink by more than 0.1; the lower bound catches an
  // overshoot that would swap dark and light.
  EXPECT_LT(step, 0.5f);
  EXPECT_GT(step, -0.01f);
  const algo::PatchFillControl stop{[] { return true; }, {}};
  algo::PatchFillLevel stopped = seam_level(hole, stop);
  const std::vector<float> before = stopped.image;
  algo::correct_seam_gradients(stopped, as, 1.0f);
  EXPECT_EQ(stopped.image, before);
}

} // namespace
