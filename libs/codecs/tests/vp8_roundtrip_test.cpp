// Our frames must decode with libwebp; at quality 100 (no loop filter) the decoder's planes must
// equal the encoder's own reconstruction exactly.

#include "vp8_macroblock.hpp"
#include "vp8_support.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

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

TEST(Vp8Reconstruction, MatchesLibwebpBitExactlyWithoutLoopFilter) {
  for (const Pattern p : {Pattern::Noise, Pattern::Shapes, Pattern::Gradient}) {
    const std::uint32_t w = 45, h = 37;
    const Rgb img = make_image(p, w, h);
    const YuvFrame yuv = yuv_frame_from_rgb(img.pixels, w, h, 3);
    Vp8FrameContext ctx = make_frame_context(yuv, select_quantiser(100).factors);
    for (int my = 0; my < ctx.mbh; ++my)
      for (int mx = 0; mx < ctx.mbw; ++mx)
        encode_macroblock(ctx, mx, my);
    auto frame = encode_vp8_frame(yuv, 100);
    ASSERT_TRUE(frame.has_value());
    const DecodedYuv d = libwebp_yuv(wrap_frame(*frame), w, h);
    ASSERT_FALSE(d.y.empty());
    EXPECT_EQ(d.y, crop(ctx.y, w, h)) << static_cast<int>(p);
    EXPECT_EQ(d.u, crop(ctx.u, w - w / 2, h - h / 2)) << static_cast<int>(p);
    EXPECT_EQ(d.v, crop(ctx.v, w - w / 2, h - h / 2)) << static_cast<int>(p);
  }
}

} // namespace
} // namespace codecs
