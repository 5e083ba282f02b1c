// The OpenEXR writer, read back with OpenEXR's own reader.

#include "codecs/save.hpp"

#include "magick_support.hpp"
#include "support/expected_matchers.hpp"

#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfInputFile.h>

#include <gtest/gtest.h>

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

} // namespace
} // namespace codecs
