/*
 * Pins how far each filter reads beyond the pixels it writes, and what follows from that distance.
 * The margin, either a pixel count or the whole area, determines the tile size and the source rect
 * that a target needs. The expected numbers are fixed results, so a changed rule shows up as a
 * changed row. Many rows exist for odd parameters: NaN, infinite, negative and huge values must
 * still yield a usable margin.
 */
#include "algo/filter_halo.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

namespace {

using algo::FilterKind;
using algo::FilterMargin;
namespace k = algo::kinds;

struct HaloCase {
  const char *what;
  FilterKind kind;
  FilterMargin margin;
};

TEST(FilterHalo, RulesByKind) {
  const float nan = std::nanf("");
  // The Gaussian rows fit ceil(3 * radius) + 1: 10 gives 31 and 100 gives 301, NaN counts as
  // radius 0 and gives 1, and a huge radius stops at INT32_MAX. The motion and path rows fit half
  // the length's magnitude, rounded up, plus 2: -41 gives 21 + 2 = 23 and -20 gives 10 + 2 = 12.
  // An unsharp radius out of range gets 0, in contrast to a negative box radius, which gets 1.
  const HaloCase cases[] = {
      {"gaussian 10", k::GaussianBlur{10}, FilterMargin::of(31)},
      {"gaussian 100", k::GaussianBlur{100}, FilterMargin::of(301)},
      {"gaussian NaN", k::GaussianBlur{nan}, FilterMargin::of(1)},
      {"gaussian huge", k::GaussianBlur{1e30f}, FilterMargin::of(INT32_MAX)},
      {"box -3", k::BoxBlur{-3}, FilterMargin::of(1)},
      {"motion -41", k::MotionBlur{0, -41}, FilterMargin::of(23)},
      {"unsharp ok", k::UnsharpMask{1, 2, 0}, FilterMargin::of(7)},
      {"unsharp -1", k::UnsharpMask{1, -1, 0}, FilterMargin::of(0)},
      {"unsharp 20000", k::UnsharpMask{1, 20000, 0}, FilterMargin::of(0)},
      {"wind", k::Wind{0, true, 9}, FilterMargin::of(17)},
      {"blast", k::Wind{1, false, 0}, FilterMargin::of(41)},
      {"stagger", k::Wind{2, false, 0}, FilterMargin::of(13)},
      {"relight off", k::Relight{0, 0, 0, 0, 0, 50}, FilterMargin::of(0)},
      {"relight on", k::Relight{0, 0, 1, 0, 0, 50}, FilterMargin::of(321)},
      {"reduce noise", k::ReduceNoise{}, FilterMargin::of(35)},
      {"emboss", k::Emboss{0, -3.5f, 1}, FilterMargin::of(6)},
      {"mosaic small", k::Mosaic{0.2f}, FilterMargin::of(2)},
      {"shape inf", k::ShapeBlur{INFINITY, 0}, FilterMargin::of(1)},
      {"shape big", k::ShapeBlur{5000, 0}, FilterMargin::of(1001)},
      {"iris none", k::IrisBlur{}, FilterMargin::of(3)},
      {"field", k::FieldBlur{{{0, 0, 10}, {0, 0, nan}}}, FilterMargin::of(21)},
      {"path none", k::PathBlur{}, FilterMargin::of(2)},
      {"path", k::PathBlur{{{{}, -20, 0}}}, FilterMargin::of(12)},
      {"gallery empty", k::FilterGallery{}, FilterMargin::of(0)},
      {"add noise", k::AddNoise{}, FilterMargin::of(0)},
      {"twirl", k::Twirl{}, FilterMargin::whole_area()},
      {"spin", k::SpinBlur{}, FilterMargin::whole_area()},
  };
  for (const HaloCase &c : cases)
    EXPECT_EQ(algo::filter_margin(c.kind), c.margin) << c.what;
}

// Without bounds, or with empty ones, an active relight takes the full 321; for 200 x 100 it
// shrinks to 17. A NaN intensity counts as active, whereas default settings need no margin at all.
TEST(FilterHalo, RelightSizesItsHaloByTheBounds) {
  const FilterKind on = k::Relight{0, 0, 1, 0, 0, 50};
  EXPECT_EQ(algo::filter_margin_in_bounds(on, {0, 0, 4000, 3000}), FilterMargin::of(321));
  EXPECT_EQ(algo::filter_margin_in_bounds(on, {0, 0, 200, 100}), FilterMargin::of(17));
  EXPECT_EQ(algo::filter_margin_in_bounds(on, {}), FilterMargin::of(321));
  const FilterKind nan_intensity = k::Relight{0, 0, std::nanf(""), 0, 0, 50};
  EXPECT_EQ(algo::filter_margin_in_bounds(nan_intensity, {0, 0, 200, 100}), FilterMargin::of(17));
  EXPECT_EQ(algo::filter_margin_in_bounds(k::Relight{}, {0, 0, 200, 100}), FilterMargin::of(0));
}

// The sizes fit twice the margin rounded up to a multiple of 64 and held between 256 and 2048: 150
// gives 300, then 320; 301 gives 602, then 640; 1201 would give 2432 and stops at 2048. Doubling
// INT32_MAX wraps to a negative number and so ends at the minimum.
TEST(FilterHalo, TileSizes) {
  EXPECT_EQ(algo::filter_tile_size(FilterMargin::of(31)), 256);
  EXPECT_EQ(algo::filter_tile_size(FilterMargin::of(128)), 256);
  EXPECT_EQ(algo::filter_tile_size(FilterMargin::of(150)), 320);
  EXPECT_EQ(algo::filter_tile_size(FilterMargin::of(301)), 640);
  EXPECT_EQ(algo::filter_tile_size(FilterMargin::of(1201)), 2048);
  EXPECT_EQ(algo::filter_tile_size(FilterMargin::of(INT32_MAX)), 256); // wraps, as the rule says
  EXPECT_EQ(algo::filter_tile_size(FilterMargin::whole_area()), 256);
}

TEST(FilterHalo, SourceRects) {
  const geom::IntRect bounds{0, 0, 500, 400};
  // Twirl and Fibers need all of bounds however small the target is.
  EXPECT_EQ(algo::filter_source_rect(k::Twirl{}, {10, 10, 12, 12}, bounds, std::nullopt), bounds);
  EXPECT_EQ(algo::filter_source_rect(k::Fibers{}, {10, 10, 12, 12}, bounds, std::nullopt), bounds);
  // An empty target needs no source, so the margin must not grow it into a real rect.
  EXPECT_EQ(algo::filter_source_rect(k::GaussianBlur{3}, {10, 10, 10, 12}, bounds, std::nullopt),
            (geom::IntRect{}));
  // Radius 3 has margin 10, so each side moves out by 10. With a clip, the grown rect is
  // intersected with it, and a clip that does not meet it leaves the empty rect.
  EXPECT_EQ(algo::filter_source_rect(k::GaussianBlur{3}, {10, 10, 20, 12}, bounds, std::nullopt),
            (geom::IntRect{0, 0, 30, 22}));
  EXPECT_EQ(algo::filter_source_rect(k::GaussianBlur{3}, {10, 10, 20, 12}, bounds,
                                     geom::IntRect{5, 0, 25, 15}),
            (geom::IntRect{5, 0, 25, 15}));
  EXPECT_EQ(algo::filter_source_rect(k::GaussianBlur{3}, {10, 10, 20, 12}, bounds,
                                     geom::IntRect{100, 100, 120, 120}),
            (geom::IntRect{}));
  // Each edge saturates at the int32 limits instead of wrapping, as -5 - INT32_MAX would. The
  // result is also larger than bounds: for filters with a pixel margin only the clip cuts the
  // rect.
  EXPECT_EQ(algo::filter_source_rect(k::GaussianBlur{1e30f}, {-5, -5, 5, 5}, bounds, std::nullopt),
            (geom::IntRect{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}));
}

TEST(FilterHalo, Names) {
  EXPECT_EQ(algo::filter_kind_name(k::DustAndScratches{}), "Dust & Scratches");
  EXPECT_EQ(algo::filter_kind_name(k::TiltShift{}), "Tilt-Shift");
  EXPECT_EQ(algo::filter_kind_name(k::FilterGallery{}), "Filter Gallery");
  EXPECT_EQ(algo::filter_serialized_name(k::ZigZag{}), "zigZag");
  EXPECT_EQ(algo::filter_serialized_name(k::HsbHsl{}), "hsbHsl");
  EXPECT_EQ(algo::filter_kind_number(k::NtscColors{}), 58);
}

} // namespace
