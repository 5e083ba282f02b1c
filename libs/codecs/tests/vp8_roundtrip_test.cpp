// Our frames must decode with libwebp, and the decoder's planes before its loop filter must equal
// the encoder's own reconstruction exactly.

#include "vp8_macroblock.hpp"
#include "vp8_support.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <set>
#include <string>

namespace codecs {
namespace {

using namespace vp8_testing;

struct RoundTripCase {
  Pattern pattern;
  std::uint32_t width, height;
  int quality;
  double min_psnr;
};

void PrintTo(const RoundTripCase &c, std::ostream *os) {
  *os << fmt::format("pattern {} {}x{} q{}", static_cast<int>(c.pattern), c.width, c.height,
                     c.quality);
}

class Vp8RoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(Vp8RoundTrip, DecodesWithLibwebp) {
  const auto &c = GetParam();
  const Rgb img = make_image(c.pattern, c.width, c.height);
  const YuvFrame yuv = yuv_frame_from_rgb(img.pixels, c.width, c.height, 3);
  auto frame = encode_vp8_frame(yuv, c.quality);
  ASSERT_TRUE(frame.has_value()) << frame.error().message;
  const auto file = wrap_frame(*frame);
  ASSERT_TRUE(libwebp_rgb(file, c.width, c.height).has_value());
  const DecodedYuv d = libwebp_yuv(file, c.width, c.height);
  ASSERT_EQ(d.y.size(), yuv.y.size());
  EXPECT_GE(psnr(yuv.y, d.y), c.min_psnr);
  EXPECT_GE(psnr(yuv.u, d.u), c.min_psnr);
}

INSTANTIATE_TEST_SUITE_P(Images, Vp8RoundTrip,
                         ::testing::Values(RoundTripCase{Pattern::Gradient, 64, 48, 80, 35},
                                           RoundTripCase{Pattern::Gradient, 1, 1, 75, 30},
                                           RoundTripCase{Pattern::Shapes, 17, 33, 90, 30},
                                           RoundTripCase{Pattern::Shapes, 96, 80, 50, 24},
                                           RoundTripCase{Pattern::Noise, 40, 24, 100, 30},
                                           RoundTripCase{Pattern::Noise, 33, 17, 0, 5},
                                           RoundTripCase{Pattern::Flat, 48, 32, 75, 40},
                                           RoundTripCase{Pattern::Photo, 70, 50, 80, 35}));

std::vector<std::uint8_t> crop(const ReconPlane &p, std::uint32_t w, std::uint32_t h) {
  std::vector<std::uint8_t> out;
  for (std::uint32_t r = 0; r < h; ++r)
    for (std::uint32_t c = 0; c < w; ++c)
      out.push_back(p.at(static_cast<int>(c), static_cast<int>(r)));
  return out;
}

struct Reconstructed {
  Vp8FrameContext ctx;
  std::vector<std::uint8_t> frame;
};

Reconstructed encode_keeping_reconstruction(const YuvFrame &yuv, int quality) {
  Reconstructed r{make_frame_context(yuv, select_quantiser(quality).factors), {}};
  for (int my = 0; my < r.ctx.mbh; ++my)
    for (int mx = 0; mx < r.ctx.mbw; ++mx)
      encode_macroblock(r.ctx, mx, my);
  r.frame = encode_vp8_frame(yuv, quality).value();
  return r;
}

const std::array<Pattern, 4> kTextured = {Pattern::Noise, Pattern::Shapes, Pattern::Gradient,
                                          Pattern::Photo};
const std::array<int, 3> kQualities = {100, 75, 20};

TEST(Vp8Reconstruction, MatchesLibwebpBitExactly) {
  struct Size {
    std::uint32_t w, h;
  };
  for (const Size size : {Size{45, 37}, Size{1, 1}, Size{17, 33}, Size{16, 16}, Size{70, 9}})
    for (const Pattern p : kTextured)
      for (const int quality : kQualities) {
        const std::uint32_t w = size.w, h = size.h;
        const std::string what =
            fmt::format("pattern {} {}x{} q{}", static_cast<int>(p), w, h, quality);
        const YuvFrame yuv = yuv_frame_from_rgb(make_image(p, w, h).pixels, w, h, 3);
        const Reconstructed r = encode_keeping_reconstruction(yuv, quality);
        const DecodedYuv d = libwebp_yuv(wrap_frame(r.frame), w, h, false);
        ASSERT_FALSE(d.y.empty()) << what;
        EXPECT_EQ(d.y, crop(r.ctx.y, w, h)) << what;
        EXPECT_EQ(d.u, crop(r.ctx.u, w - w / 2, h - h / 2)) << what;
        EXPECT_EQ(d.v, crop(r.ctx.v, w - w / 2, h - h / 2)) << what;
      }
}

// The bit-exact check above is only as strong as the modes it exercises.
TEST(Vp8Reconstruction, FixturesExerciseEveryMode) {
  std::set<int> luma, chroma, sub;
  for (const Pattern p : kTextured)
    for (const int quality : kQualities) {
      const YuvFrame yuv = yuv_frame_from_rgb(make_image(p, 45, 37).pixels, 45, 37, 3);
      const Reconstructed r = encode_keeping_reconstruction(yuv, quality);
      for (const auto &rec : r.ctx.records) {
        luma.insert(rec.luma_mode);
        chroma.insert(rec.chroma_mode);
        if (rec.luma_mode == kBPred)
          sub.insert(rec.sub_modes.begin(), rec.sub_modes.end());
      }
    }
  EXPECT_EQ(luma.size(), 5u);
  EXPECT_EQ(chroma.size(), 4u);
  EXPECT_EQ(sub.size(), 10u);
}

} // namespace
} // namespace codecs
