#include "codecs/encode_estimate.hpp"
#include "codecs/save.hpp"

#include "magick_support.hpp"
#include "vp8_bool_encoder.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace codecs {
namespace {

using namespace codecs::testing;
using Kind = WebpEncoding::Kind;

// The estimate of a whole file, through the RIFF header check its callers make.
WebpEncoding estimate_file(const std::vector<std::uint8_t> &file) {
  EXPECT_GE(file.size(), 12u);
  EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "RIFF");
  EXPECT_EQ(std::string(file.begin() + 8, file.begin() + 12), "WEBP");
  return estimate_webp_encoding(Bytes(file).subspan(12));
}

constexpr WebpEncoding lossy(std::uint8_t quality) { return {Kind::Lossy, quality}; }
constexpr WebpEncoding kLossless{Kind::Lossless, 0};
constexpr WebpEncoding kUnknown{Kind::LossyUnknownQuality, 0};
constexpr WebpEncoding kNoImage{Kind::NoImageChunk, 0};

FlatImage test_image(std::uint32_t w, std::uint32_t h, ChannelLayout layout) {
  const std::size_t channels = layout == ChannelLayout::Rgba ? 4 : 3;
  std::vector<std::uint8_t> px(std::size_t{w} * h * channels);
  for (std::size_t i = 0; i < px.size(); ++i)
    px[i] = static_cast<std::uint8_t>((i * 37) ^ (i / channels / w * 11));
  if (channels == 4)
    px[3] = 254; // one translucent pixel keeps the alpha plane
  return *new_flat_image(w, h, layout, {SampleType::U8, std::move(px)});
}

void chunk(std::vector<std::uint8_t> &out, const char *code, const std::vector<std::uint8_t> &data,
           std::uint32_t declared) {
  out.insert(out.end(), code, code + 4);
  for (int i = 0; i < 4; ++i)
    out.push_back(static_cast<std::uint8_t>(declared >> (8 * i)));
  out.insert(out.end(), data.begin(), data.end());
}
void chunk(std::vector<std::uint8_t> &out, const char *code,
           const std::vector<std::uint8_t> &data) {
  chunk(out, code, data, static_cast<std::uint32_t>(data.size()));
  if (data.size() % 2 != 0)
    out.push_back(0);
}

// The payload of a key frame's "VP8 " chunk: frame tag, start code, a 16 x 16 size, then the
// first partition's header bits written by `header`.
template <class F> std::vector<std::uint8_t> vp8_payload(F header) {
  BoolEncoder e;
  header(e);
  const auto partition = bool_encoder_flush(e);
  std::vector<std::uint8_t> p = {0x10, 0x02, 0x00, 0x9D, 0x01, 0x2A, 16, 0, 16, 0};
  p.insert(p.end(), partition.begin(), partition.end());
  p.insert(p.end(), 16, 0); // room for the bits that come after the quantiser index
  return p;
}

void put_signed(BoolEncoder &e, int value, int bits) {
  put_literal(e, 1, 1);
  put_literal(e, static_cast<std::uint32_t>(std::abs(value)), bits);
  put_literal(e, value < 0 ? 1 : 0, 1);
}

// Header fields after the segment block and before the base index, with loop-filter deltas
// (some present, some absent) so that a misread field would shift the index.
void put_tail(BoolEncoder &e, int base_index) {
  put_literal(e, 0, 1);  // filter type
  put_literal(e, 20, 6); // loop-filter level
  put_literal(e, 3, 3);  // sharpness
  put_literal(e, 1, 1);  // loop-filter adjustments
  put_literal(e, 1, 1);  // with a delta update
  for (int i = 0; i < 8; ++i) {
    if (i % 3 == 1)
      put_literal(e, 0, 1);
    else
      put_signed(e, i % 2 ? -i : i + 5, 6);
  }
  put_literal(e, 0, 2); // one partition
  put_literal(e, static_cast<std::uint32_t>(base_index), 7);
  put_literal(e, 0x55, 8); // the rest of the quantiser block
}

std::vector<std::uint8_t> plain_frame(int base_index) {
  return vp8_payload([&](BoolEncoder &e) {
    put_literal(e, 0, 2); // colour space, clamping
    put_literal(e, 0, 1); // no segmentation
    put_tail(e, base_index);
  });
}

// Segmentation with segment data (absolute or delta) and a map update with two of the three
// probabilities present.
std::vector<std::uint8_t> segmented_frame(bool absolute, std::array<int, 4> quant, int base) {
  return vp8_payload([&](BoolEncoder &e) {
    put_literal(e, 0, 2);
    put_literal(e, 1, 1); // segmentation
    put_literal(e, 1, 1); // map update
    put_literal(e, 1, 1); // segment data
    put_literal(e, absolute ? 1 : 0, 1);
    for (int q : quant)
      if (q == 0)
        put_literal(e, 0, 1);
      else
        put_signed(e, q, 7);
    for (int lf : {3, 0, -9, 63})
      if (lf == 0)
        put_literal(e, 0, 1);
      else
        put_signed(e, lf, 6);
    for (int prob : {200, -1, 17})
      if (prob < 0) {
        put_literal(e, 0, 1);
      } else {
        put_literal(e, 1, 1);
        put_literal(e, static_cast<std::uint32_t>(prob), 8);
      }
    put_tail(e, base);
  });
}

WebpEncoding estimate_chunk(const char *code, const std::vector<std::uint8_t> &payload) {
  std::vector<std::uint8_t> body;
  chunk(body, code, payload);
  return estimate_webp_encoding(body);
}

TEST(WebpEstimate, OurLossyWriterEstimatesWithinOneOfItsQuality) {
  const FlatImage image = test_image(24, 20, ChannelLayout::Rgb);
  SaveOptions o;
  o.webp_lossless = false;
  int exact = 0;
  for (int q = 0; q <= 100; ++q) {
    o.webp_quality = static_cast<std::uint8_t>(q);
    const auto file = save_image(image, ImageFormat::WebP, o);
    ASSERT_TRUE(file.has_value());
    const WebpEncoding e = estimate_file(*file);
    ASSERT_EQ(e.kind, Kind::Lossy) << q;
    EXPECT_LE(std::abs(int{e.quality} - q), 1) << q;
    exact += e.quality == q;
  }
  EXPECT_GE(exact, 90); // only near 100, where the curve is flatter than 1 per step, do
                        // two qualities share one quantiser
  o.webp_quality = 0;
  EXPECT_EQ(estimate_file(*save_image(image, ImageFormat::WebP, o)), lossy(0));
  o.webp_quality = 100;
  EXPECT_EQ(estimate_file(*save_image(image, ImageFormat::WebP, o)), lossy(100));
}

TEST(WebpEstimate, LosslessAndExtendedLayoutsOfOurWriter) {
  SaveOptions o;
  const FlatImage rgb = test_image(9, 7, ChannelLayout::Rgb);
  EXPECT_EQ(estimate_file(*save_image(rgb, ImageFormat::WebP, o)), kLossless);
  FlatImage with_icc = rgb;
  with_icc.icc = ByteBlock(131, 7); // an odd-sized ICCP chunk ahead of VP8L
  const auto extended = *save_image(with_icc, ImageFormat::WebP, o);
  ASSERT_EQ(std::string(extended.begin() + 12, extended.begin() + 16), "VP8X");
  EXPECT_EQ(estimate_file(extended), kLossless);
  // Lossy with alpha: VP8X and ALPH precede the VP8 chunk.
  o.webp_lossless = false;
  o.webp_quality = 75;
  const auto alpha = *save_image(test_image(9, 7, ChannelLayout::Rgba), ImageFormat::WebP, o);
  ASSERT_EQ(std::string(alpha.begin() + 30, alpha.begin() + 34), "ALPH");
  EXPECT_EQ(estimate_file(alpha), lossy(75));
}

// cwebp picks its quantisers on its own curve and per segment, so its quality is only
// approximated: close from 75 up and at the ends, too high below (its curve falls faster at
// low settings: 10 estimates about 40, 50 about 67). The figures printed show how close.
TEST(WebpEstimate, FilesOfCwebp) {
  if (!have_magick() || !run("cwebp -version"))
    GTEST_SKIP() << "cwebp or ImageMagick is not installed";
  TempDir dir;
  const std::string png = dir.file("in.png");
  ASSERT_TRUE(run("convert -seed 3 -size 96x64 plasma:fractal '" + png + "'"));
  const std::string out = dir.file("out.webp");
  ASSERT_TRUE(run("cwebp -quiet -lossless '" + png + "' -o '" + out + "'"));
  EXPECT_EQ(estimate_file(read_bytes(out)), kLossless);
  int previous = -1;
  for (int q : {0, 10, 25, 50, 75, 90, 100}) {
    ASSERT_TRUE(run("cwebp -quiet -q " + std::to_string(q) + " '" + png + "' -o '" + out + "'"));
    const WebpEncoding e = estimate_file(read_bytes(out));
    ASSERT_EQ(e.kind, Kind::Lossy) << q;
    std::printf("cwebp -q %3d: estimated %3d\n", q, e.quality);
    if (q >= 75 || q == 0)
      EXPECT_LE(std::abs(int{e.quality} - q), 3) << q;
    else
      EXPECT_GE(int{e.quality}, q) << q;
    EXPECT_GE(int{e.quality}, previous) << q; // a higher setting never estimates lower
    previous = e.quality;
  }
  // With alpha cwebp writes VP8X and ALPH first.
  const std::string rgba = dir.file("alpha.png");
  ASSERT_TRUE(
      run("convert -size 32x32 gradient: -alpha set -channel A -evaluate set 50% '" + rgba + "'"));
  ASSERT_TRUE(run("cwebp -quiet -q 80 '" + rgba + "' -o '" + out + "'"));
  const auto alpha_file = read_bytes(out);
  ASSERT_EQ(std::string(alpha_file.begin() + 12, alpha_file.begin() + 16), "VP8X");
  EXPECT_EQ(estimate_file(alpha_file).kind, Kind::Lossy);
}

TEST(WebpEstimate, AnimationsAreJudgedByTheirFirstImageFrame) {
  const auto frame = plain_frame(43);
  std::vector<std::uint8_t> header16(16, 0);
  // Frame 1 holds only an unknown sub-chunk, frame 2 a VP8 image, frame 3 a VP8L one.
  std::vector<std::uint8_t> anmf1 = header16, anmf2 = header16, anmf3 = header16;
  chunk(anmf1, "ABCD", {1, 2, 3});
  chunk(anmf2, "VP8 ", frame);
  chunk(anmf3, "VP8L", {0x2F, 0, 0, 0, 0});
  std::vector<std::uint8_t> body;
  chunk(body, "VP8X", std::vector<std::uint8_t>(10, 0));
  chunk(body, "ANIM", std::vector<std::uint8_t>(6, 0));
  chunk(body, "ANMF", anmf1);
  chunk(body, "ANMF", anmf2);
  chunk(body, "ANMF", anmf3);
  EXPECT_EQ(estimate_webp_encoding(body), estimate_chunk("VP8 ", frame));
  EXPECT_EQ(estimate_webp_encoding(body).quality, 63);

  // Inside a frame an ANMF is just another chunk.
  std::vector<std::uint8_t> outer = header16;
  chunk(outer, "ANMF", anmf2);
  std::vector<std::uint8_t> nested;
  chunk(nested, "ANMF", outer);
  EXPECT_EQ(estimate_webp_encoding(nested), kNoImage);
  EXPECT_EQ(estimate_webp_encoding(Bytes(outer).subspan(16), true), kNoImage);
  // A frame too short for its own header is skipped, pad byte included.
  std::vector<std::uint8_t> tiny;
  chunk(tiny, "ANMF", std::vector<std::uint8_t>(15, 0));
  chunk(tiny, "VP8L", {});
  EXPECT_EQ(estimate_webp_encoding(tiny), kLossless);
}

TEST(WebpEstimate, AnimationFromImg2webp) {
  if (!have_magick() || !run("img2webp -version"))
    GTEST_SKIP() << "img2webp or ImageMagick is not installed";
  TempDir dir;
  const std::string a = dir.file("a.png"), b = dir.file("b.png"), out = dir.file("anim.webp");
  ASSERT_TRUE(run("convert -size 32x32 plasma:fractal '" + a + "'"));
  ASSERT_TRUE(run("convert -size 32x32 gradient: '" + b + "'"));
  ASSERT_TRUE(run("img2webp -lossless '" + a + "' -lossy -q 60 '" + b + "' -o '" + out + "'"));
  EXPECT_EQ(estimate_file(read_bytes(out)), kLossless);
  ASSERT_TRUE(run("img2webp -lossy -q 60 '" + a + "' '" + b + "' -o '" + out + "'"));
  EXPECT_EQ(estimate_file(read_bytes(out)).kind, Kind::Lossy);
}

TEST(WebpEstimate, FrameHeaderFields) {
  // Index 127 is quality 0; index 0 is 100 alone (99 gives 1).
  EXPECT_EQ(estimate_chunk("VP8 ", plain_frame(127)), lossy(0));
  EXPECT_EQ(estimate_chunk("VP8 ", plain_frame(0)), lossy(100));
  EXPECT_EQ(estimate_chunk("VP8 ", plain_frame(1)), lossy(99));
  // 43 is reached by quality 63 alone; 42 by none, and its neighbours 43 and 41 (quality 64)
  // tie, so the upper of the two wins.
  EXPECT_EQ(estimate_chunk("VP8 ", plain_frame(43)), lossy(63));
  EXPECT_EQ(estimate_chunk("VP8 ", plain_frame(42)), lossy(64));
  // Segment values: absolute mode takes their mean, delta mode adds it to the base index;
  // the mean truncates toward zero (-7 / 4 is -1).
  EXPECT_EQ(estimate_chunk("VP8 ", segmented_frame(true, {40, 44, 45, 43}, 9)), lossy(63));
  EXPECT_EQ(estimate_chunk("VP8 ", segmented_frame(false, {4, -2, 10, 0}, 40)), lossy(63));
  EXPECT_EQ(estimate_chunk("VP8 ", segmented_frame(false, {-3, -4, 0, 0}, 44)), lossy(63));
  // The effective index is clamped.
  EXPECT_EQ(estimate_chunk("VP8 ", segmented_frame(false, {100, 100, 100, 100}, 127)), lossy(0));
  EXPECT_EQ(estimate_chunk("VP8 ", segmented_frame(true, {-8, -8, 0, 0}, 50)), lossy(100));
}

TEST(WebpEstimate, TruncatedAndOddChunkLayouts) {
  EXPECT_EQ(estimate_webp_encoding({}), kNoImage);
  EXPECT_EQ(estimate_webp_encoding(std::vector<std::uint8_t>{'V', 'P', '8', 'L', 0, 0, 0}),
            kNoImage);
  // An odd-sized chunk's pad byte is skipped before the next header.
  std::vector<std::uint8_t> padded;
  chunk(padded, "XMP ", {1, 2, 3});
  chunk(padded, "VP8L", {});
  EXPECT_EQ(estimate_webp_encoding(padded), kLossless);
  // A chunk declaring more than is left covers the rest of the data.
  std::vector<std::uint8_t> overlong;
  chunk(overlong, "ICCP", {0, 0, 0, 0, 'V', 'P', '8', 'L', 0, 0, 0, 0}, 0xFFFFFFFF);
  EXPECT_EQ(estimate_webp_encoding(overlong), kNoImage);
  // An odd size at the very end of the data: no pad byte to skip.
  std::vector<std::uint8_t> odd_end;
  chunk(odd_end, "EXIF", {1}, 1);
  EXPECT_EQ(estimate_webp_encoding(odd_end), kNoImage);

  const auto frame = plain_frame(43);
  std::vector<std::uint8_t> whole;
  chunk(whole, "VP8 ", frame);
  for (std::size_t cut : {8u, 10u, 11u, 13u, 17u}) {
    const Bytes shorter = Bytes(whole).first(cut);
    EXPECT_EQ(estimate_webp_encoding(shorter), kUnknown) << cut;
  }
  // From 18 bytes on the header is read, missing bits as zeros.
  EXPECT_EQ(estimate_webp_encoding(Bytes(whole).first(18)), lossy(100));
  auto inter = frame;
  inter[0] |= 1;
  EXPECT_EQ(estimate_chunk("VP8 ", inter), kUnknown);
  auto no_start = frame;
  no_start[4] = 0x02;
  EXPECT_EQ(estimate_chunk("VP8 ", no_start), kUnknown);
}

} // namespace
} // namespace codecs
