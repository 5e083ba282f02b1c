#include "codecs/xmp.hpp"

#include <gtest/gtest.h>

namespace codecs {
namespace {

TEST(XmpResetOrientation, ValueForms) {
  struct Case {
    std::string in;
    std::optional<std::string> out;
  };
  const std::vector<Case> cases = {
      {R"(<x tiff:Orientation="6"/>)", R"(<x tiff:Orientation="1"/>)"},
      {"<tiff:Orientation>8</tiff:Orientation>", "<tiff:Orientation>1</tiff:Orientation>"},
      {R"(<x tiff:Orientation="1"/>)", std::nullopt},
      {R"(<x tiff:Orientation=" 6"/>)", std::nullopt},
      {R"(<x tiff:Orientation='06'/>)", R"(<x tiff:Orientation='1'/>)"},
      {"short", std::nullopt},
  };
  for (const auto &c : cases)
    EXPECT_EQ(xmp_reset_orientation(c.in), c.out) << c.in;
}

TEST(XmpFindValue, OccurrenceRules) {
  const std::string name = "tiff:XResolution";
  EXPECT_TRUE(xmp_find_value("<x atiff:XResolution=\"300\"/>", name).empty());
  const std::string element = "<tiff:XResolution>300</tiff:XResolution>";
  auto e = xmp_find_value(element, name);
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(element.substr(e[0].first, e[0].second - e[0].first), "300");
  const std::string attr = "<x tiff:XResolution = '300/1'/>";
  auto a = xmp_find_value(attr, name);
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(attr.substr(a[0].first, a[0].second - a[0].first), "300/1");
  EXPECT_TRUE(xmp_find_value("<tiff:XResolution >300</tiff:XResolution>", name).empty());
}

TEST(XmpResolution, UnitsAndParsing) {
  const std::string base = R"(<x tiff:XResolution="72/1" tiff:YResolution="72/1")";
  auto r = xmp_resolution(base + "/>");
  ASSERT_TRUE(r);
  EXPECT_FLOAT_EQ(r->x, 72);
  auto cm = xmp_resolution(base + R"( tiff:ResolutionUnit="3"/>)");
  ASSERT_TRUE(cm);
  EXPECT_NEAR(cm->x, 182.88, 1e-3);
  EXPECT_FALSE(xmp_resolution(base + R"( tiff:ResolutionUnit="inch"/>)"));
  EXPECT_EQ(parse_rational_text(" 300 / 2 "), 150.0);
  EXPECT_FALSE(parse_rational_text("1/0"));
}

TEST(XmpSetResolution, ReplacesEveryStatement) {
  const std::string packet =
      R"(<x tiff:XResolution="300/1" tiff:YResolution="300/1" tiff:ResolutionUnit="2"/>)";
  EXPECT_EQ(
      xmp_set_resolution(packet, 72.5f, 72.5f),
      R"(<x tiff:XResolution="72500/1000" tiff:YResolution="72500/1000" tiff:ResolutionUnit="2"/>)");
  EXPECT_FALSE(xmp_set_resolution("<x/>", 72, 72));
  EXPECT_FALSE(xmp_set_resolution(*xmp_set_resolution(packet, 72.5f, 72.5f), 72.5f, 72.5f));
}

std::string padded_packet(std::size_t size, std::string_view inner = "") {
  std::string p = "<x:xmpmeta>";
  p += inner;
  p += std::string(size - p.size() - 12, ' ');
  p += "</x:xmpmeta>";
  return p;
}

TEST(JpegXmpSegment, LimitAndShrinking) {
  EXPECT_EQ(jpeg_xmp_segment(padded_packet(1000), std::nullopt)->size(), 1029u);
  EXPECT_EQ(jpeg_xmp_segment(padded_packet(65504), std::nullopt)->size(), 65533u);
  EXPECT_FALSE(jpeg_xmp_segment(padded_packet(65505), std::nullopt));

  const std::string ancestors = "<photoshop:DocumentAncestors>" + std::string(10000 - 59, 'a') +
                                "</photoshop:DocumentAncestors>";
  ASSERT_EQ(ancestors.size(), 10000u);
  const std::string layers = "<photoshop:TextLayers/>";
  auto seg = jpeg_xmp_segment(padded_packet(70000, ancestors + layers), std::nullopt);
  ASSERT_TRUE(seg);
  EXPECT_EQ(seg->size(), 29 + 70000 - 10000 - layers.size());
  EXPECT_EQ(seg->find("DocumentAncestors"), std::string::npos);
  EXPECT_EQ(seg->find("TextLayers"), std::string::npos);
  // An attribute and an unclosed element are not elements that can be removed.
  const std::string kept = "<x photoshop:DocumentAncestors=\"a\"/><photoshop:DocumentAncestors>";
  EXPECT_FALSE(jpeg_xmp_segment(padded_packet(70000, kept), std::nullopt));
}

} // namespace
} // namespace codecs
