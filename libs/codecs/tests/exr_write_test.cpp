// The OpenEXR writer, read back with OpenEXR's own reader.

#include "codecs/decode.hpp"
#include "codecs/exr.hpp"
#include "codecs/save.hpp"

#include "magick_support.hpp"
#include "support/expected_matchers.hpp"

#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfInputFile.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <set>

namespace codecs {
namespace {

using namespace codecs::testing;

struct ExrCase {
  ChannelLayout layout;
  SampleType type;
  std::uint8_t compression;
  std::vector<std::string> channels;
};

TEST(ExrWrite, ChannelsTypesAndCompressionReadBack) {
  const ExrCase cases[] = {{ChannelLayout::Rgba, SampleType::F16, 3, {"A", "B", "G", "R"}},
                           {ChannelLayout::Gray, SampleType::F32, 0, {"Y"}},
                           {ChannelLayout::GrayA, SampleType::F32, 4, {"A", "Y"}}};
  for (const auto &c : cases) {
    const int ch = channel_count(c.layout);
    std::vector<float> v(5 * 3 * ch);
    for (std::size_t i = 0; i < v.size(); ++i)
      v[i] = static_cast<float>(i) / 8.0f - 1.0f; // negative and above-one values stay
    auto img = *flat_image_from_f32(5, 3, c.layout, c.type, v);
    SaveOptions o;
    o.exr_compression = c.compression;
    auto bytes = save_image(img, ImageFormat::OpenExr, o);
    ASSERT_TRUE(bytes) << bytes.error().display();
    TempDir dir;
    write_bytes(dir.file("a.exr"), *bytes);
    Imf::InputFile file(dir.file("a.exr").c_str());
    EXPECT_EQ(static_cast<int>(file.header().compression()), c.compression);
    std::vector<std::string> names;
    for (auto it = file.header().channels().begin(); it != file.header().channels().end(); ++it)
      names.push_back(it.name());
    EXPECT_EQ(names, c.channels);
    std::vector<float> back(v.size());
    Imf::FrameBuffer frame;
    const std::vector<std::string> order = ch == 1   ? std::vector<std::string>{"Y"}
                                           : ch == 2 ? std::vector<std::string>{"Y", "A"}
                                                     : std::vector<std::string>{"R", "G", "B", "A"};
    for (int k = 0; k < ch; ++k)
      frame.insert(order[k], Imf::Slice(Imf::FLOAT, reinterpret_cast<char *>(back.data() + k),
                                        sizeof(float) * ch, sizeof(float) * ch * 5));
    file.setFrameBuffer(frame);
    file.readPixels(0, 2);
    for (std::size_t i = 0; i < v.size(); ++i)
      EXPECT_NEAR(back[i], v[i], c.type == SampleType::F16 ? 2e-3 : 0) << i;
  }
}

TEST(ExrWrite, IntegerImagesBecomeFloatAndUnknownCompressionFails) {
  auto u8 =
      *new_flat_image(2, 1, ChannelLayout::Rgb, FlatSamples{SampleType::U8, {0, 51, 255, 1, 2, 3}});
  EXPECT_TRUE(save_warnings(u8, ImageFormat::OpenExr, {}).empty());
  EXPECT_TRUE(save_image(u8, ImageFormat::OpenExr, {}));
  SaveOptions bad;
  bad.exr_compression = 200;
  EXPECT_THAT(save_image(u8, ImageFormat::OpenExr, bad),
              testing_support::HasErrorText("OpenExr: encode failed: unknown compression 200"));
}

// The header holds the standard attributes only: one scan-line part with both windows on the
// image, increasing lines, alpha flagged linear.
TEST(ExrWrite, HeaderOfTheOnePart) {
  const std::vector<float> v = {0.25f, 0.5f, 0.75f, 1.0f, 2.0f, -1.0f, 0.0f, 0.5f};
  auto img = *flat_image_from_f32(2, 1, ChannelLayout::Rgba, SampleType::F16, v);
  auto bytes = save_image(img, ImageFormat::OpenExr, {});
  ASSERT_TRUE(bytes) << bytes.error().display();
  ASSERT_GE(bytes->size(), 8u);
  EXPECT_EQ((*bytes)[5] & 0x1E, 0) << "no tiles, long names, deep data or parts";
  TempDir dir;
  write_bytes(dir.file("a.exr"), *bytes);
  Imf::InputFile file(dir.file("a.exr").c_str());
  const Imf::Header &h = file.header();
  std::set<std::string> attributes;
  for (auto it = h.begin(); it != h.end(); ++it)
    attributes.insert(it.name());
  EXPECT_EQ(attributes, (std::set<std::string>{"channels", "compression", "dataWindow",
                                               "displayWindow", "lineOrder", "pixelAspectRatio",
                                               "screenWindowCenter", "screenWindowWidth"}));
  EXPECT_EQ(h.dataWindow(), Imath::Box2i({0, 0}, {1, 0}));
  EXPECT_EQ(h.displayWindow(), Imath::Box2i({0, 0}, {1, 0}));
  EXPECT_EQ(h.lineOrder(), Imf::INCREASING_Y);
  EXPECT_EQ(h.compression(), Imf::ZIP_COMPRESSION);
  EXPECT_EQ(h.pixelAspectRatio(), 1.0f);
  EXPECT_EQ(h.screenWindowWidth(), 1.0f);
  EXPECT_EQ(h.screenWindowCenter(), Imath::V2f(0, 0));
  for (auto it = h.channels().begin(); it != h.channels().end(); ++it) {
    EXPECT_EQ(it.channel().type, Imf::HALF) << it.name();
    EXPECT_EQ(it.channel().pLinear, std::string(it.name()) == "A") << it.name();
    EXPECT_EQ(it.channel().xSampling, 1);
    EXPECT_EQ(it.channel().ySampling, 1);
  }
}

TEST(ExrWrite, ExrheaderReadsTheFile) {
  if (!run("command -v exrheader"))
    GTEST_SKIP() << "exrheader (Debian openexr) is not installed";
  auto img = *flat_image_from_f32(1, 1, ChannelLayout::GrayA, SampleType::F32, {{0.5f, 1.0f}});
  auto bytes = save_image(img, ImageFormat::OpenExr, {});
  ASSERT_TRUE(bytes) << bytes.error().display();
  TempDir dir;
  write_bytes(dir.file("g.exr"), *bytes);
  std::string out;
  if (FILE *p = popen(("exrheader '" + dir.file("g.exr") + "'").c_str(), "r")) {
    char buf[512];
    while (std::fgets(buf, sizeof buf, p) != nullptr)
      out += buf;
    EXPECT_EQ(pclose(p), 0) << out;
  }
  for (const char *line :
       {"A, 32-bit floating-point, sampling 1 1", "Y, 32-bit floating-point, sampling 1 1",
        "compression (type compression): zip, multi-scanline blocks",
        "dataWindow (type box2i): (0 0) - (0 0)", "displayWindow (type box2i): (0 0) - (0 0)",
        "lineOrder (type lineOrder): increasing y"})
    EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
  EXPECT_EQ(out.find("tiles"), std::string::npos) << out;
  EXPECT_LT(out.find("A, 32-bit"), out.find("Y, 32-bit")) << "channels stand in name order";
}

// What the writer stores, our own reader gives back: 8-bit values as their float conversion,
// half values bit for bit.
TEST(ExrWrite, OurReaderGivesBackTheSamples) {
  auto u8 = *new_flat_image(
      3, 2, ChannelLayout::Rgb,
      FlatSamples{SampleType::U8,
                  {0, 1, 2, 50, 100, 150, 200, 250, 255, 7, 77, 177, 9, 99, 199, 3, 33, 233}});
  const FlatImage as_float = convert_flat_image(u8, ChannelLayout::Rgb, SampleType::F32);
  const std::vector<float> halves = {0.5f, -2.0f, 65504.0f, 0.0f, 1.0f / 1024, 3.0f, 0.25f, 1.0f};
  auto half = *flat_image_from_f32(1, 2, ChannelLayout::Rgba, SampleType::F16, halves);
  auto gray = *flat_image_from_f32(2, 1, ChannelLayout::Gray, SampleType::F32, {{-0.5f, 1e9f}});
  std::vector<float> many(7 * 50 * 4);
  for (std::size_t i = 0; i < many.size(); ++i)
    many[i] = static_cast<float>(i) * 0.75f - 100.0f;
  auto tall = *flat_image_from_f32(7, 50, ChannelLayout::Rgba, SampleType::F32, many);
  const std::pair<const FlatImage *, const FlatImage *> cases[] = {
      {&u8, &as_float}, {&half, &half}, {&gray, &gray}, {&tall, &tall}};
  for (const auto &[saved, expected] : cases) {
    for (std::uint8_t compression : {0, 1, 2, 3, 4}) {
      SaveOptions o;
      o.exr_compression = compression;
      auto bytes = save_image(*saved, ImageFormat::OpenExr, o);
      ASSERT_TRUE(bytes) << bytes.error().display();
      auto back = decode_image(*bytes, ImageFormat::OpenExr, {});
      ASSERT_TRUE(back) << back.error().display();
      EXPECT_EQ(back->layout, expected->layout);
      EXPECT_EQ(back->sample_type, expected->sample_type);
      EXPECT_EQ(back->width, expected->width);
      EXPECT_EQ(back->samples, expected->samples) << int{compression};
    }
  }
}

TEST(ExrWrite, TargetsTheWriterRefuses) {
  auto u8 = *new_flat_image(1, 1, ChannelLayout::Rgb, FlatSamples{SampleType::U8, {1, 2, 3}});
  EXPECT_THAT(encode_exr(u8, SampleType::U8, ChannelLayout::Rgb, 3),
              testing_support::HasErrorText("OpenExr: encode failed: unsupported sample U8"));
  EXPECT_THAT(encode_exr(u8, SampleType::U16, ChannelLayout::Rgb, 3),
              testing_support::HasErrorText("OpenExr: encode failed: unsupported sample U16"));
  EXPECT_THAT(encode_exr(u8, SampleType::U8, ChannelLayout::Cmyk, 3),
              testing_support::HasErrorText("OpenExr: encode failed: unsupported layout Cmyk"));
  EXPECT_THAT(encode_exr(u8, SampleType::F32, ChannelLayout::LabA, 3),
              testing_support::HasErrorText("OpenExr: encode failed: unsupported layout LabA"));
}

} // namespace
} // namespace codecs
