/*
 * Small TIFF files built by hand, and images saved by the library itself, are decoded and compared
 * with samples, layouts, warnings and error texts worked out in advance. The reading tests change
 * a list of tags, have make_tiff turn it into a file and pass that to the page reader. The writing
 * tests go from save_image back through decode_image, and one also opens the directory, because
 * the strip layout does not show in decoded samples. The tests share no state, but several replace
 * tags by index and so depend on the order page_tags gives them.
 */
#include "codecs/decode.hpp"
#include "codecs/save.hpp"
#include "codecs/tiff.hpp"

#include "support/expected_matchers.hpp"
#include "tiff_builder.hpp"
#include "tiff_ifd.hpp"
#include "tiff_metadata.hpp"

#include <cstring>
#include <gtest/gtest.h>

namespace codecs {
namespace {

using namespace codecs::testing;
using testing_support::HasErrorText;

// Leaving out the page is different from asking for page 0: without a number the reader looks for
// a full-size page, as PageChoiceAndCount shows.
CodecResult<FlatImage> read(const std::vector<std::uint8_t> &file,
                            std::optional<std::uint32_t> page = {}) {
  return read_tiff_page(file, page, DecodeLimits{});
}

std::vector<std::uint16_t> u16s(const FlatImage &img) {
  // Copies the bytes into real 16-bit values instead of casting the pointer, so neither alignment
  // nor aliasing matters. The samples are taken to be in the machine's byte order, and an odd last
  // byte would be left out.
  std::vector<std::uint16_t> out(img.samples.size() / 2);
  std::memcpy(out.data(), img.samples.data(), out.size() * 2);
  return out;
}

TEST(TiffPages, CameraRawIsRefused) {
  auto cfa = page_tags(1, 1, {8}, 32803);
  auto file = make_tiff({{cfa, {0}}});
  EXPECT_THAT(read(file),
              HasErrorText("Tiff: camera raw files (such as CR2, NEF, ARW or DNG) are not "
                           "flat images; decode them with lumivandre-raw"));
  // The first page is an ordinary grey one; the DNG version tag in the second directory is enough
  // to have the whole file refused.
  auto dng = page_tags(1, 1, {8}, 1);
  dng.push_back({50706, 1, 4, {1, 4, 0, 0}});
  EXPECT_FALSE(read(make_tiff({{page_tags(1, 1, {8}, 1), {0}}, {dng, {0}}})));
}

TEST(TiffPages, PageChoiceAndCount) {
  auto thumb = page_tags(1, 1, {8}, 1);
  // Bit 0 of tag 254 marks a reduced-size image. Without a page number the reader passes over it
  // and takes the 2-pixel page, while an explicit page 0 still returns the thumbnail.
  thumb.push_back(long_tag(254, 1));
  auto file = make_tiff({{thumb, {7}}, {page_tags(2, 1, {8}, 1), {1, 2}}});
  auto full = read(file);
  ASSERT_TRUE(full);
  EXPECT_EQ(full->width, 2u);
  auto first = read(file, 0);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->width, 1u);
  EXPECT_THAT(
      read(make_tiff({{page_tags(1, 1, {8}, 1), {0}},
                      {page_tags(1, 1, {8}, 1), {0}},
                      {page_tags(1, 1, {8}, 1), {0}}}),
           5),
      HasErrorText("invalid image: TIFF page 5 does not exist (the file has 3 directories)"));
  auto two = read(make_tiff({{page_tags(1, 1, {8}, 1), {0}}, {page_tags(1, 1, {8}, 1), {0}}}));
  ASSERT_TRUE(two);
  ASSERT_EQ(two->warnings.size(), 1u);
  EXPECT_EQ(two->warnings[0].display(), "only the first of 2 pages was imported");
  // The chain cannot be counted here, so the warning speaks of the first page without the total
  // that the two-page file above gets.
  auto looped =
      read(make_tiff({{page_tags(1, 1, {8}, 1), {0}}, {page_tags(1, 1, {8}, 1), {0}}}, true));
  ASSERT_TRUE(looped);
  EXPECT_EQ(looped->warnings[0].display(), "only the first page of the file was imported");
}

TEST(TiffPages, SampleShapeErrors) {
  EXPECT_THAT(read(make_tiff({{page_tags(1, 1, {8, 8, 16}, 2), std::vector<std::uint8_t>(4)}})),
              HasErrorText("Tiff: mixed bits per sample [8, 8, 16]"));
  EXPECT_THAT(read(make_tiff({{page_tags(1, 1, {8}, 1, 2), {0}}})),
              HasErrorText("Tiff: signed integer samples"));
  EXPECT_THAT(read(make_tiff({{page_tags(1, 1, {8, 8, 8}, 6), {0, 0, 0}}})),
              HasErrorText("Tiff: colour type YCbCr(8)"));
  // Planar storage and a palette together end in an error about the sample count, although the
  // colour map has its full 3 x 16 values.
  auto planar_palette = page_tags(2, 1, {4}, 3);
  planar_palette.push_back(short_tag(284, {2}));
  planar_palette.push_back(short_tag(320, std::vector<std::uint16_t>(48, 0)));
  EXPECT_THAT(read(make_tiff({{planar_palette, {0}}})),
              HasErrorText("Tiff: malformed data: fewer samples than the colour type needs"));
}

TEST(TiffPages, DecoderFailuresByKind) {
  auto jp2 = page_tags(1, 1, {8}, 1);
  // Index 3 is the compression entry in the list from page_tags, and the same holds for the LZW
  // case below. If that order changes, these lines overwrite another tag.
  jp2[3] = short_tag(259, {34712}); // a compression libtiff cannot decode
  auto unsupported = read(make_tiff({{jp2, {0, 0, 0, 0}}}));
  ASSERT_FALSE(unsupported);
  EXPECT_EQ(unsupported.error().kind, CodecError::Kind::Decode);
  auto lzw = page_tags(4, 1, {8}, 1);
  lzw[3] = short_tag(259, {5});
  // LZW codes start out 9 bits wide, so a run of ones gives code 511 before the table has grown
  // that far. Such broken data counts as Malformed, whereas a compression the library lacks counts
  // as Decode.
  auto damaged = read(make_tiff({{lzw, {0xFF, 0xFF, 0xFF, 0xFF}}}));
  ASSERT_FALSE(damaged);
  EXPECT_EQ(damaged.error().kind, CodecError::Kind::Malformed);
}

TEST(TiffPages, BilevelWhiteIsZeroAndGreyAlpha) {
  auto fax = read(make_tiff({{page_tags(2, 1, {1}, 0), {0x40}}})); // pixels 0, 1
  ASSERT_TRUE(fax);
  EXPECT_EQ(fax->samples, (std::vector<std::uint8_t>{255, 0}));
  // No ExtraSamples tag is present, and the second sample is then taken as alpha. With the tag set
  // to 0 (unspecified) below, that sample is dropped and only the grey 10 is left.
  auto ga = read(make_tiff({{page_tags(1, 1, {8, 8}, 1), {10, 20}}}));
  ASSERT_TRUE(ga);
  EXPECT_EQ(ga->layout, ChannelLayout::GrayA);
  auto grey_extra = page_tags(1, 1, {8, 8}, 1);
  grey_extra.push_back(short_tag(338, {0}));
  auto g = read(make_tiff({{grey_extra, {10, 20}}}));
  ASSERT_TRUE(g);
  EXPECT_EQ(g->layout, ChannelLayout::Gray);
  EXPECT_EQ(g->samples, std::vector<std::uint8_t>{10});
}

TEST(TiffPages, AlphaSamples) {
  auto five = page_tags(1, 1, {8, 8, 8, 8, 8}, 2);
  five.push_back(short_tag(338, {0, 2}));
  auto shifted = read(make_tiff({{five, {1, 2, 3, 4, 5}}}));
  ASSERT_TRUE(shifted);
  EXPECT_EQ(shifted->layout, ChannelLayout::Rgba);
  EXPECT_EQ(shifted->samples, (std::vector<std::uint8_t>{1, 2, 3, 5}));
  auto assoc = page_tags(2, 1, {8, 8, 8, 8}, 2);
  assoc.push_back(short_tag(338, {1}));
  // Associated colours are divided by their alpha: 64 * 255 / 128 = 127.5, which rounds to 128.
  // The second pixel has alpha 0, so its 50, 60 and 70 become 0 and no division takes place.
  auto un = read(make_tiff({{assoc, {64, 0, 0, 128, 50, 60, 70, 0}}}));
  ASSERT_TRUE(un);
  EXPECT_EQ(un->samples, (std::vector<std::uint8_t>{128, 0, 0, 128, 0, 0, 0, 0}));
}

TEST(TiffPages, PaletteAndWideSamples) {
  auto pal = page_tags(2, 1, {4}, 3);
  std::vector<std::uint16_t> map(48, 0);
  // The map has 16 reds, then 16 greens, then 16 blues, hence the 16 + 1 for the green of index 1.
  // Entries are cut to their high byte: 0xAB00 gives 0xAB, where a rounded division by 257 would
  // give 0xAA.
  map[1] = 0x1234;      // red of index 1
  map[16 + 1] = 0xAB00; // green of index 1
  pal.push_back(short_tag(320, map));
  auto p = read(make_tiff({{pal, {0x01}}})); // indices 0, 1
  ASSERT_TRUE(p);
  EXPECT_EQ(p->layout, ChannelLayout::Rgb);
  EXPECT_EQ(p->samples, (std::vector<std::uint8_t>{0, 0, 0, 0x12, 0xAB, 0}));

  // The four bytes are 0x12345678 stored low byte first. The result has 16 bits and keeps the
  // upper half, 0x1234.
  auto u32 = read(make_tiff({{page_tags(1, 1, {32}, 1), {0x78, 0x56, 0x34, 0x12}}}));
  ASSERT_TRUE(u32);
  EXPECT_EQ(u32->sample_type, SampleType::U16);
  EXPECT_EQ(u16s(*u32), std::vector<std::uint16_t>{0x1234});
  // 0.25 is exact in both double and float, so the narrowed sample can be compared for equality.
  const double d = 0.25;
  std::vector<std::uint8_t> raw(8);
  std::memcpy(raw.data(), &d, 8);
  auto f64 = read(make_tiff({{page_tags(1, 1, {64}, 1, 3), raw}}));
  ASSERT_TRUE(f64);
  EXPECT_EQ(f64->sample_type, SampleType::F32);
  float f;
  std::memcpy(&f, f64->samples.data(), 4);
  EXPECT_EQ(f, 0.25f);
}

TEST(TiffPages, LabEncodings) {
  auto lab8 = read(make_tiff({{page_tags(1, 1, {8, 8, 8}, 8), {50, 255, 0}}}));
  ASSERT_TRUE(lab8);
  EXPECT_EQ(lab8->layout, ChannelLayout::Lab);
  // L is kept, while a and b are signed bytes moved up by 128: 255 means -1 and gives 127, 0 gives
  // 128.
  EXPECT_EQ(lab8->samples, (std::vector<std::uint8_t>{50, 127, 128}));
  // Here a is a signed 16-bit 0, the neutral value, and comes out as 32896, which is 128 * 257.
  // The 16-bit ICC form below stores neutral as 0x8000, and 32768 * 257 / 256 is 32896 as well, so
  // both encodings meet at one neutral point.
  auto lab16 = read(make_tiff({{page_tags(1, 1, {16, 16, 16}, 8), {0, 0x80, 0, 0, 0, 0}}}));
  ASSERT_TRUE(lab16);
  EXPECT_EQ(u16s(*lab16)[1], 32896);
  auto icclab = read(make_tiff({{page_tags(1, 1, {16, 16, 16}, 9), {0, 0x80, 0, 0x80, 0, 0x80}}}));
  ASSERT_TRUE(icclab);
  EXPECT_EQ(u16s(*icclab)[1], 32896);
}

TEST(TiffPages, MissingStrips) {
  auto tags = page_tags(2, 2, {8}, 1);
  // Index 6 is the rows-per-strip entry in the list from page_tags. One row per strip makes the 2
  // x 2 page need two strips.
  tags[6] = long_tag(278, 1); // two strips of one row
  // The second strip is said to start at byte 1,000,000, far past the end. The first row survives,
  // the lost one is filled with zeros, and a warning reports the gap.
  auto partial = read(make_tiff({{tags, {1, 2}, 0, {{1'000'000, 2}}}}));
  ASSERT_TRUE(partial) << partial.error().display();
  EXPECT_EQ(partial->samples, (std::vector<std::uint8_t>{1, 2, 0, 0}));
  ASSERT_EQ(partial->warnings.size(), 1u);
  EXPECT_EQ(
      partial->warnings[0].display(),
      "TIFF data ends early (the file is truncated or damaged); part of the image is missing");
  // When the only strip lies past the end there is nothing to show, so the result is an error and
  // not a blank image with a warning.
  EXPECT_THAT(read(make_tiff({{page_tags(2, 1, {8}, 1), {1, 2}, 1'000'000}})),
              HasErrorText("Tiff: malformed data: the image data is missing (cut off or past the "
                           "end of the file)"));
  // A table that is too short differs from a strip that is cut off: two strips are expected and
  // one is listed, so the page is refused although its first row could be read.
  EXPECT_THAT(read(make_tiff({{tags, {1, 2}}})),
              HasErrorText("Tiff: malformed data: 2 strips or tiles expected, the tables list "
                           "(Some(1), Some(1))"));
}

TEST(TiffOrientation, PageOrientationTag) {
  auto tags = page_tags(3, 2, {8}, 1);
  // Orientation 6 asks for a quarter turn clockwise. The rows 1 2 3 and 4 5 6 become 4 1, 5 2 and
  // 6 3, so the width drops from 3 to 2.
  tags.push_back(short_tag(274, {6}));
  auto file = make_tiff({{tags, {1, 2, 3, 4, 5, 6}}});
  EXPECT_EQ(tiff_page_orientation(file, std::nullopt), 6);
  auto img = decode_image(file, ImageFormat::Tiff, DecodeLimits{});
  ASSERT_TRUE(img);
  EXPECT_EQ(img->width, 2u);
  EXPECT_EQ(img->samples, (std::vector<std::uint8_t>{4, 1, 5, 2, 6, 3}));
}

TEST(TiffWrite, RoundTripKeepsMetadataAndLab) {
  // The second value is the 16-bit neutral a, 32896, written as a fraction of 65535. The float
  // image comes back with 16-bit samples, and this value has to survive that step exactly.
  std::vector<float> v = {0.5f, 32896 / 65535.0f, 0.25f, 1.0f};
  auto laba = *flat_image_from_f32(1, 1, ChannelLayout::LabA, SampleType::F32, v);
  laba.metadata.resolution = Resolution{300, 300};
  laba.metadata.text = {{"Software", "Sorvanta"}, {"artist", "caf\xc3\xa9"}};
  // The writer changes the orientation inside the XMP text to 1, which the comparison further down
  // expects.
  laba.metadata.xmp = R"(<x tiff:Orientation="6"/>)";
  laba.metadata.photoshop_layer_data = ByteBlock{1, 2, 3};
  SaveOptions o;
  o.tiff_compression = 2;
  auto file = save_image(laba, ImageFormat::Tiff, o);
  ASSERT_TRUE(file) << file.error().display();
  auto back = decode_image(*file, ImageFormat::Tiff, DecodeLimits{});
  ASSERT_TRUE(back) << back.error().display();
  EXPECT_EQ(back->layout, ChannelLayout::LabA);
  EXPECT_EQ(back->sample_type, SampleType::U16);
  EXPECT_EQ(u16s(*back)[1], 32896);
  EXPECT_EQ(back->metadata.resolution, (Resolution{300, 300}));
  ASSERT_EQ(back->metadata.text.size(), 1u); // the non-ASCII artist is not written
  EXPECT_EQ(back->metadata.text[0], (TextEntry{"Software", "Sorvanta"}));
  EXPECT_EQ(back->metadata.xmp, R"(<x tiff:Orientation="1"/>)");
  EXPECT_EQ(back->metadata.photoshop_layer_data, (ByteBlock{1, 2, 3}));
  // Turning metadata off removes the XMP and the resolution but not the Photoshop layer data,
  // which is still expected in the last check.
  o.keep_metadata = false;
  auto bare =
      decode_image(*save_image(laba, ImageFormat::Tiff, o), ImageFormat::Tiff, DecodeLimits{});
  ASSERT_TRUE(bare);
  EXPECT_FALSE(bare->metadata.xmp);
  EXPECT_FALSE(bare->metadata.resolution);
  EXPECT_EQ(bare->metadata.photoshop_layer_data, (ByteBlock{1, 2, 3}));
}

} // namespace
} // namespace codecs

namespace codecs {
namespace {

// A big-endian EXIF block with an Exif and a GPS sub-directory.
ByteBlock exif_with_subdirectories() {
  using detail::exif_ifd_size;
  using detail::write_exif_ifd;
  const bool be = true;
  // The tags are out of order on purpose: 36867 comes before 34855, so the reading test can tell
  // that the copied directory is sorted.
  std::vector<ExifTag> exif = {{rational(1, 250, be), 1, 33434, 5},
                               {{'2', '0', '2', '6', 0}, 5, 36867, 2},
                               {num(400, 2, be), 1, 34855, 3}};
  std::vector<ExifTag> gps = {{{2, 3, 0, 0}, 4, 0, 1}};
  std::vector<ExifTag> ifd0 = {
      {{'C', 'a', 'm', 0}, 4, 271, 2}, {num(0, 4, be), 1, 34665, 4}, {num(0, 4, be), 1, 34853, 4}};
  // Sizes are worked out before anything is written. The Exif directory follows the 8-byte header
  // and the first directory, and the GPS one follows the Exif one; the writes below must keep that
  // order or the pointers lead to the wrong place.
  const std::uint64_t exif_at = 8 + exif_ifd_size(ifd0);
  const std::uint64_t gps_at = exif_at + exif_ifd_size(exif);
  ifd0[1].value = num(exif_at, 4, be);
  ifd0[2].value = num(gps_at, 4, be);
  ByteBlock out = {'M', 'M', 0, 42, 0, 0, 0, 8};
  write_exif_ifd(out, ifd0, be);
  write_exif_ifd(out, exif, be);
  write_exif_ifd(out, gps, be);
  return out;
}

TEST(TiffWrite, ExifSubDirectoriesTravelAsTiffDirectories) {
  std::vector<std::uint8_t> px(4 * 3, 9);
  auto img = *new_flat_image(2, 2, ChannelLayout::Rgb, FlatSamples{SampleType::U8, px});
  img.metadata.exif = exif_with_subdirectories();
  // Pixels and the camera make must survive in both file forms. The EXIF block comes back from the
  // classic form only, so the BigTIFF round ends early.
  for (bool big : {false, true}) {
    SaveOptions o;
    o.tiff_bigtiff = big;
    auto file = save_image(img, ImageFormat::Tiff, o);
    ASSERT_TRUE(file) << file.error().display();
    auto back = decode_image(*file, ImageFormat::Tiff, DecodeLimits{});
    ASSERT_TRUE(back) << back.error().display();
    EXPECT_EQ(back->samples, px);
    ASSERT_EQ(back->metadata.text.size(), 1u);
    EXPECT_EQ(back->metadata.text[0], (TextEntry{"Make", "Cam"}));
    if (big) {
      EXPECT_FALSE(back->metadata.exif); // EXIF is rebuilt from classic files only
      continue;
    }
    ASSERT_TRUE(back->metadata.exif);
    auto tags = read_tiff_ifd(*back->metadata.exif);
    ASSERT_TRUE(tags);
    ASSERT_EQ(tags->exif.size(), 3u);
    EXPECT_EQ(tags->exif[0].tag, 33434);
    EXPECT_EQ(tags->exif[0].value, rational(1, 250, false)); // turned little-endian
    // Tag 34855 was written third and is now second, ahead of 36867. Its value 400 has also
    // changed byte order, while the GPS bytes further down have no order to change and stay the
    // same.
    EXPECT_EQ(tags->exif[1].value, num(400, 2, false));      // sorted by tag
    ASSERT_EQ(tags->gps.size(), 1u);
    EXPECT_EQ(tags->gps[0].value, (ByteBlock{2, 3, 0, 0}));
  }
}

} // namespace
} // namespace codecs

namespace codecs {
namespace {

TEST(TiffWrite, PackBitsWritesOneRowPerStrip) {
  std::vector<std::uint8_t> px(3 * 20000);
  // Each pixel holds its row number modulo 256, so neighbouring rows differ and a swapped,
  // repeated or lost strip would show in the final comparison.
  for (std::size_t i = 0; i < px.size(); ++i)
    px[i] = static_cast<std::uint8_t>(i / 3);
  auto img = *new_flat_image(3, 20000, ChannelLayout::Gray, FlatSamples{SampleType::U8, px});
  SaveOptions o;
  o.tiff_compression = 3;
  auto file = save_image(img, ImageFormat::Tiff, o);
  ASSERT_TRUE(file);
  // The directory is read directly because decoded samples would be equal for any strip height.
  // Tag 259 gives the compression, 32773 for PackBits, and tag 278 the rows per strip.
  auto view = detail::open_tiff_view(*file);
  ASSERT_TRUE(view);
  auto ifd = detail::read_tiff_directory(*view, view->first_ifd);
  ASSERT_TRUE(ifd);
  EXPECT_EQ(detail::ifd_first(*view, ifd->entries, 259), 32773u);
  EXPECT_EQ(detail::ifd_first(*view, ifd->entries, 278), 1u);
  auto back = decode_image(*file, ImageFormat::Tiff, DecodeLimits{});
  ASSERT_TRUE(back) << back.error().display();
  EXPECT_EQ(back->samples, px);
}

} // namespace
} // namespace codecs
