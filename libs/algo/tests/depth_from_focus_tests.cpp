/*
 * Builds synthetic focus stacks whose sharp columns are known, runs the full depth-from-focus pass
 * on them and checks the depth, counted in plane indices, and the confidence. Planes and guide
 * draw on one coordinate hash, so a sharp plane agrees with the guide exactly. Other tests go
 * below the full pass: a one-pixel profile is folded plane by plane, the fold is finished, and
 * then the peak is read; the ring measure is checked on a flat plane and a single dot.
 */
#include "algo/depth_from_focus.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Values are positional, and a later test spells out two more sets in the same order, so a change
// to the field order must reach those as well.
constexpr algo::DepthFromFocusParams kBlendParams{1, 1, 3, 3, 1e-4f, 3.0f, 0.04f, 1.0f, 1.0f};

// A stateless hash of the position: the same pixel gives the same value in whichever plane asks
// for it. Products wrap in 64 bits by design of unsigned arithmetic. The shift leaves 24 bits,
// which a float holds exactly, so the result lies in [0, 1) and cannot round up to 1.
float grain(std::uint64_t x, std::uint64_t y) {
  std::uint64_t s = (x * 73856093u) ^ (y * 19349663u);
  s = s * 6364136223846793005ull + 1442695040888963407ull;
  return float(s >> 40) / float(1 << 24);
}

// A focus stack of `planes` images, each sharp (grain) in the columns `sharp` gives it and flat
// grey elsewhere; the guide is the all-in-focus composite.
struct FocusStack {
  // These must stay declared before the vectors: members are initialised in declaration order, and
  // the vectors' sizes are computed from w * h.
  std::uint64_t w, h;
  std::vector<std::vector<float>> images;
  std::vector<float> guide;
  // The predicate gets the plane and the column, so sharpness is constant down a column. If
  // several planes are sharp in one column they write the same grain to the guide, and the plane
  // order makes no difference. Where none is sharp, planes and guide keep 0.5.
  template <class Sharp>
  FocusStack(std::uint64_t width, std::uint64_t height, int planes, Sharp sharp)
      : w(width), h(height), images(std::size_t(planes), std::vector<float>(w * h, 0.5f)),
        guide(w * h, 0.5f) {
    for (std::uint64_t y = 0; y < h; ++y)
      for (std::uint64_t x = 0; x < w; ++x)
        for (int k = 0; k < planes; ++k)
          if (sharp(k, x)) {
            images[std::size_t(k)][y * w + x] = grain(x, y);
            guide[y * w + x] = grain(x, y);
          }
  }
  algo::DepthFromFocusResult run(const algo::DepthFromFocusParams &params = kBlendParams) const {
    return algo::depth_from_focus(images, guide, w, h, params);
  }
};

// Mean depth over the columns [x0, x1) away from the top and bottom borders.
float band_depth(const algo::DepthFromFocusResult &r, std::uint64_t x0, std::uint64_t x1) {
  // Written as y + 8 < height because height - 8 would wrap for a small unsigned height. A height
  // of 64 averages rows 8 to 55. An empty column range or a height of 16 or less leaves count at 0
  // and yields NaN.
  double sum = 0;
  std::size_t count = 0;
  for (std::uint64_t y = 8; y + 8 < r.height; ++y)
    for (std::uint64_t x = x0; x < x1; ++x, ++count)
      sum += r.depth[y * r.width + x];
  return float(sum / double(count));
}

TEST(DepthFromFocus, PicksThePlaneThatIsSharpInEachRegion) {
  struct Case {
    int planes;
    std::uint64_t width;
  };
  // The width 145 does not divide by 3: the band is 48, and column 144 would fall into a fourth
  // band (144 / 48 = 3), so the predicate clamps it to the last plane.
  for (const Case c : {Case{2, 96}, Case{3, 144}, Case{3, 145}}) {
    const std::uint64_t band = c.width / std::uint64_t(c.planes);
    const FocusStack stack(c.width, 64, c.planes, [&](int k, std::uint64_t x) {
      return std::min<std::uint64_t>(x / band, std::uint64_t(c.planes - 1)) == std::uint64_t(k);
    });
    const algo::DepthFromFocusResult r = stack.run();
    ASSERT_EQ(r.depth.size(), c.width * 64);
    for (int k = 0; k < c.planes; ++k) {
      // Ten columns are dropped at both ends of a band to keep the transitions out of the mean;
      // for a band of 48, plane 1 is averaged over columns 58 to 85.
      const std::uint64_t x0 = std::uint64_t(k) * band + 10, x1 = std::uint64_t(k + 1) * band - 10;
      EXPECT_NEAR(band_depth(r, x0, x1), float(k), 0.15f) << c.planes << " planes, band " << k;
    }
    // The means above could hide outliers, so the range limits are checked pixel by pixel,
    // transitions and borders included.
    for (std::size_t i = 0; i < r.depth.size(); ++i) {
      ASSERT_GE(r.depth[i], 0.0f);
      ASSERT_LE(r.depth[i], float(c.planes - 1));
      ASSERT_GE(r.confidence[i], 0.0f);
      ASSERT_LE(r.confidence[i], 1.0f);
    }
  }
}

TEST(DepthFromFocus, AFlatRegionTakesItsNeighboursDepthSmoothly) {
  // Left third sharp in plane 0, right third in plane 2, the middle flat in every plane.
  const FocusStack stack(192, 64, 3, [](int k, std::uint64_t x) {
    return (k == 0 && x < 64) || (k == 2 && x >= 128);
  });
  const algo::DepthFromFocusResult r = stack.run();
  EXPECT_NEAR(band_depth(r, 10, 54), 0.0f, 0.15f);
  EXPECT_NEAR(band_depth(r, 138, 182), 2.0f, 0.15f);
  const std::uint64_t y = 32;
  // The depth has to climb by 2 over 64 columns, about 0.03 per column if spread evenly. The 0.2
  // limit therefore rejects a sudden jump between planes, while 0.02 of fall is tolerated. The
  // last step compares column 127 with 128, the first of the right third.
  for (std::uint64_t x = 64; x < 128; ++x) {
    const float here = r.depth[y * 192 + x], next = r.depth[y * 192 + x + 1];
    EXPECT_LT(std::fabs(next - here), 0.2f) << x;
    EXPECT_GE(next, here - 0.02f) << x; // rises from the left depth to the right one
  }
  // An even climb would put the middle column near 1; the wide limits accept an uneven one but not
  // a middle stuck at either side's depth.
  EXPECT_GT(r.depth[y * 192 + 96], 0.4f);
  EXPECT_LT(r.depth[y * 192 + 96], 1.6f);
}

// Bad input still has to yield buffers of width * height zeros, here 200, so a caller can index
// the result without a separate size check. With a width of 0 that size is 0, hence the empty
// depth.
TEST(DepthFromFocus, DegenerateInputGivesZeroPlanes) {
  const FocusStack stack(20, 10, 2, [](int k, std::uint64_t x) { return (x < 10) == (k == 0); });
  const std::vector<float> zeros(200, 0.0f);
  std::vector<std::vector<float>> short_plane = stack.images;
  short_plane[1].pop_back();
  const std::vector<float> short_guide(199, 0.5f);
  // The table holds spans, not copies, so the stack and the shortened vectors must outlive the
  // loop over it.
  const struct {
    std::span<const std::vector<float>> images;
    std::span<const float> guide;
    const char *what;
  } cases[] = {{{}, stack.guide, "no images"},
               {short_plane, stack.guide, "a plane of the wrong length"},
               {stack.images, short_guide, "a guide of the wrong length"}};
  for (const auto &c : cases) {
    const algo::DepthFromFocusResult r =
        algo::depth_from_focus(c.images, c.guide, 20, 10, kBlendParams);
    EXPECT_EQ(r.depth, zeros) << c.what;
    EXPECT_EQ(r.confidence, zeros) << c.what;
  }
  EXPECT_TRUE(algo::depth_from_focus(stack.images, stack.guide, 0, 10, kBlendParams).depth.empty());
}

TEST(DepthFromFocus, OneImageOrOneProfileGivesAConstantDepth) {
  const FocusStack one(33, 17, 1, [](int, std::uint64_t) { return true; });
  const algo::DepthFromFocusResult single = one.run();
  for (std::size_t i = 0; i < single.depth.size(); ++i) {
    EXPECT_EQ(single.depth[i], 0.0f);
    EXPECT_EQ(single.confidence[i], 0.0f);
  }
  // Three identical planes: every focus profile is flat, so every pixel names the last plane,
  // and no later stage moves that constant, with or without each stage.
  const FocusStack same(33, 17, 3, [](int, std::uint64_t) { return true; });
  for (const algo::DepthFromFocusParams &p :
       {kBlendParams, algo::DepthFromFocusParams{0, 1, 3, 0, 1e-4f, 0.0f, 0.04f, 0.0f, 0.0f},
        algo::DepthFromFocusParams{2, 1, 3, 3, 1e-4f, 3.0f, 0.04f, 1.0f, 0.0f}})
    for (float d : same.run(p).depth)
      EXPECT_NEAR(d, 2.0f, 1e-4f);
}

// Folds per-pixel focus values (one plane of one pixel per value) and reads the peak.
std::pair<float, float> peak_of(std::initializer_list<float> profile) {
  // One state record stands for one pixel. Planes are numbered by the order of the folds, so the
  // profile must be fed from first to last.
  algo::FocusPeakStates states{std::vector<algo::FocusPeakState>(1), 0};
  for (float v : profile)
    algo::fold_focus_layer(states, std::span<const float>(&v, 1));
  // The fold has to be finished after the last plane and before the record is read.
  algo::finish_focus_fold(states);
  // The reciprocal of the plane count turns the record's sum into a mean.
  return algo::peak_depth_and_confidence(states.records[0], 1.0f / float(profile.size()), 0, 0);
}

TEST(FocusPeak, ReadsTheSharpestIndexFromAProfile) {
  // An initializer_list does not own its values. Brace-initialising the array of cases keeps them
  // alive as long as the array; storing such cases in a vector would leave the lists dangling.
  struct Case {
    std::initializer_list<float> profile;
    float depth, confidence;
    const char *what;
  };
  // Confidence falls as the mean nears the peak: {0.1, 0.4, 0.1} has mean 0.2, giving 1 - 0.2 /
  // 0.4 = 0.5. For the equal peaks that alone would be 1 - 0.3 / 0.4 = 0.25, so the expected 0
  // shows that a rival peak lowers it too. The zero profile must give 0 and not the NaN of 0 / 0.
  const Case cases[] = {
      {{0.1f, 0.2f, 0.3f}, 2, 1 - 0.2f / 0.3f, "rising: the last plane, no offset"},
      {{0.3f, 0.2f, 0.1f}, 0, 1 - 0.2f / 0.3f, "falling: the first plane, no offset"},
      {{0.2f, 0.2f, 0.2f}, 2, 0, "flat: the last plane, no confidence"},
      {{0.4f, 0.1f, 0.4f}, 0, 0, "equal peaks: the earlier wins, the later is second"},
      {{0.1f, 0.4f, 0.1f}, 1, 0.5f, "a symmetric middle peak"},
      {{0, 0, 0}, 2, 0, "no focus at all"},
  };
  for (const Case &c : cases) {
    const auto [depth, confidence] = peak_of(c.profile);
    EXPECT_NEAR(depth, c.depth, 1e-6f) << c.what;
    EXPECT_NEAR(confidence, c.confidence, 1e-6f) << c.what;
  }
  // An uneven middle peak leans towards its larger neighbour, by at most half an index.
  const float leaning = peak_of({0.3f, 0.4f, 0.05f}).first;
  EXPECT_LT(leaning, 1.0f);
  EXPECT_GE(leaning, 0.5f);
  // Equal neighbours this far below the peak must not shift it at all, so the comparison is exact.
  EXPECT_EQ(peak_of({1e-9f, 1.0f, 1e-9f}).first, 1.0f);
}

// The mean is 0.2 / 3, so the unscaled confidence is 1 - 1/3 = 2/3. A floor of 0.1 leaves (0.2 -
// 0.1) / 0.1 = 1, no reduction; a floor of 0.15 leaves 0.05 / 0.15 = 1/3, and the confidence drops
// to 2/9.
TEST(FocusPeak, TheNoiseFloorLowersConfidenceNearIt) {
  algo::FocusPeakState s;
  s.best = 0.2f;
  s.sum = 0.2f;
  EXPECT_NEAR(algo::peak_depth_and_confidence(s, 1.0f / 3, 1.0f, 0.1f).second,
              (1 - 0.2f / 3 / 0.2f) * 1.0f, 1e-6f);
  EXPECT_NEAR(algo::peak_depth_and_confidence(s, 1.0f / 3, 1.0f, 0.15f).second,
              (1 - 1.0f / 3) * (0.05f / 0.15f), 1e-6f);
}

TEST(RingFocusMeasure, IsZeroOnFlatPlanesAndPeaksOnADot) {
  for (float v : algo::ring_focus_measure(std::vector<float>(9 * 9, 0.7f), 9, 9, 1, 3))
    EXPECT_NEAR(v, 0.0f, 1e-6f);
  std::vector<float> dot(9 * 9, 0.0f);
  dot[4 * 9 + 4] = 1;
  const std::vector<float> m = algo::ring_focus_measure(dot, 9, 9, 1, 3);
  // The disc of radius 1 holds 5 pixels, so its mean is 1/5 when centred on the dot, which the
  // ring does not contain. The disc of radius 3 holds 29, leaving 24 for the ring. Three columns
  // to the right the dot lies in the ring alone, and the positive 1/24 shows that the difference
  // is taken without its sign.
  EXPECT_NEAR(m[4 * 9 + 4], 1.0f / 5, 1e-6f);
  EXPECT_NEAR(m[4 * 9 + 4 + 3], 1.0f / 24, 1e-6f); // on the ring
}

} // namespace
