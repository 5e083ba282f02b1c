// The small readers: GIF frame counting and frame decoding, BMP colour tables, DDS header and
// block rules, PCX planes and palettes, and the reader error kinds.

#include "codecs/bmp.hpp"
#include "codecs/decode.hpp"
#include "codecs/gif.hpp"
#include "codecs/save.hpp"

#include "support/expected_matchers.hpp"

#include <cstring>
#include <gtest/gtest.h>

namespace codecs {
namespace {

using testing_support::HasErrorText;
using V = std::vector<std::uint8_t>;

// A 1x1 GIF whose frames each draw palette entry 1 (red) with the given delay (centiseconds);
// entry 0 is white.
V gif_with_frames(int frames, int delay = 0) {
  V f = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 255, 255, 255, 255, 0, 0};
  for (int i = 0; i < frames; ++i) {
    f.insert(f.end(), {0x21, 0xF9, 4, 0, static_cast<std::uint8_t>(delay), 0, 0, 0});
    // Clear code (4), index 1, end code (5) in 3-bit codes: 0b101'001'100 -> 0x4C 0x01.
    f.insert(f.end(), {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x4C, 0x01, 0});
  }
  f.push_back(0x3B);
  return f;
}

TEST(GifRead, FramesWarningFollowsTheCount) {
  auto one = decode_image(gif_with_frames(1), ImageFormat::Gif, {});
  ASSERT_TRUE(one) << one.error().display();
  EXPECT_EQ(one->samples, (V{255, 0, 0, 255}));
  EXPECT_TRUE(one->warnings.empty());
  auto three = decode_image(gif_with_frames(3), ImageFormat::Gif, {});
  ASSERT_TRUE(three);
  ASSERT_EQ(three->warnings.size(), 1u);
  EXPECT_EQ(three->warnings[0].display(), "only the first of 3 frames was imported");
  // Cut inside the second frame's data: counted without reaching the trailer.
  V cut = gif_with_frames(3);
  cut.resize(19 + 23 + 20);
  auto partial = decode_image(cut, ImageFormat::Gif, {});
  ASSERT_TRUE(partial);
  ASSERT_EQ(partial->warnings.size(), 1u);
  EXPECT_EQ(partial->warnings[0].display(), "only the first frame of the animation was imported");
}

TEST(GifRead, CountStopsAtAnOversizedColourTable) {
  V f = gif_with_frames(3);
  f[10] = 0x87; // 256 entries announced: the table runs past the file
  EXPECT_EQ(count_gif_frames(f).count, 0u);
  EXPECT_FALSE(count_gif_frames(f).trailer);
  EXPECT_EQ(count_gif_frames(V{'G', 'I', 'F'}).count, 0u);
}

TEST(GifRead, AllFramesWithDelaysAndTruncation) {
  auto frames = decode_gif_frames(gif_with_frames(3, 7), {});
  ASSERT_TRUE(frames) << frames.error().display();
  ASSERT_EQ(frames->size(), 3u);
  EXPECT_EQ((*frames)[2].delay_ms, 70u);
  EXPECT_EQ((*frames)[1].image.samples, (V{255, 0, 0, 255}));
  EXPECT_TRUE((*frames)[0].image.warnings.empty());
  V broken = gif_with_frames(4);
  broken.resize(broken.size() - 6); // inside the fourth frame
  auto kept = decode_gif_frames(broken, {});
  ASSERT_TRUE(kept);
  ASSERT_EQ(kept->size(), 3u);
  ASSERT_EQ((*kept)[0].image.warnings.size(), 1u);
  EXPECT_EQ((*kept)[0].image.warnings[0].kind, LoadWarning::Kind::DataEndsEarly);
  V first_broken = gif_with_frames(1);
  first_broken.resize(19 + 8 + 12);
  EXPECT_FALSE(decode_gif_frames(first_broken, {}));
  DecodeLimits tight;
  tight.max_alloc = 8;
  EXPECT_THAT(decode_gif_frames(gif_with_frames(3), tight),
              HasErrorText("limit exceeded: 3 frames of 1x1 exceed max_alloc 8"));
  DecodeLimits narrow;
  narrow.max_width = 0;
  EXPECT_THAT(decode_gif_frames(gif_with_frames(1), narrow),
              HasErrorText("limit exceeded: Image size exceeds limit"));
}

TEST(BmpRead, PaletteAndHeaderErrors) {
  auto image = new_flat_image(3, 2, ChannelLayout::Rgb, {SampleType::U8, V(18, 40)});
  auto bmp = save_image(*image, ImageFormat::Bmp, {});
  ASSERT_TRUE(bmp);
  auto palette = read_bmp_palette(*bmp);
  ASSERT_TRUE(palette);
  EXPECT_FALSE(palette->has_value());
  V cut(bmp->begin(), bmp->begin() + 20);
  EXPECT_THAT(read_bmp_palette(cut), HasErrorText("Bmp: malformed data: BMP header is truncated"));
  // A 2-colour bitmap: the table comes back as red, green, blue triples.
  V pal = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 62, 0, 0, 0, 40, 0, 0, 0, 1,    0, 0, 0,
           1,   0,   0, 0, 1, 0, 1, 0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0,    0, 0, 0,
           0,   0,   2, 0, 0, 0, 0, 0, 0, 0, 3,  2, 1, 0, 6,  5, 4, 0, 0x80, 0, 0, 0};
  auto colours = read_bmp_palette(pal);
  ASSERT_TRUE(colours && colours->has_value());
  EXPECT_EQ(**colours, (V{1, 2, 3, 4, 5, 6}));
  auto px = decode_image(pal, ImageFormat::Bmp, {});
  ASSERT_TRUE(px) << px.error().display();
  EXPECT_EQ(px->samples, (V{4, 5, 6}));
  pal[28] = 3; // 3 bits per pixel
  EXPECT_THAT(decode_image(pal, ImageFormat::Bmp, {}),
              HasErrorText("Bmp: BMP compression 0 with 3 bits"));
}

// A DDS file with the legacy header.
V dds(std::uint32_t w, std::uint32_t h, std::uint32_t pf_flags, std::uint32_t code_or_bits,
      std::array<std::uint32_t, 4> masks, std::size_t data) {
  V f(128 + data, 0);
  auto put = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
      f[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  std::memcpy(f.data(), "DDS ", 4);
  put(4, 124);
  put(12, h);
  put(16, w);
  put(80, pf_flags);
  put(pf_flags & 4 ? 84 : 88, code_or_bits);
  for (int i = 0; i < 4; ++i)
    put(92 + 4 * i, masks[i]);
  return f;
}

constexpr std::uint32_t kDxt1 = 0x31545844, kDxt5 = 0x35545844;

TEST(DdsRead, MaskedAndBlockPixels) {
  V rgb565 = dds(2, 1, 0x40, 16, {0xF800, 0x07E0, 0x001F, 0}, 4);
  rgb565[128] = 0x00, rgb565[129] = 0xF8; // red 31
  rgb565[130] = 0x00, rgb565[131] = 0x80; // red 16
  auto image = decode_image(rgb565, ImageFormat::Dds, {});
  ASSERT_TRUE(image) << image.error().display();
  EXPECT_EQ(image->layout, ChannelLayout::Rgb);
  EXPECT_EQ(image->samples, (V{255, 0, 0, 132, 0, 0}));
  auto lum_alpha =
      decode_image(dds(1, 1, 0x20001, 16, {0xFF, 0, 0, 0xFF00}, 2), ImageFormat::Dds, {});
  ASSERT_TRUE(lum_alpha);
  EXPECT_EQ(lum_alpha->layout, ChannelLayout::GrayA);
  auto lum = decode_image(dds(1, 1, 0x20000, 8, {0xFF, 0, 0, 0}, 1), ImageFormat::Dds, {});
  ASSERT_TRUE(lum);
  EXPECT_EQ(lum->layout, ChannelLayout::Gray);
  // 5x3 DXT1: two blocks; colour 0 <= colour 1 with index 3 is transparent black.
  V block = {0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  V dxt1 = dds(5, 3, 0x4, kDxt1, {}, 16);
  std::copy(block.begin(), block.end(), dxt1.begin() + 128);
  std::copy(block.begin(), block.end(), dxt1.begin() + 136);
  auto blocks = decode_image(dxt1, ImageFormat::Dds, {});
  ASSERT_TRUE(blocks) << blocks.error().display();
  EXPECT_EQ(blocks->samples, V(5 * 3 * 4, 0));
  // The same colour block in DXT5 is four-colour: index 3 is opaque.
  V dxt5 = dds(4, 4, 0x4, kDxt5, {}, 16);
  dxt5[128] = 255; // alpha endpoints 255, 0, indices 0: opaque
  std::copy(block.begin(), block.end(), dxt5.begin() + 136);
  auto four = decode_image(dxt5, ImageFormat::Dds, {});
  ASSERT_TRUE(four);
  EXPECT_EQ(four->samples[3], 255);
  EXPECT_EQ(four->samples[0], (0 + 2 * 255 + 1) / 3);
  // Trailing mip levels change nothing.
  V with_mips = dxt5;
  with_mips.resize(with_mips.size() + 8, 0xAB);
  EXPECT_EQ(decode_image(with_mips, ImageFormat::Dds, {})->samples, four->samples);
}

TEST(DdsRead, Refusals) {
  V wrong_size = dds(1, 1, 0x40, 32, {0xFF, 0xFF00, 0xFF0000, 0}, 4);
  wrong_size[4] = 128;
  EXPECT_THAT(decode_image(wrong_size, ImageFormat::Dds, {}),
              HasErrorText("Dds: malformed data: header size is not 124"));
  V volume = dds(1, 1, 0x40, 32, {0xFF, 0xFF00, 0xFF0000, 0}, 4);
  volume[24] = 4;
  EXPECT_TRUE(decode_image(volume, ImageFormat::Dds, {})); // depth flag clear: a 2-D texture
  volume[10] = 0x80;                                       // flags |= 0x800000
  EXPECT_THAT(decode_image(volume, ImageFormat::Dds, {}),
              HasErrorText("Dds: volume textures are not supported"));
  V cube = dds(1, 1, 0x40, 32, {0xFF, 0xFF00, 0xFF0000, 0}, 4);
  cube[113] = 0x02;
  EXPECT_THAT(decode_image(cube, ImageFormat::Dds, {}),
              HasErrorText("Dds: cubemaps are not supported"));
  V short_dxt5 = dds(8, 4, 0x4, kDxt5, {}, 31);
  EXPECT_THAT(decode_image(short_dxt5, ImageFormat::Dds, {}),
              HasErrorText("Dds: malformed data: truncated pixel data: 32 bytes needed"));
  EXPECT_THAT(decode_image(dds(1, 1, 0x4, 0x32545844, {}, 8), ImageFormat::Dds, {}),
              HasErrorText("Dds: premultiplied-alpha DXT2/DXT4 textures are not supported"));
  EXPECT_THAT(decode_image(dds(1, 1, 0x4, 0x31495441, {}, 8), ImageFormat::Dds, {}),
              HasErrorText("Dds: compression `ATI1` is not supported (DXT1, DXT3 and DXT5 are)"));
  EXPECT_THAT(decode_image(dds(1, 1, 0x40, 16, {0xF0F0, 0, 0, 0}, 2), ImageFormat::Dds, {}),
              HasErrorText("Dds: malformed data: channel mask 0xf0f0 is not a contiguous field "
                           "of a 16-bit pixel"));
  EXPECT_THAT(decode_image(dds(1, 1, 0x40, 12, {0xF, 0, 0, 0}, 2), ImageFormat::Dds, {}),
              HasErrorText("Dds: malformed data: 12 bits per pixel is not 8, 16, 24 or 32"));
  EXPECT_THAT(decode_image(dds(1, 1, 0x2, 8, {}, 2), ImageFormat::Dds, {}),
              HasErrorText("Dds: pixel format flags 0x2 are not RGB, luminance or a supported "
                           "compression"));
  EXPECT_THAT(decode_image(V{'D', 'D', 'S'}, ImageFormat::Dds, {}),
              HasErrorText("Dds: malformed data: missing the `DDS ` signature"));
}

// A PCX header with one run-length coded body.
V pcx(int bits, int planes, std::uint16_t w, std::uint16_t h, std::uint16_t line, const V &body) {
  V f(128, 0);
  f[0] = 0x0A, f[1] = 5, f[2] = 1, f[3] = static_cast<std::uint8_t>(bits);
  f[8] = static_cast<std::uint8_t>(w - 1), f[10] = static_cast<std::uint8_t>(h - 1);
  f[65] = static_cast<std::uint8_t>(planes);
  f[66] = static_cast<std::uint8_t>(line);
  for (int i = 0; i < 16; ++i) // entry i is (i, 2i, 3i); entry 1 is white
    f[16 + 3 * i] = f[17 + 3 * i] = f[18 + 3 * i] = static_cast<std::uint8_t>(i * 16);
  f[19] = f[20] = f[21] = 255;
  f.insert(f.end(), body.begin(), body.end());
  return f;
}

TEST(PcxRead, PlanesPalettesAndRuns) {
  auto mono = decode_image(pcx(1, 1, 2, 1, 1, {0x80}), ImageFormat::Pcx, {});
  ASSERT_TRUE(mono) << mono.error().display();
  EXPECT_EQ(mono->samples, (V{255, 255, 255, 0, 0, 0}));
  // Four 1-bit planes: plane 0 gives the lowest index bit -> index 0b0101 = 5.
  auto planes = decode_image(pcx(1, 4, 1, 1, 1, {0x80, 0x00, 0x80, 0x00}), ImageFormat::Pcx, {});
  ASSERT_TRUE(planes);
  EXPECT_EQ(planes->samples, (V{80, 80, 80}));
  V gray = pcx(8, 1, 2, 1, 2, {0xC2, 77});
  EXPECT_THAT(decode_image(gray, ImageFormat::Pcx, {}),
              HasErrorText("Pcx: malformed data: 8-bit indexed PCX has no 256-colour palette"));
  gray[68] = 2;
  EXPECT_EQ(decode_image(gray, ImageFormat::Pcx, {})->samples, (V{77, 77, 77, 77, 77, 77}));
  for (const V &body : {V{0xC0, 1}, V{0xC5, 1}})
    EXPECT_THAT(
        decode_image(pcx(8, 3, 3, 1, 3, body), ImageFormat::Pcx, {}),
        HasErrorText("Pcx: malformed data: RLE packet crosses a scanline or has zero length"));
  EXPECT_THAT(decode_image(pcx(8, 3, 3, 1, 3, {1, 2}), ImageFormat::Pcx, {}),
              HasErrorText("Pcx: malformed data: truncated pixel RLE"));
  V dpi = pcx(1, 1, 2, 1, 1, {0x80});
  dpi[12] = 44, dpi[13] = 1; // 300 x 0
  EXPECT_FALSE(decode_image(dpi, ImageFormat::Pcx, {})->metadata.resolution);
  dpi[14] = 72;
  EXPECT_EQ(decode_image(dpi, ImageFormat::Pcx, {})->metadata.resolution, (Resolution{300, 72}));
}

// Data that stops inside a line: after a whole packet, or between a count byte and its value;
// with a trailing palette the data stops at the palette marker.
TEST(PcxRead, TruncatedRuns) {
  V palette(769, 0);
  palette[0] = 0x0C;
  V count_before_palette = pcx(8, 1, 2, 1, 2, {0xC2});
  count_before_palette.insert(count_before_palette.end(), palette.begin(), palette.end());
  const std::pair<V, const char *> cases[] = {
      {pcx(8, 3, 3, 1, 3, {1, 2}), "truncated pixel RLE"},
      {pcx(8, 3, 3, 1, 3, {0xC3, 1, 0xC2}), "truncated RLE packet"},
      {pcx(8, 3, 3, 1, 3, {0xC1}), "truncated RLE packet"},
      {count_before_palette, "truncated RLE packet"},
  };
  for (const auto &[file, text] : cases)
    EXPECT_THAT(decode_image(file, ImageFormat::Pcx, {}),
                HasErrorText(std::string("Pcx: malformed data: ") + text))
        << file.size() << " bytes";
}

TEST(PcxRead, RefusedHeaders) {
  const char *text = "Pcx: malformed data: invalid PCX header or unsupported pixel layout";
  V ok = pcx(8, 3, 1, 1, 1, {1, 2, 3});
  ASSERT_TRUE(decode_image(ok, ImageFormat::Pcx, {}));
  for (auto change : std::initializer_list<std::pair<int, int>>{
           {1, 1}, {1, 4}, {2, 0}, {3, 16}, {65, 2}, {66, 0}}) {
    V bad = ok;
    bad[change.first] = static_cast<std::uint8_t>(change.second);
    EXPECT_THAT(decode_image(bad, ImageFormat::Pcx, {}), HasErrorText(text)) << change.first;
  }
}

TEST(ReaderErrors, KindsAndLimits) {
  V tga(18 + 3, 0);
  tga[2] = 1; // colour-mapped without a map
  tga[12] = tga[14] = 1, tga[16] = 8;
  EXPECT_THAT(
      decode_image(tga, ImageFormat::Tga, {}),
      HasErrorText("Tga: malformed data: Color map type must be 1 for color mapped images"));
  tga[2] = 5;
  EXPECT_THAT(decode_image(tga, ImageFormat::Tga, {}), HasErrorText("Tga: Targa image type 5"));
  tga[2] = 2, tga[12] = 0;
  EXPECT_THAT(decode_image(tga, ImageFormat::Tga, {}),
              HasErrorText("Tga: malformed data: Invalid empty image"));
  V bmp = {'B', 'M', 0, 0,    0,    0,    0, 0, 0, 0, 54, 0, 0, 0,  40,
           0,   0,   0, 0xE0, 0x93, 0x04, 0, 1, 0, 0, 0,  1, 0, 24, 0};
  bmp.resize(60, 0);
  EXPECT_THAT(decode_image(bmp, ImageFormat::Bmp, {}),
              HasErrorText("limit exceeded: dimensions 300000x1 exceed max 262144x262144"));
  const std::string hdr = "#?RADIANCE\nFORMAT=32-bit_rle_xyze\n\n-Y 1 +X 1\n";
  EXPECT_THAT(decode_image({reinterpret_cast<const std::uint8_t *>(hdr.data()), hdr.size()},
                           ImageFormat::Hdr, {}),
              HasErrorText("Hdr: Radiance HDR pixel format 32-bit_rle_xyze"));
}

} // namespace
} // namespace codecs
