#include "codecs/decode.hpp"
#include "codecs/png.hpp"
#include "codecs/save.hpp"

#include "png_builder.hpp"
#include "support/expected_matchers.hpp"

#include <algorithm>
#include <gtest/gtest.h>

namespace codecs {
namespace {

using namespace codecs::testing;
using testing_support::HasErrorText;

std::vector<std::uint8_t>
gray_png(const std::vector<std::pair<const char *, std::vector<std::uint8_t>>> &extra,
         bool with_end = true) {
  auto png = png_signature();
  add_chunk(png, "IHDR", ihdr(2, 1, 8, 0));
  for (const auto &[type, data] : extra)
    add_chunk(png, type, data);
  add_chunk(png, "IDAT", idat({{10, 20}}));
  if (with_end)
    add_chunk(png, "IEND", {});
  return png;
}

std::vector<std::uint8_t> phys(std::uint32_t x, std::uint32_t y, std::uint8_t unit) {
  auto d = be32(x);
  auto yy = be32(y);
  d.insert(d.end(), yy.begin(), yy.end());
  d.push_back(unit);
  return d;
}

TEST(PngDecode, PhysicalDimensionsToDpi) {
  auto r96 = decode_image(gray_png({{"pHYs", phys(3780, 3780, 1)}}), ImageFormat::Png, {});
  ASSERT_TRUE(r96);
  EXPECT_EQ(r96->metadata.resolution, (Resolution{96, 96}));
  auto r76 = decode_image(gray_png({{"pHYs", phys(3000, 3000, 1)}}), ImageFormat::Png, {});
  EXPECT_FLOAT_EQ(r76->metadata.resolution->x, static_cast<float>(3000 * double(0.0254f)));
  auto aspect = decode_image(gray_png({{"pHYs", phys(3000, 3000, 0)}}), ImageFormat::Png, {});
  EXPECT_FALSE(aspect->metadata.resolution);
}

TEST(PngDecode, XmpResolutionFillsInWhenPhysIsAbsent) {
  const std::string xmp = R"(<x tiff:XResolution="150/1" tiff:YResolution="150/1"/>)";
  const std::string keyword = "XML:com.adobe.xmp";
  std::vector<std::uint8_t> itxt(keyword.begin(), keyword.end());
  itxt.insert(itxt.end(), {0, 0, 0, 0, 0});
  itxt.insert(itxt.end(), xmp.begin(), xmp.end());
  auto img = decode_image(gray_png({{"iTXt", itxt}, {"tEXt", text_data("Title", "caf\xe9")}}),
                          ImageFormat::Png, {});
  ASSERT_TRUE(img);
  EXPECT_EQ(img->metadata.xmp, xmp);
  EXPECT_EQ(img->metadata.resolution, (Resolution{150, 150}));
  ASSERT_EQ(img->metadata.text.size(), 1u);
  EXPECT_EQ(img->metadata.text[0].value, "caf\xc3\xa9"); // Latin-1 read as UTF-8
  auto both =
      decode_image(gray_png({{"pHYs", phys(3780, 3780, 1)}, {"iTXt", itxt}}), ImageFormat::Png, {});
  EXPECT_EQ(both->metadata.resolution, (Resolution{96, 96}));
}

// A text chunk whose checksum does not match its bytes is left out; the others are read.
TEST(PngDecode, TextWithABadChecksumIsLeftOut) {
  std::vector<std::uint8_t> png =
      gray_png({{"tEXt", text_data("Title", "kept")}, {"tEXt", text_data("Author", "dropped")}});
  const std::string author = "Author";
  const auto at = std::search(png.begin(), png.end(), author.begin(), author.end());
  ASSERT_NE(at, png.end());
  *at = 'a'; // the stored checksum no longer matches
  const auto image = decode_image(png, ImageFormat::Png, {});
  ASSERT_TRUE(image);
  ASSERT_EQ(image->metadata.text.size(), 1u);
  EXPECT_EQ(image->metadata.text[0].key, "Title");
  EXPECT_EQ(image->metadata.text[0].value, "kept");
}

TEST(PngDecode, AnimationFrameCount) {
  auto actl = be32(5);
  auto plays = be32(0);
  actl.insert(actl.end(), plays.begin(), plays.end());
  auto hidden = decode_image(gray_png({{"acTL", actl}}), ImageFormat::Png, {});
  ASSERT_TRUE(hidden);
  ASSERT_EQ(hidden->warnings.size(), 1u);
  EXPECT_EQ(hidden->warnings[0].display(), "only the first of 6 frames was imported");
  auto first = decode_image(gray_png({{"acTL", actl}, {"fcTL", std::vector<std::uint8_t>(26)}}),
                            ImageFormat::Png, {});
  ASSERT_TRUE(first);
  EXPECT_EQ(first->warnings[0].display(), "only the first of 5 frames was imported");
}

// libpng reads an IHDR behind another chunk: the decode limits still apply to its size.
TEST(PngDecode, LimitsHoldForAHeaderBehindAnotherChunk) {
  std::vector<std::vector<std::uint8_t>> rows(40, std::vector<std::uint8_t>(50, 7));
  auto png = png_signature();
  add_chunk(png, "fcTL", std::vector<std::uint8_t>(26));
  add_chunk(png, "IHDR", ihdr(50, 40, 8, 0));
  add_chunk(png, "IDAT", idat(rows));
  add_chunk(png, "IEND", {});
  ASSERT_TRUE(decode_image(png, ImageFormat::Png, {}));
  DecodeLimits small;
  small.max_pixels = 1000;
  EXPECT_THAT(decode_png(png, small), HasErrorText("limit exceeded: 2000 pixels exceed max 1000"));
  DecodeLimits narrow;
  narrow.max_width = 49; // libpng itself refuses the header before sizing its rows
  EXPECT_FALSE(decode_png(png, narrow));
}

TEST(PngDecode, SamplesAndTruncation) {
  auto png = png_signature();
  add_chunk(png, "IHDR", ihdr(1, 1, 16, 0));
  add_chunk(png, "IDAT", idat({{0x12, 0x34}}));
  add_chunk(png, "IEND", {});
  auto g16 = decode_image(png, ImageFormat::Png, {});
  ASSERT_TRUE(g16);
  EXPECT_EQ(g16->samples, (std::vector<std::uint8_t>{0x34, 0x12}));

  auto pal = png_signature();
  add_chunk(pal, "IHDR", ihdr(1, 1, 8, 3));
  add_chunk(pal, "PLTE", {1, 2, 3});
  add_chunk(pal, "tRNS", {7});
  add_chunk(pal, "IDAT", idat({{0}}));
  add_chunk(pal, "IEND", {});
  auto rgba = decode_image(pal, ImageFormat::Png, {});
  ASSERT_TRUE(rgba);
  EXPECT_EQ(rgba->layout, ChannelLayout::Rgba);
  EXPECT_EQ(rgba->samples, (std::vector<std::uint8_t>{1, 2, 3, 7}));

  EXPECT_TRUE(decode_image(gray_png({}, false), ImageFormat::Png, {})); // no IEND: still decodes
  auto cut = gray_png({});
  cut.resize(cut.size() - 12 - 8); // inside the image data
  auto broken = decode_image(cut, ImageFormat::Png, {});
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().kind, CodecError::Kind::Malformed);
}

FlatImage rgb(std::uint32_t w, std::uint32_t h) {
  std::vector<std::uint8_t> s(std::size_t{w} * h * 3);
  for (std::size_t i = 0; i < s.size(); ++i)
    s[i] = static_cast<std::uint8_t>(i * 31 + i / 7);
  return *new_flat_image(w, h, ChannelLayout::Rgb, FlatSamples{SampleType::U8, s});
}

std::vector<std::uint8_t> chunk_of(const std::vector<std::uint8_t> &png, const std::string &type) {
  for (auto &[t, d] : png_chunks(png))
    if (t == type)
      return d;
  return {};
}

std::vector<std::uint8_t> inflate_all(const std::vector<std::uint8_t> &z, std::size_t size) {
  std::vector<std::uint8_t> out(size + 16);
  uLongf n = out.size();
  EXPECT_EQ(uncompress(out.data(), &n, z.data(), static_cast<uLong>(z.size())), Z_OK);
  out.resize(n);
  return out;
}

TEST(PngWrite, CompressionModes) {
  SaveOptions stored;
  stored.png_compression = 0;
  const auto img = rgb(7, 5);
  auto none = write_png(img, SampleType::U8, ChannelLayout::Rgb, stored);
  ASSERT_TRUE(none);
  const auto raw = inflate_all(chunk_of(*none, "IDAT"), 5 * 22);
  ASSERT_EQ(raw.size(), 5u * 22);
  for (int y = 0; y < 5; ++y)
    EXPECT_EQ(raw[y * 22], 0) << "row " << y;
  EXPECT_EQ(chunk_of(*none, "IDAT")[2] & 0x06, 0); // first deflate block is stored

  // Exactly 4 MiB of samples takes the banded path with a level-6 zlib header.
  std::vector<std::uint8_t> big(4'194'304, 0);
  for (std::size_t i = 0; i < big.size(); ++i)
    big[i] = static_cast<std::uint8_t>((i * 7) >> 3);
  auto large = *new_flat_image(1024, 1024, ChannelLayout::Rgba, FlatSamples{SampleType::U8, big});
  auto banded = write_png(large, SampleType::U8, ChannelLayout::Rgba, SaveOptions{});
  ASSERT_TRUE(banded);
  int idats = 0;
  for (auto &[t, d] : png_chunks(*banded))
    idats += t == "IDAT";
  EXPECT_EQ(idats, 1);
  const auto stream = chunk_of(*banded, "IDAT");
  EXPECT_EQ(stream[0], 0x78);
  EXPECT_EQ(stream[1], 0x9C);
  auto back = decode_image(*banded, ImageFormat::Png, {});
  ASSERT_TRUE(back);
  EXPECT_EQ(back->samples, big);
}

TEST(PngWrite, InterlacedSinglePixel) {
  SaveOptions o;
  o.png_interlace = true;
  auto png = write_png(rgb(1, 1), SampleType::U8, ChannelLayout::Rgb, o);
  ASSERT_TRUE(png);
  const auto raw = inflate_all(chunk_of(*png, "IDAT"), 4);
  EXPECT_EQ(raw, (std::vector<std::uint8_t>{0, rgb(1, 1).samples[0], rgb(1, 1).samples[1],
                                            rgb(1, 1).samples[2]}));
}

TEST(PngWrite, MetadataChunks) {
  auto img = rgb(2, 2);
  img.metadata.resolution = Resolution{72, 72};
  img.metadata.text = {{"", "empty key"},        {std::string(80, 'k'), "long key"},
                       {"a\tb", "tab"},          {"Wide", "\xe2\x82\xac"},
                       {"Latin", "caf\xc3\xa9"}, {"Cl\xc3\xa9", "v"}};
  SaveOptions o;
  o.png_stereo = 1;
  auto png = write_png(img, SampleType::U8, ChannelLayout::Rgb, o);
  ASSERT_TRUE(png);
  const auto chunks = png_chunks(*png);
  std::vector<std::string> order;
  for (auto &[t, d] : chunks)
    order.push_back(t);
  EXPECT_EQ(chunk_of(*png, "pHYs"), phys(2835, 2835, 1));
  EXPECT_EQ(chunk_of(*png, "sTER"), std::vector<std::uint8_t>{1});
  const auto ster = std::find(order.begin(), order.end(), "sTER");
  EXPECT_LT(ster, std::find(order.begin(), order.end(), "IDAT"));
  EXPECT_EQ(std::count(order.begin(), order.end(), "tEXt"), 2);
  auto back = decode_image(*png, ImageFormat::Png, {});
  ASSERT_TRUE(back);
  ASSERT_EQ(back->metadata.text.size(), 3u);
  EXPECT_EQ(back->metadata.text[0], (TextEntry{"Wide", "\xe2\x82\xac"}));
  EXPECT_EQ(back->metadata.text[1], (TextEntry{"Latin", "caf\xc3\xa9"}));
  EXPECT_EQ(back->metadata.text[2], (TextEntry{"Cl\xc3\xa9", "v"}));
  EXPECT_EQ(std::count(order.begin(), order.end(), "iTXt"), 1);
  img.metadata.resolution = Resolution{0, 72};
  EXPECT_TRUE(chunk_of(*write_png(img, SampleType::U8, ChannelLayout::Rgb, {}), "pHYs").empty());
}

TEST(PngWriteIndexed, PaletteAndTransparency) {
  const std::vector<std::array<std::uint8_t, 3>> palette = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}};
  const std::vector<std::uint8_t> idx = {0, 1, 2, 1};
  auto png = write_png_indexed(2, 2, idx, palette, true, 1, {}, 2);
  ASSERT_TRUE(png);
  EXPECT_EQ(chunk_of(*png, "tRNS"), (std::vector<std::uint8_t>{255, 0}));
  auto img = decode_image(*png, ImageFormat::Png, {});
  ASSERT_TRUE(img);
  EXPECT_EQ(img->layout, ChannelLayout::Rgba);
  EXPECT_EQ(img->samples[4 + 3], 0);
  EXPECT_TRUE(chunk_of(*write_png_indexed(2, 2, idx, palette, true, 5, {}, 2), "tRNS").empty());
  EXPECT_THAT(
      write_png_indexed(2, 2, std::vector<std::uint8_t>{0, 1, 3, 1}, palette, false, 0, {}, 2),
      HasErrorText("invalid image: palette must have 1..=256 entries covering every index"));
  EXPECT_THAT(write_png_indexed(2, 2, std::vector<std::uint8_t>{0, 1, 2}, palette, false, 0, {}, 2),
              HasErrorText("invalid image: index data does not match the size"));
}

} // namespace
} // namespace codecs
