#include "codecs/decode_limits.hpp"

#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>

namespace codecs {
namespace {

using testing_support::HasErrorText;

TEST(DecodeLimitsFor, BytesPerPixelFromLayoutAndSample) {
  const DecodeLimits defaults;
  EXPECT_THAT(check_decode_limits_for(defaults, 0, 10, ChannelLayout::Rgba, SampleType::F32),
              HasErrorText("invalid image: zero-sized image 0x10"));
  EXPECT_THAT(check_decode_limits_for(defaults, 262145, 1, ChannelLayout::Gray, SampleType::U8),
              HasErrorText("limit exceeded: dimensions 262145x1 exceed max 262144x262144"));
  EXPECT_EQ(check_decode_limits_for(defaults, 32768, 32768, ChannelLayout::Gray, SampleType::U8),
            1ull << 30);
  EXPECT_THAT(check_decode_limits_for(defaults, 32769, 32768, ChannelLayout::Gray, SampleType::U8),
              HasErrorText("limit exceeded: 1073774592 pixels exceed max 1073741824"));
  EXPECT_THAT(check_decode_limits_for(defaults, 30000, 30000, ChannelLayout::Rgba, SampleType::F32),
              HasErrorText("limit exceeded: 14400000000 bytes exceed max_alloc 8589934592"));
  EXPECT_EQ(check_decode_limits_for(defaults, 3, 2, ChannelLayout::CmykA, SampleType::U16), 60u);
}

} // namespace
} // namespace codecs
