/*
 * Checks the conversion between float samples and stored bytes: rounding and clamping of single
 * values first, then whole pixels through encode_samples, read back with sample_to_f32 or compared
 * byte by byte. The last test covers buffers too short for the pixel or sample asked for.
 */
#include "pixel/sample_encoding.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <vector>

namespace {

using color::ColorMode;
using color::PixelFormat;
using color::SampleFormat;

constexpr float kNanValue = std::numeric_limits<float>::quiet_NaN();

struct EncodeCase {
  float value;
  std::uint32_t u8;
  std::uint32_t u16;
};

// GoogleTest finds this by argument-dependent lookup and shows the input value when a case fails.
void PrintTo(const EncodeCase &c, std::ostream *os) { *os << "v=" << c.value; }

class EncodeUnorm : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(EncodeUnorm, ClampsAndRoundsHalfUp) {
  const EncodeCase c = GetParam();
  EXPECT_EQ(color::encode_u8(c.value), c.u8);
  EXPECT_EQ(color::encode_u16(c.value), c.u16);
}

// 0.5 falls on a tie in both widths: 127.5 becomes 128 and 32767.5 becomes 32768. 0.498 gives
// about 126.99 and 32636.4, so one rounds up and the other down. NaN encodes as 0, and the
// infinities clamp like other out-of-range values.
INSTANTIATE_TEST_SUITE_P(
    Values, EncodeUnorm,
    ::testing::Values(EncodeCase{-0.2f, 0, 0}, EncodeCase{1.7f, 255, 65535},
                      EncodeCase{0.5f, 128, 32768}, EncodeCase{0.498f, 127, 32636},
                      EncodeCase{1.0f, 255, 65535}, EncodeCase{0.0f, 0, 0},
                      EncodeCase{kNanValue, 0, 0},
                      EncodeCase{std::numeric_limits<float>::infinity(), 255, 65535},
                      EncodeCase{-std::numeric_limits<float>::infinity(), 0, 0}));

TEST(SampleEncoding, EveryIntegerCodeRoundTrips) {
  // The counter is wider than the code, since an 8-bit one would wrap at 255 and never end the
  // loop.
  for (std::uint32_t c = 0; c <= 255; ++c)
    ASSERT_EQ(color::encode_u8(color::decode_u8(static_cast<std::uint8_t>(c))), c);
  for (std::uint32_t c = 0; c <= 65535; ++c)
    ASSERT_EQ(color::encode_u16(color::decode_u16(static_cast<std::uint16_t>(c))), c);
  EXPECT_EQ(color::decode_u8(255), 1.0f);
  EXPECT_EQ(color::decode_u8(0), 0.0f);
  EXPECT_EQ(color::decode_u16(65535), 1.0f);
}

TEST(SampleEncoding, FloatSamplesPassUnchangedIncludingNan) {
  const PixelFormat f{ColorMode::Rgb, SampleFormat::F32, false};
  std::array<std::uint8_t, 12> out{};
  // Two values lie outside 0 to 1 to show that F32 skips the clamping of the integer formats.
  const std::array<float, 3> v{1.7f, -0.2f, kNanValue};
  color::encode_samples(f, v, out);
  EXPECT_EQ(color::sample_to_f32(out, SampleFormat::F32, 0), 1.7f);
  EXPECT_EQ(color::sample_to_f32(out, SampleFormat::F32, 1), -0.2f);
  EXPECT_TRUE(std::isnan(color::sample_to_f32(out, SampleFormat::F32, 2)));
  // Little-endian bytes of 1.7f = 0x3FD9999A.
  EXPECT_EQ(out[0], 0x9A);
  EXPECT_EQ(out[3], 0x3F);
}

TEST(SampleEncoding, RgbaU16IsEightBytesLowByteFirst) {
  const PixelFormat f{ColorMode::Rgb, SampleFormat::U16, true};
  ASSERT_EQ(f.bytes_per_pixel(), 8u);
  std::array<std::uint8_t, 8> out{};
  const std::array<float, 4> v{0.5f, 1.0f, 0.0f, 1.0f};
  color::encode_samples(f, v, out);
  // 0.5 becomes 32768, or 0x8000, stored as 00 80.
  EXPECT_EQ(out, (std::array<std::uint8_t, 8>{0x00, 0x80, 0xff, 0xff, 0x00, 0x00, 0xff, 0xff}));
}

TEST(SampleEncoding, EncodesOnlyTheSamplesGivenOrThePixelHolds) {
  const PixelFormat f{ColorMode::Grayscale, SampleFormat::U8, true};
  // The pixel holds two samples, grey and alpha, so the third byte must keep its 7.
  std::vector<std::uint8_t> out{7, 7, 7};
  const std::array<float, 4> longer{1.0f, 0.0f, 0.5f, 0.5f};
  color::encode_samples(f, longer, out);
  EXPECT_EQ(out, (std::vector<std::uint8_t>{255, 0, 7}));
  // Only byte 0 changes; the 0 in byte 1 remains from the previous call.
  const std::array<float, 1> shorter{0.5f};
  color::encode_samples(f, shorter, out);
  EXPECT_EQ(out, (std::vector<std::uint8_t>{128, 0, 7}));
}

TEST(SampleEncoding, LabMidGreyStoredAsIccV4Codes) {
  const std::array<float, 3> lab{color::lab_l_to_unit(50.0f), color::lab_ab_to_unit(0.0f),
                                 color::lab_ab_to_unit(0.0f)};
  std::array<std::uint8_t, 3> u8{};
  color::encode_samples({ColorMode::Lab, SampleFormat::U8, false}, lab, u8);
  EXPECT_EQ(u8, (std::array<std::uint8_t, 3>{128, 128, 128}));
  std::array<std::uint8_t, 6> u16{};
  color::encode_samples({ColorMode::Lab, SampleFormat::U16, false}, lab, u16);
  // L 50 is half the range, so 32767.5 rounds to 32768. Neutral a and b sit at 128/255, which is
  // 128 * 257 = 32896 in 16 bits, so the codes differ here though all three are 128 in 8 bits.
  for (std::size_t i = 0; i < 3; ++i)
    EXPECT_EQ(color::sample_to_f32(u16, SampleFormat::U16, i) * 65535.0f,
              i == 0 ? 32768.0f : 32896.0f);
}

// GoogleTest runs suites whose names end in DeathTest before the others.
TEST(SampleEncodingDeathTest, ShortBuffersStopTheProgram) {
  const PixelFormat f{ColorMode::Rgb, SampleFormat::U16, false};
  // One byte short of the six that three 16-bit samples need; sample 2 would take bytes 4 and 5.
  std::array<std::uint8_t, 5> out{};
  const std::array<float, 3> v{0, 0, 0};
  EXPECT_DEATH(color::encode_samples(f, v, out), "output buffer shorter");
  EXPECT_DEATH((void)color::sample_to_f32(out, SampleFormat::U16, 2), "beyond the buffer");
}

} // namespace
