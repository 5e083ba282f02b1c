#include "psd/psd_resource_views.hpp"

#include "support/expected_matchers.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using psd::Bytes;
using testing_support::HasErrorText;
using testing_support::HasValue;

psd::ImageResource resource_of(std::uint16_t id, Bytes data) {
  return {psd::fourcc("8BIM"), id, {}, std::move(data)};
}

TEST(PsdResourceViews, KnownResourcesDecode) {
  auto angle = psd::decode_image_resource(resource_of(1037, {0xFF, 0xFF, 0xFF, 0xE2}));
  ASSERT_THAT(angle, HasValue());
  EXPECT_EQ(std::get<psd::GlobalAngle>(**angle).degrees, -30);
  auto groups = psd::decode_image_resource(resource_of(1026, {0, 5, 0, 0}));
  EXPECT_EQ(std::get<psd::LayerGroups>(**groups).ids, (std::vector<std::uint16_t>{5, 0}));
  EXPECT_TRUE(
      std::get<psd::LayerGroups>(**psd::decode_image_resource(resource_of(1026, {}))).ids.empty());
  auto xmp = psd::decode_image_resource(resource_of(1060, {'<', 'x'}));
  EXPECT_EQ(std::get<psd::ResourceBytes>(**xmp).data.size(), 2U);
  EXPECT_FALSE(*psd::decode_image_resource(resource_of(4000, {1})));

  Bytes version{0, 0, 0, 1, 1, 0, 0, 0, 1, 0, 'A', 0, 0, 0, 0, 0, 0, 0, 1};
  auto info = psd::read_version_info(version);
  ASSERT_THAT(info, HasValue());
  EXPECT_TRUE(info->has_real_merged_data);
  EXPECT_EQ(info->writer_name, u"A");
  EXPECT_EQ(info->file_version, 1U);
}

TEST(PsdResourceViews, ShortResourcesFail) {
  EXPECT_THAT(psd::decode_image_resource(resource_of(1026, Bytes(5, 0))),
              HasErrorText("invalid data: layer group info has odd length"));
  EXPECT_THAT(psd::decode_image_resource(resource_of(1005, Bytes(10, 0))),
              HasErrorText("unexpected end of data at offset 8 (needed 2 more bytes)"));
  EXPECT_THAT(psd::decode_image_resource(resource_of(1024, Bytes(1, 0))),
              HasErrorText("unexpected end of data at offset 0 (needed 1 more bytes)"));
  EXPECT_THAT(psd::read_version_info(Bytes(4, 0)),
              HasErrorText("unexpected end of data at offset 4 (needed 1 more bytes)"));
  EXPECT_THAT(psd::read_version_info(Bytes(2, 0)),
              HasErrorText("unexpected end of data at offset 0 (needed 2 more bytes)"));
}

} // namespace
