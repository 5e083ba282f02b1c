#include "vp8_frame.hpp"
#include "vp8_macroblock.hpp"
#include "vp8_support.hpp"

#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>
#include <set>

namespace codecs {
namespace {

using namespace vp8_testing;
using testing_support::HasErrorText;

YuvFrame flat_yuv(std::uint32_t w, std::uint32_t h) {
  const std::size_t chroma = std::size_t{w - w / 2} * (h - h / 2);
  return YuvFrame{w, h, std::vector<std::uint8_t>(std::size_t{w} * h, 128),
                  std::vector<std::uint8_t>(chroma, 128), std::vector<std::uint8_t>(chroma, 128)};
}

YuvFrame one_pixel(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  const std::vector<std::uint8_t> px = {r, g, b};
  return yuv_frame_from_rgb(px, 1, 1, 3);
}

TEST(YuvConversion, ReferenceColours) {
  const YuvFrame white = one_pixel(255, 255, 255);
  ASSERT_EQ(white.u.size(), 1u);
  EXPECT_EQ(white.y[0], 235);
  EXPECT_EQ(white.u[0], 128);
  EXPECT_EQ(white.v[0], 128);
  const YuvFrame black = one_pixel(0, 0, 0);
  EXPECT_EQ(black.y[0], 16);
  EXPECT_EQ(black.u[0], 128);
  EXPECT_EQ(black.v[0], 128);
  const YuvFrame red = one_pixel(255, 0, 0);
  EXPECT_EQ(red.y[0], 82);
  EXPECT_EQ(red.u[0], 90);
  EXPECT_EQ(red.v[0], 240);
}

TEST(YuvConversion, ChromaComesFromAveragedRgbWithEdgeRepeat) {
  // 3 x 1: the second chroma sample repeats the last column; RGBA input ignores alpha.
  const std::vector<std::uint8_t> px = {255, 0, 0, 0, 0, 0, 255, 7, 0, 0, 255, 9};
  const YuvFrame f = yuv_frame_from_rgb(px, 3, 1, 4);
  ASSERT_EQ(f.u.size(), 2u);
  // First sample: average (128, 0, 128) of red and blue.
  EXPECT_EQ(f.u[0], ((112 * 128 - 38 * 128 + 128) >> 8) + 128);
  EXPECT_EQ(f.v[0], ((112 * 128 - 18 * 128 + 128) >> 8) + 128);
  EXPECT_EQ(f.u[1], one_pixel(0, 0, 255).u[0]);
}

TEST(Vp8Frame, RefusesBadSizesAndPlanes) {
  YuvFrame empty;
  EXPECT_THAT(encode_vp8_frame(empty, 80),
              HasErrorText("VP8 frames are 1 to 16383 pixels per side"));
  YuvFrame wide;
  wide.width = 16384;
  wide.height = 1;
  EXPECT_THAT(encode_vp8_frame(wide, 80),
              HasErrorText("VP8 frames are 1 to 16383 pixels per side"));
  YuvFrame short_chroma = one_pixel(1, 2, 3);
  short_chroma.v.clear();
  EXPECT_THAT(encode_vp8_frame(short_chroma, 80),
              HasErrorText("plane sizes do not match the dimensions"));
}

TEST(Vp8Frame, ReconstructionPlanesCoverWholeMacroblocks) {
  const YuvFrame f = yuv_frame_from_rgb(make_image(Pattern::Gradient, 17, 17).pixels, 17, 17, 3);
  const Vp8FrameContext ctx = make_frame_context(f, select_quantiser(80).factors);
  EXPECT_EQ(ctx.mbw, 2);
  EXPECT_EQ(ctx.mbh, 2);
  EXPECT_EQ(ctx.y.stride, 32);
  EXPECT_EQ(ctx.y.pixels.size(), 32u * 32u);
  EXPECT_EQ(ctx.u.stride, 16);
  EXPECT_EQ(ctx.v.pixels.size(), 16u * 16u);
}

// The frame header fields up to prob_skip_false, read back from the first partition.
struct Header {
  std::uint32_t filter_level = 0, qi = 0, skip_prob = 0, updates = 0;
  std::size_t first_size = 0, token_size = 0;
};

Header read_header(const std::vector<std::uint8_t> &frame) {
  Header h;
  const std::uint32_t tag = frame[0] | (frame[1] << 8) | (frame[2] << 16);
  EXPECT_EQ(tag & 0x1f, 0x10u); // key frame, version 0, shown
  h.first_size = tag >> 5;
  h.token_size = frame.size() - 10 - h.first_size;
  const std::vector<std::uint8_t> first(frame.begin() + 10,
                                        frame.begin() + 10 + static_cast<long>(h.first_size));
  BoolReader r(first);
  auto literal = [&](int bits) {
    std::uint32_t v = 0;
    for (int i = 0; i < bits; ++i)
      v = 2 * v + (r.read(128) ? 1 : 0);
    return v;
  };
  EXPECT_EQ(literal(4), 0u); // colour space, clamping, segmentation, filter type
  h.filter_level = literal(6);
  EXPECT_EQ(literal(3 + 1 + 2), 0u);
  h.qi = literal(7);
  EXPECT_EQ(literal(5), 0u);
  EXPECT_EQ(literal(1), 1u);
  for (std::size_t i = 0; i < 4; ++i)
    for (std::size_t j = 0; j < 8; ++j)
      for (std::size_t k = 0; k < 3; ++k)
        for (std::size_t l = 0; l < 11; ++l)
          if (r.read(vp8::coeff_update_probs[i][j][k][l])) {
            ++h.updates;
            literal(8);
          }
  EXPECT_EQ(literal(1), 1u);
  h.skip_prob = literal(8);
  return h;
}

TEST(Vp8Frame, FlatFrameSkipsEveryMacroblock) {
  const YuvFrame f = flat_yuv(48, 40);
  auto frame = encode_vp8_frame(f, 75);
  ASSERT_TRUE(frame.has_value());
  const Header h = read_header(*frame);
  EXPECT_EQ(h.skip_prob, 1u) << "skip probability";
  EXPECT_EQ(h.token_size, 4u) << "token partition";
  EXPECT_EQ(h.qi, 28u);
  EXPECT_EQ(h.filter_level, 18u);
  EXPECT_EQ(h.updates, 0u);
  EXPECT_EQ(frame->at(6) | (frame->at(7) << 8), 48);
  EXPECT_EQ(frame->at(8) | (frame->at(9) << 8), 40);
}

TEST(Vp8Frame, NoisyFrameCodesEveryMacroblockAndAdaptsProbabilities) {
  const YuvFrame f = yuv_frame_from_rgb(make_image(Pattern::Noise, 64, 64).pixels, 64, 64, 3);
  auto frame = encode_vp8_frame(f, 100);
  ASSERT_TRUE(frame.has_value());
  const Header h = read_header(*frame);
  EXPECT_EQ(h.skip_prob, 255u);
  EXPECT_EQ(h.qi, 0u);
  EXPECT_EQ(h.filter_level, 0u);
  EXPECT_GT(h.updates, 0u);
}

TEST(Vp8Frame, IdenticalInputGivesIdenticalBytes) {
  const YuvFrame f = yuv_frame_from_rgb(make_image(Pattern::Shapes, 50, 30).pixels, 50, 30, 3);
  EXPECT_EQ(encode_vp8_frame(f, 60), encode_vp8_frame(f, 60));
  EXPECT_EQ(encode_vp8_frame(f, 100), encode_vp8_frame(f, 250));
}

TEST(Vp8Frame, OversizedModePartitionFallsBackToWholeBlockModes) {
  const std::uint32_t w = 64, h = 64;
  const YuvFrame f = yuv_frame_from_rgb(make_image(Pattern::Noise, w, h).pixels, w, h, 3);
  auto full = encode_vp8_frame(f, 100);
  ASSERT_TRUE(full.has_value());
  const std::size_t natural = read_header(*full).first_size;
  auto reduced = encode_vp8_frame_within(f, 100, natural - 1);
  ASSERT_TRUE(reduced.has_value());
  EXPECT_LT(read_header(*reduced).first_size, natural);
  const DecodedYuv d = libwebp_yuv(wrap_frame(*reduced), w, h);
  ASSERT_EQ(d.y.size(), f.y.size());
  EXPECT_GT(psnr(f.y, d.y), 40.0);
  EXPECT_THAT(encode_vp8_frame_within(f, 100, 8),
              HasErrorText("the frame's modes do not fit one VP8 frame"));
}

TEST(Vp8Macroblock, TopLeftPredictionsUseTheFixedEdges) {
  ReconPlane plane{std::vector<std::uint8_t>(32 * 32, 0), 32};
  const std::array<std::uint8_t, 4> expected = {128, 127, 129, 129};
  for (int mode = 0; mode < 4; ++mode)
    for (const int size : {16, 8})
      EXPECT_EQ(predict_block(plane, 0, 0, size, mode),
                std::vector<std::uint8_t>(static_cast<std::size_t>(size * size), expected[mode]))
          << mode;
}

TEST(Vp8Macroblock, FlatMacroblocksKeepTheFirstOfEqualModesAndSkip) {
  const YuvFrame f = flat_yuv(32, 32);
  Vp8FrameContext ctx = make_frame_context(f, select_quantiser(100).factors);
  for (int my = 0; my < 2; ++my)
    for (int mx = 0; mx < 2; ++mx)
      encode_macroblock(ctx, mx, my);
  ASSERT_EQ(ctx.records.size(), 4u);
  for (const MacroblockRecord &r : ctx.records) {
    EXPECT_TRUE(r.has_y2);
    EXPECT_TRUE(r.skip);
    EXPECT_EQ(r.chroma_mode, kDcPred);
  }
  // Once above and left are reconstructed the four modes predict alike: DC_PRED stays.
  EXPECT_EQ(ctx.records[3].luma_mode, kDcPred);
}

TEST(Vp8Macroblock, NoisyContentChoosesSubblockModes) {
  const YuvFrame f = yuv_frame_from_rgb(make_image(Pattern::Noise, 32, 32).pixels, 32, 32, 3);
  Vp8FrameContext ctx = make_frame_context(f, select_quantiser(100).factors);
  encode_macroblock(ctx, 0, 0);
  ASSERT_EQ(ctx.records.size(), 1u);
  EXPECT_EQ(ctx.records[0].luma_mode, kBPred);
  EXPECT_FALSE(ctx.records[0].has_y2);
  EXPECT_FALSE(ctx.records[0].skip);
}

} // namespace
} // namespace codecs
