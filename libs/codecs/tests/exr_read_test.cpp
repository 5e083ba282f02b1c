// OpenEXR reading checked against files that the OpenEXR library itself writes in the test.

#include "codecs/decode.hpp"
#include "codecs/exr_read.hpp"
#include "codecs/flat_image.hpp"
#include "codecs/probe.hpp"

#include "exr_memory_out.hpp"
#include "support/expected_matchers.hpp"

#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfDeepFrameBuffer.h>
#include <OpenEXR/ImfDeepScanLineOutputPart.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfIO.h>
#include <OpenEXR/ImfMultiPartOutputFile.h>
#include <OpenEXR/ImfOutputPart.h>
#include <OpenEXR/ImfPartType.h>

#include <cstring>
#include <gtest/gtest.h>
#include <map>

namespace codecs {
namespace {

using testing_support::HasErrorText;
using testing_support::HasValue;

using MemoryOut = testing::ExrMemoryOut;

// A flat channel: name, type and a value per pixel (pixel index -> value).
struct FlatChannel {
  std::string name;
  Imf::PixelType type = Imf::FLOAT;
  float base = 0;
};

struct FlatPart {
  FlatPart(std::vector<FlatChannel> c, int w = 3, int h = 2, std::string n = {})
      : channels(std::move(c)), width(w), height(h), name(std::move(n)) {}
  std::vector<FlatChannel> channels;
  int width;
  int height;
  std::string name;
};

float value_of(const FlatChannel &c, int pixel) { return c.base + 0.125f * pixel; }

// Every channel holds base + pixel / 8, exact in half and float.
std::vector<std::uint8_t> write_flat(const std::vector<FlatPart> &parts) {
  std::vector<Imf::Header> headers;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    // Parts of one file share their display window.
    Imf::Header h(parts[0].width, parts[0].height);
    h.dataWindow() = Imath::Box2i({0, 0}, {parts[i].width - 1, parts[i].height - 1});
    for (const auto &c : parts[i].channels)
      h.channels().insert(c.name, Imf::Channel(c.type));
    h.setName(parts[i].name.empty() ? "part" + std::to_string(i) : parts[i].name);
    h.setType(Imf::SCANLINEIMAGE);
    headers.push_back(h);
  }
  MemoryOut out;
  {
    Imf::MultiPartOutputFile file(out, headers.data(), static_cast<int>(headers.size()));
    for (std::size_t i = 0; i < parts.size(); ++i) {
      Imf::OutputPart part(file, static_cast<int>(i));
      const int pixels = parts[i].width * parts[i].height;
      std::vector<std::vector<std::uint32_t>> planes; // 32-bit cells; half uses the low 16 bits
      Imf::FrameBuffer frame;
      for (const auto &c : parts[i].channels) {
        auto &plane = planes.emplace_back(pixels);
        for (int p = 0; p < pixels; ++p) {
          const float v = value_of(c, p);
          if (c.type == Imf::HALF)
            plane[p] = float_to_half(v);
          else if (c.type == Imf::UINT)
            plane[p] = static_cast<std::uint32_t>(v);
          else
            std::memcpy(&plane[p], &v, 4);
        }
        // Little-endian: the low half of each cell comes first.
        frame.insert(c.name, Imf::Slice(c.type, reinterpret_cast<char *>(plane.data()), 4,
                                        4 * static_cast<std::size_t>(parts[i].width)));
      }
      part.setFrameBuffer(frame);
      part.writePixels(parts[i].height);
    }
  }
  return out.bytes;
}

// Deep part: per pixel a list of samples, each a map channel -> value.
using DeepPixel = std::vector<std::map<std::string, float>>;

std::vector<std::uint8_t> write_deep(const std::vector<std::string> &names,
                                     const std::vector<DeepPixel> &pixels, int width,
                                     Imath::Box2i display = {}) {
  const int height = static_cast<int>(pixels.size()) / width;
  Imf::Header h(width, height);
  if (!display.isEmpty()) {
    h.displayWindow() = display;
    h.dataWindow() = Imath::Box2i({10, 20}, {10 + width - 1, 20 + height - 1});
  }
  for (const auto &n : names)
    h.channels().insert(n, Imf::Channel(Imf::FLOAT));
  h.setType(Imf::DEEPSCANLINE);
  h.compression() = Imf::ZIPS_COMPRESSION;
  h.setName("deep");
  MemoryOut out;
  {
    Imf::MultiPartOutputFile file(out, &h, 1);
    Imf::DeepScanLineOutputPart part(file, 0);
    const Imath::Box2i dw = h.dataWindow();
    const std::ptrdiff_t origin = dw.min.x + std::ptrdiff_t{dw.min.y} * width;
    std::vector<unsigned int> counts;
    for (const auto &p : pixels)
      counts.push_back(static_cast<unsigned int>(p.size()));
    std::vector<std::vector<float>> store(names.size() * pixels.size());
    std::vector<std::vector<float *>> ptrs(names.size(), std::vector<float *>(pixels.size()));
    Imf::DeepFrameBuffer frame;
    frame.insertSampleCountSlice(Imf::Slice(Imf::UINT,
                                            reinterpret_cast<char *>(counts.data() - origin),
                                            sizeof(unsigned int), sizeof(unsigned int) * width));
    for (std::size_t c = 0; c < names.size(); ++c) {
      for (std::size_t p = 0; p < pixels.size(); ++p) {
        auto &s = store[c * pixels.size() + p];
        for (const auto &sample : pixels[p])
          s.push_back(sample.count(names[c]) ? sample.at(names[c]) : 0.0f);
        ptrs[c][p] = s.data();
      }
      frame.insert(names[c],
                   Imf::DeepSlice(Imf::FLOAT, reinterpret_cast<char *>(ptrs[c].data() - origin),
                                  sizeof(float *), sizeof(float *) * width, sizeof(float)));
    }
    part.setFrameBuffer(frame);
    part.writePixels(height);
  }
  return out.bytes;
}

std::vector<float> pixel(const FlatImage &image, std::size_t p) {
  const auto all = samples_to_f32(image);
  const std::size_t n = channel_count(image.layout);
  return {all.begin() + static_cast<std::ptrdiff_t>(p * n),
          all.begin() + static_cast<std::ptrdiff_t>((p + 1) * n)};
}

CodecResult<FlatImage> decode(const std::vector<std::uint8_t> &bytes) {
  return decode_image(bytes, ImageFormat::OpenExr, {});
}

FlatChannel half(std::string n, float base) { return {std::move(n), Imf::HALF, base}; }
FlatChannel full(std::string n, float base) { return {std::move(n), Imf::FLOAT, base}; }

TEST(ExrLayers, PlainOpenTakesTheRichestLayer) {
  struct Case {
    std::string name;
    std::vector<FlatChannel> channels;
    ChannelLayout layout;
    float first; // the value of pixel 0's first channel
  };
  const Case cases[] = {
      {"base_rgba_beats_rgb_layer",
       {half("R", 1), half("G", 2), half("B", 3), half("A", 4), half("diffuse.R", 5),
        half("diffuse.G", 6), half("diffuse.B", 7)},
       ChannelLayout::Rgba,
       1},
      {"rgba_layer_beats_base_rgb",
       {half("R", 1), half("G", 2), half("B", 3), half("beauty.R", 5), half("beauty.G", 6),
        half("beauty.B", 7), half("beauty.A", 8)},
       ChannelLayout::Rgba,
       5},
      {"smallest_prefix_wins",
       {half("b.R", 1), half("b.G", 2), half("b.B", 3), half("a.R", 5), half("a.G", 6),
        half("a.B", 7)},
       ChannelLayout::Rgb,
       5},
      {"lone_channel", {full("Z", 9)}, ChannelLayout::Gray, 9},
      {"y_without_full_rgb", {half("R", 1), half("G", 2), half("Y", 3)}, ChannelLayout::Gray, 3},
  };
  for (const Case &c : cases) {
    auto image = decode(write_flat({{c.channels}}));
    ASSERT_THAT(image, HasValue()) << c.name;
    EXPECT_EQ(image->layout, c.layout) << c.name;
    EXPECT_EQ(image->width, 3u);
    EXPECT_FLOAT_EQ(pixel(*image, 0)[0], c.first) << c.name;
    EXPECT_FLOAT_EQ(pixel(*image, 5)[0], c.first + 0.625f) << c.name;
  }
  EXPECT_THAT(decode(write_flat({{{full("Z", 1), full("depth.V", 2)}}})),
              HasErrorText("OpenExr: no R/G/B or Y channels"));
}

// The header-only size probe accepts a part exactly when the flat decode can open it: some of
// R, G and B without the rest is no image.
TEST(ExrLayers, SizeProbeAcceptsExactlyThePartsThatDecode) {
  struct Case {
    const char *name;
    std::vector<FlatChannel> channels;
    bool opens;
  };
  const Case cases[] = {
      {"red_and_depth", {full("R", 1), full("Z", 2)}, false},
      {"red_green_alpha", {half("R", 1), half("G", 2), half("A", 3)}, false},
      {"two_unnamed", {full("Z", 1), full("depth.V", 2)}, false},
      {"full_rgb", {half("R", 1), half("G", 2), half("B", 3)}, true},
      {"partial_rgb_with_y", {half("R", 1), half("G", 2), half("Y", 3)}, true},
      {"lone_channel", {full("Z", 9)}, true},
  };
  for (const Case &c : cases) {
    const auto file = write_flat({{c.channels}});
    const auto probed = probe_image_size(file);
    EXPECT_EQ(decode(file).has_value(), c.opens) << c.name;
    if (c.opens)
      EXPECT_THAT(probed, HasValue(std::pair<std::uint32_t, std::uint32_t>{3, 2})) << c.name;
    else
      EXPECT_THAT(probed, HasErrorText("OpenExr: no R/G/B or Y channels")) << c.name;
  }
}

TEST(ExrLayers, SampleTypeFollowsTheChosenChannels) {
  auto halves = decode(write_flat({{{half("R", 1), half("G", 2), half("B", 3)}}}));
  ASSERT_THAT(halves, HasValue());
  EXPECT_EQ(halves->sample_type, SampleType::F16);
  auto mixed = decode(write_flat({{{half("R", 1), full("G", 2), half("B", 3)}}}));
  ASSERT_THAT(mixed, HasValue());
  EXPECT_EQ(mixed->sample_type, SampleType::F32);
  EXPECT_EQ(pixel(*mixed, 1), (std::vector<float>{1.125f, 2.125f, 3.125f}));
  auto uints = decode(write_flat({{{{"Y", Imf::UINT, 70000}}}}));
  ASSERT_THAT(uints, HasValue());
  EXPECT_FLOAT_EQ(pixel(*uints, 0)[0], 70000.0f);
}

TEST(ExrLayers, MultiPartFilesListEveryPartAndWarn) {
  const auto file = write_flat({{{full("Z", 1)}, 2, 2, "depth"},
                                {{half("R", 1), half("G", 2), half("B", 3), half("A", 4)}},
                                {{half("R", 5), half("G", 6), half("B", 7), half("A", 8)}}});
  auto list = exr_layer_list(file, {});
  ASSERT_THAT(list, HasValue());
  ASSERT_EQ(list->size(), 3u);
  EXPECT_EQ((*list)[0].name, "depth");
  EXPECT_EQ((*list)[0].width, 2u);
  EXPECT_EQ(exr_part_score((*list)[0]), 1u);
  EXPECT_EQ(exr_part_score((*list)[1]), 4u);

  auto image = decode(file);
  ASSERT_THAT(image, HasValue());
  EXPECT_FLOAT_EQ(pixel(*image, 0)[0], 1.0f); // the first of the two parts scoring 4
  ASSERT_EQ(image->warnings.size(), 1u);
  EXPECT_EQ(image->warnings[0].display(), "only one of 3 EXR parts was imported");

  EXPECT_THAT(decode_exr_part(file, 3, {}),
              HasErrorText("OpenExr: malformed data: part index 3 is out of range (3 parts)"));
  auto depth = decode_exr_part(file, 0, {});
  ASSERT_THAT(depth, HasValue());
  EXPECT_EQ(depth->width, 2u);
}

TEST(ExrLayers, NamedChannels) {
  const auto file = write_flat({{{half("diffuse.R", 1), half("diffuse.G", 2), half("diffuse.B", 3),
                                  full("mask", 4), full("depth", 5)}}});
  auto rgb = read_exr_layers(file, 0, {"diffuse.B", "diffuse.G", "diffuse.R"}, {});
  ASSERT_THAT(rgb, HasValue());
  EXPECT_EQ(rgb->layout, ChannelLayout::Rgb);
  EXPECT_EQ(pixel(*rgb, 0), (std::vector<float>{1, 2, 3}));
  auto mask = read_exr_layers(file, 0, {"mask"}, {});
  ASSERT_THAT(mask, HasValue());
  EXPECT_EQ(mask->layout, ChannelLayout::Gray);
  EXPECT_FLOAT_EQ(pixel(*mask, 0)[0], 4.0f);
  for (const std::vector<std::string> &names :
       {std::vector<std::string>{"mask", "depth"}, std::vector<std::string>{}})
    EXPECT_THAT(read_exr_layers(file, 0, names, {}),
                HasErrorText("OpenExr: the named channels are no R/G/B or Y set"));
  EXPECT_THAT(read_exr_layers(file, 0, {"MASK"}, {}),
              HasErrorText("OpenExr: malformed data: the part has no channel MASK"));
}

TEST(ExrLayers, LimitsAreCheckedBeforePixels) {
  const auto file = write_flat({{{full("Y", 1)}, 64, 64}, {{full("Y", 1)}, 64, 64}});
  DecodeLimits tight;
  tight.max_alloc = 64 * 64 * 4 + 100; // each part fits, both do not
  EXPECT_THAT(decode_image(file, ImageFormat::OpenExr, tight),
              HasErrorText("limit exceeded: 32768 bytes across 2 parts exceed max_alloc 16484"));
  tight.max_width = 32;
  EXPECT_FALSE(decode_image(file, ImageFormat::OpenExr, tight).has_value());
}

TEST(ExrDeep, CompositesFrontToBackByDepth) {
  const std::vector<std::string> rgbaz = {"R", "G", "B", "A", "Z"};
  const std::map<std::string, float> front = {
      {"R", 0.5f}, {"G", 0.5f}, {"B", 0.5f}, {"A", 0.5f}, {"Z", 1.0f}};
  const std::map<std::string, float> back = {{"R", 1}, {"G", 1}, {"B", 1}, {"A", 1}, {"Z", 2}};
  for (const DeepPixel &p : {DeepPixel{front, back}, DeepPixel{back, front}}) {
    auto image = decode(write_deep(rgbaz, {p, {}}, 2));
    ASSERT_THAT(image, HasValue());
    EXPECT_EQ(image->layout, ChannelLayout::Rgba);
    EXPECT_EQ(pixel(*image, 0), (std::vector<float>{1, 1, 1, 1}));
    EXPECT_EQ(pixel(*image, 1), (std::vector<float>{0, 0, 0, 0}));
    ASSERT_FALSE(image->warnings.empty());
    EXPECT_EQ(image->warnings.back().display(),
              "OpenEXR deep data was composited into a flat image (up to 2 samples per pixel); "
              "per-pixel depth is not kept");
  }
  // Without depth the stored order decides: the opaque back sample hides the other.
  auto unsorted = decode(write_deep({"R", "G", "B", "A"}, {{back, front}}, 1));
  ASSERT_THAT(unsorted, HasValue());
  EXPECT_EQ(pixel(*unsorted, 0), (std::vector<float>{1, 1, 1, 1}));
  auto no_alpha = decode(write_deep({"R", "G", "B", "Z"}, {{back, front}}, 1));
  ASSERT_THAT(no_alpha, HasValue());
  EXPECT_EQ(no_alpha->layout, ChannelLayout::Rgb);
  EXPECT_EQ(pixel(*no_alpha, 0), (std::vector<float>{0.5f, 0.5f, 0.5f}));
}

TEST(ExrDeep, LayoutsPlacementAndRefusals) {
  const std::map<std::string, float> s = {{"Y", 0.25f}, {"A", 0.5f}, {"other", 0.75f}};
  auto graya = decode(write_deep({"Y", "A"}, {{s}}, 1));
  ASSERT_THAT(graya, HasValue());
  EXPECT_EQ(graya->layout, ChannelLayout::GrayA);
  EXPECT_EQ(pixel(*graya, 0), (std::vector<float>{0.5f, 0.5f}));
  auto single = decode(write_deep({"other"}, {{s}}, 1));
  ASSERT_THAT(single, HasValue());
  EXPECT_EQ(single->layout, ChannelLayout::Gray);
  EXPECT_FLOAT_EQ(pixel(*single, 0)[0], 0.75f);
  EXPECT_THAT(decode(write_deep({"diffuse.R", "diffuse.G", "diffuse.B"}, {{}}, 1)),
              HasErrorText("OpenExr: no R/G/B or Y channels in the deep part"));

  auto placed = decode(write_deep({"Y"}, {{s}, {s}}, 2, Imath::Box2i({0, 0}, {39, 29})));
  ASSERT_THAT(placed, HasValue());
  EXPECT_EQ(placed->width, 40u);
  EXPECT_EQ(placed->height, 30u);
  EXPECT_FLOAT_EQ(pixel(*placed, 20 * 40 + 11)[0], 0.25f);
  EXPECT_FLOAT_EQ(pixel(*placed, 20 * 40 + 12)[0], 0.0f);
  ASSERT_EQ(placed->warnings.size(), 2u);
  EXPECT_EQ(placed->warnings[0].display(),
            "opened on the full display window stage (40x30); the data sits at (10, 20)");
}

TEST(ExrRead, DamagedFilesGiveErrorsNotCrashes) {
  const auto flat = write_flat({{{half("R", 1), half("G", 2), half("B", 3)}, 5, 4}});
  const std::map<std::string, float> s = {{"R", 1}, {"G", 1}, {"B", 1}, {"A", 1}, {"Z", 1}};
  const auto deep = write_deep({"R", "G", "B", "A", "Z"}, {{s, s}, {s}, {}, {s}}, 2);
  for (const auto *file : {&flat, &deep}) {
    for (std::size_t cut :
         {std::size_t{0}, std::size_t{3}, std::size_t{40}, file->size() / 2, file->size() - 1})
      EXPECT_FALSE(decode({file->begin(), file->begin() + static_cast<long>(cut)}).has_value())
          << cut;
    for (std::size_t at = 0; at < file->size(); at += 3) {
      std::vector<std::uint8_t> damaged = *file;
      damaged[at] ^= 0xA5;
      (void)decode(damaged);
    }
  }
}

// Found by fuzzing: a multi-part header whose string attribute claims far more bytes than the
// file holds; the library's full reader would allocate by that size.
constexpr std::uint8_t kOversizedAttribute[] = {
    0x76, 0x2f, 0x31, 0x01, 0x02, 0x10, 0x00, 0x00, 0x63, 0x68, 0x61, 0x6e, 0x6e, 0x65, 0x6c, 0x73,
    0x00, 0x63, 0x68, 0x6c, 0x69, 0x73, 0x74, 0x00, 0x49, 0x00, 0x00, 0x00, 0x41, 0x00, 0x02, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x42, 0x00,
    0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
    0x47, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00,
    0x00, 0x00, 0x52, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
    0x01, 0x00, 0x00, 0x00, 0x00, 0x63, 0x68, 0x75, 0x6e, 0x6b, 0x43, 0x6f, 0x75, 0x6e, 0x74, 0x00,
    0x69, 0x6e, 0x74, 0x00, 0x04, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x63, 0x6f, 0x6d, 0x70,
    0x72, 0x65, 0x73, 0x73, 0x69, 0x6f, 0x6e, 0x00, 0x63, 0x6f, 0x6d, 0x70, 0x72, 0x65, 0x73, 0x73,
    0x69, 0x6f, 0x6e, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x64, 0x61, 0x74, 0x61, 0x57, 0x69, 0x6e,
    0x64, 0x6f, 0x77, 0x00, 0x62, 0x6f, 0x78, 0x32, 0x69, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x64, 0x69,
    0x73, 0x70, 0x6c, 0x61, 0x79, 0x57, 0x69, 0x6e, 0x64, 0x6f, 0x77, 0x00, 0x62, 0x6f, 0x78, 0x32,
    0x69, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00,
    0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x6c, 0x69, 0x6e, 0x65, 0x4f, 0x72, 0x64, 0x65, 0x72, 0x00,
    0x6c, 0x69, 0x6e, 0x65, 0x4f, 0x72, 0x64, 0x65, 0x72, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x6e,
    0x61, 0x6d, 0x65, 0x00, 0x73, 0x74, 0x72, 0x69, 0x6e, 0x67, 0x00, 0x01, 0x00, 0x00, 0x00, 0x61,
    0x70, 0x69, 0x78, 0x65, 0x6c, 0x41, 0x73, 0x70, 0x65, 0x63, 0x74, 0x52, 0x61, 0x74, 0x69, 0x6f,
    0x00, 0x66, 0x6c, 0x6f, 0x61, 0x74, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3f, 0x73,
    0x63, 0x72, 0x65, 0x65, 0x6e, 0x57, 0x69, 0x6e, 0x64, 0x6f, 0x77, 0x43, 0x65, 0x6e, 0x74, 0x65,
    0x72, 0x00, 0x76, 0x32, 0x66, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x73, 0x63, 0x72, 0x65, 0x65, 0x6e, 0x57, 0x69, 0x6e, 0x64, 0x6f, 0x77, 0x57, 0x69,
    0x64, 0x74, 0x68, 0x00, 0x66, 0x6c, 0x6f, 0x61, 0x74, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x80, 0x3f, 0x74, 0x79, 0x70, 0x65, 0x00, 0x73, 0x74, 0x72, 0x69, 0x6e, 0x67, 0x00, 0x6d, 0x70,
    0x72, 0x65, 0x73, 0x73, 0x69, 0x6f, 0x6e, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x64, 0x61, 0x74,
    0x61, 0x57, 0x69, 0x6e, 0x64, 0x6f, 0x77, 0x00, 0x62, 0x6f, 0x78, 0x32, 0x69, 0x00, 0x10, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x02, 0x00,
    0x00, 0x00, 0x64, 0x69, 0x73, 0x70, 0x6c, 0x61, 0x79, 0x57, 0x69, 0x6e, 0x64, 0x6f, 0x77, 0x00,
    0x62, 0x6f, 0x78, 0x32, 0x69, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x6c, 0x69, 0x6e, 0x65, 0x4f, 0x72,
    0x64, 0x65, 0x72, 0x00, 0x6c, 0x69, 0x6e, 0x65, 0x4f, 0x72, 0x64, 0x65, 0x72, 0x00, 0x01, 0x00,
    0x00, 0x00, 0x00, 0x6e, 0x61, 0x6d, 0x65, 0x00, 0x73, 0x74, 0x72, 0x69, 0x6e, 0x67, 0x00, 0x01,
    0x00, 0x00, 0x00, 0x62, 0x70, 0x69, 0x78, 0x65, 0x6c, 0x41, 0x73, 0x70, 0x65, 0x63, 0x74, 0x52,
    0x61, 0x74, 0x69, 0x6f, 0x00, 0x66, 0x6c, 0x6f, 0x61, 0x74, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x80, 0x3f, 0x73, 0x63, 0x72, 0x65, 0x65, 0x6e, 0x57, 0x69, 0x6e, 0x64, 0x6f, 0x77, 0x43,
    0x65, 0x6e, 0x74, 0x65, 0x72, 0x00, 0x76, 0x32, 0x66, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x73, 0x63, 0x72, 0x65, 0x65, 0x6e, 0x57, 0x69, 0x6e, 0x64,
    0x6f, 0x77, 0x57, 0x69, 0x64, 0x74, 0x68, 0x00, 0x66, 0x6c, 0x6f, 0x61, 0x74, 0x00, 0x04, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x80, 0x3f, 0x74, 0x79, 0x70, 0x65, 0x00, 0x73, 0x74, 0x72, 0x69, 0x6e,
    0x67, 0x00, 0x0d, 0x00, 0x00, 0x00, 0x73, 0x63, 0x61, 0x6e, 0x6c, 0x69, 0x6e, 0x65, 0x69, 0x6d,
    0x61, 0x67, 0x65, 0x00, 0x00, 0x5e, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x79, 0x03, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x94, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xaf, 0x03, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0xca, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xe5, 0x03, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0f, 0x00, 0x00,
    0x00, 0x78, 0x5e, 0x63, 0x68, 0x20, 0x00, 0xf6, 0x3b, 0xe2, 0x85, 0x00, 0xf4, 0x5d, 0x1f, 0x00,
    0x00, 0x50, 0x80, 0x00, 0x2c, 0xd7, 0xa8, 0xc0, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
    0x0f, 0x00, 0x00, 0x00, 0x78, 0x5e, 0x63, 0x68, 0x20, 0x00, 0xf6, 0x3b, 0xe2, 0x85, 0x00, 0xf4,
    0x5d, 0x1f, 0xc0, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x0f, 0x00, 0x00, 0x00, 0x78,
    0x5e, 0x63, 0x68, 0x20, 0x00, 0xf6, 0x3b, 0xe2, 0x85, 0x00, 0xf4, 0x5d, 0x1f, 0xc0, 0x01, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0f, 0x00, 0x00, 0x00, 0x78, 0x5e, 0x63, 0x68, 0x20, 0x00,
    0xf6, 0x3b, 0xe2, 0x85, 0x00, 0xf4, 0x5d, 0x1f, 0xc0, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00,
    0x00, 0x0f, 0x00, 0x00, 0x00, 0x78, 0x5e, 0x63, 0x68, 0x20, 0x00, 0xf6, 0x3b, 0xe2, 0x85, 0x00,
    0xf4, 0x5d, 0x1f, 0xc0, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x0f, 0x00, 0x00, 0x00,
    0x78, 0x5e, 0x63, 0x68, 0x20, 0x00, 0xf6, 0x3b, 0xe2, 0x85, 0x00, 0xf4, 0x5d, 0x1f, 0xc0};

TEST(ExrRead, OversizedHeaderAttributesAreRefusedBeforeAllocation) {
  const std::vector<std::uint8_t> file(std::begin(kOversizedAttribute),
                                       std::end(kOversizedAttribute));
  EXPECT_FALSE(decode(file).has_value());
  EXPECT_FALSE(read_exr_layers(file, 0, {"R", "G", "B"}, {}).has_value());
  EXPECT_FALSE(exr_layer_list(file, {}).has_value() && read_exr_part_pixels(file, 0).has_value());
}

} // namespace
} // namespace codecs
