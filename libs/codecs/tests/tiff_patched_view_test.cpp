// The patched view the TIFF decoder reads a page through, and the reader's errors about it.
#include "codecs/tiff.hpp"

#include "magick_support.hpp"
#include "support/expected_matchers.hpp"
#include "tiff_builder.hpp"
#include "tiff_patches.hpp"

#include <gtest/gtest.h>

namespace codecs {
namespace {

using namespace codecs::testing;
using testing_support::HasErrorText;

// Passing no page number leaves the choice of page to the reader, unlike the tests below that ask
// for page 0, 1 or 2.
CodecResult<FlatImage> read_patched_tiff(const std::vector<std::uint8_t> &file) {
  return read_tiff_page(file, std::nullopt, DecodeLimits{});
}

// A page whose PhotometricInterpretation entry is replaced by `photometric`.
std::vector<TestEntry> with_photometric(std::vector<TestEntry> tags, TestEntry photometric) {
  // Each entry with tag 262 is overwritten whole, so type, count and value all change while its
  // place in the list stays. A list without that tag comes back as it was.
  for (auto &t : tags)
    if (t.tag == 262)
      t = photometric;
  return tags;
}

TEST(TiffPatchedView, PhotometricRewriteNeedsOneShortOrLong) {
  // The top two bits of 0x40 are 0 and 1. The page is WhiteIsZero, so after inversion they read as
  // 255 and 0.
  const std::vector<std::uint8_t> strip = {0x40}; // pixels 0, 1
  auto as_long = read_patched_tiff(
      make_tiff({{with_photometric(page_tags(2, 1, {1}, 0), long_tag(262, 0)), strip}}));
  ASSERT_TRUE(as_long) << as_long.error().display();
  EXPECT_EQ(as_long->samples, (std::vector<std::uint8_t>{255, 0}));

  const auto malformed = HasErrorText("Tiff: malformed data: malformed PhotometricInterpretation");
  // The entry has one value, but of type BYTE, so the value 0 alone is not enough: the rewrite
  // also asks for SHORT or LONG. The next case has the right type and fails on its count of two.
  EXPECT_THAT(read_patched_tiff(make_tiff(
                  {{with_photometric(page_tags(2, 1, {1}, 0), {262, 1, 1, {0}}), strip}})),
              malformed);
  EXPECT_THAT(read_patched_tiff(make_tiff(
                  {{with_photometric(page_tags(2, 1, {1}, 0), short_tag(262, {0, 0})), strip}})),
              malformed);
  // A palette page goes through the rewrite too, so a doubled entry fails here as it does for
  // WhiteIsZero. The colour map of 3 x 16 values is supplied so that its absence cannot be the
  // cause of the error.
  auto palette = with_photometric(page_tags(2, 1, {4}, 3), short_tag(262, {3, 3}));
  palette.push_back(short_tag(320, std::vector<std::uint16_t>(48, 0)));
  EXPECT_THAT(read_patched_tiff(make_tiff({{palette, {0x01}}})), malformed);

  // A BlackIsZero page needs no rewrite, so the entry's form does not matter to the reader.
  auto grey = read_patched_tiff(
      make_tiff({{with_photometric(page_tags(2, 1, {8}, 1), {262, 1, 1, {1}}), {3, 4}}}));
  if (grey) // libtiff itself may refuse a BYTE PhotometricInterpretation
    EXPECT_EQ(grey->samples, (std::vector<std::uint8_t>{3, 4}));
  else
    EXPECT_NE(grey.error().display(), "Tiff: malformed data: malformed PhotometricInterpretation");
}

TEST(TiffPatchedView, ShiftedAlphaOnly) {
  // Three colour samples and two extra ones, the first unspecified (0) and the second unassociated
  // alpha (2). Sample 4 is dropped and 5 becomes the alpha, which gives 1, 2, 3, 5.
  auto shifted = page_tags(1, 1, {8, 8, 8, 8, 8}, 2);
  shifted.push_back(short_tag(338, {0, 2}));
  auto rgba = read_patched_tiff(make_tiff({{shifted, {1, 2, 3, 4, 5}}}));
  ASSERT_TRUE(rgba) << rgba.error().display();
  EXPECT_EQ(rgba->layout, ChannelLayout::Rgba);
  EXPECT_EQ(rgba->samples, (std::vector<std::uint8_t>{1, 2, 3, 5}));
  // With the alpha first among the extra samples five samples are no colour type of their own.
  auto unshifted = page_tags(1, 1, {8, 8, 8, 8, 8}, 2);
  unshifted.push_back(short_tag(338, {2, 0}));
  EXPECT_THAT(read_patched_tiff(make_tiff({{unshifted, {1, 2, 3, 4, 5}}})),
              HasErrorText("Tiff: colour type Multiband { bit_depth: 8, num_samples: 5 }"));
  // The same shift for CMYK, now with associated alpha (1) as the sixth sample. Its value is 0, so
  // the colours 1 to 4 cannot be divided by it and come out as 0, while the unspecified sample 5
  // is left out.
  auto cmyk = page_tags(1, 1, {8, 8, 8, 8, 8, 8}, 5);
  cmyk.push_back(short_tag(338, {0, 1}));
  auto cmyka = read_patched_tiff(make_tiff({{cmyk, {1, 2, 3, 4, 5, 0}}}));
  ASSERT_TRUE(cmyka) << cmyka.error().display();
  EXPECT_EQ(cmyka->layout, ChannelLayout::CmykA);
  EXPECT_EQ(cmyka->samples, (std::vector<std::uint8_t>{0, 0, 0, 0, 0})); // associated, alpha 0
}

TEST(TiffPatchedView, ReadingNeverChangesTheFile) {
  auto lab = page_tags(1, 1, {8, 8, 8}, 8);
  // The first page is WhiteIsZero and the second is not the head of the chain, so both reads
  // depend on patched bytes. Comparing with the copy afterwards shows that the patches stay in the
  // view and do not reach the caller's buffer.
  auto file = make_tiff({{page_tags(1, 1, {8}, 0), {9}}, {lab, {50, 255, 0}}});
  const auto before = file;
  ASSERT_TRUE(read_tiff_page(file, 0, DecodeLimits{}));
  auto second = read_tiff_page(file, 1, DecodeLimits{});
  ASSERT_TRUE(second);
  // CIELab stores a and b as signed bytes: 255 is -1 and becomes 127, and 0 becomes 128. L stays
  // 50.
  EXPECT_EQ(second->samples, (std::vector<std::uint8_t>{50, 127, 128}));
  EXPECT_EQ(file, before);
}

TEST(TiffPatchedView, SubIfdPageReadsAsTheOnlyDirectory) {
  auto main_page = page_tags(1, 1, {8}, 1);
  main_page.push_back(long_tag(330, 0)); // pointed at the second directory below
  auto file = make_tiff({{main_page, {7}}, {page_tags(2, 1, {8}, 0), {10, 20}}});
  // Two bytes are enough for the offsets here because the file is tiny. They are put together low
  // byte first, so this works for a little-endian file only.
  const std::uint32_t ifd0 = file[4] | file[5] << 8;
  const std::uint16_t count = file[ifd0] | file[ifd0 + 1] << 8;
  const std::size_t next_field = ifd0 + 2 + 12u * count;
  // The link to the second directory has to be read before the next line clears it, since it is
  // the only record of where that directory lies.
  const std::uint32_t sub = file[next_field] | file[next_field + 1] << 8;
  put(file, next_field, 0, 4, false); // the main chain ends after the first page
  // Finds the entry by the two bytes of its tag (330 is 0x014A, stored as 4A 01) and writes the
  // directory's offset into the value field, 8 bytes into the 12-byte entry.
  for (std::size_t i = 0; i < count; ++i)
    if (file[ifd0 + 2 + 12 * i] == (330 & 0xFF) && file[ifd0 + 3 + 12 * i] == (330 >> 8))
      put(file, ifd0 + 2 + 12 * i + 8, sub, 4, false);
  // Page 1 is now reachable only through tag 330, so page numbers run on from the main chain into
  // the sub-directories.
  auto child = read_tiff_page(file, 1, DecodeLimits{});
  ASSERT_TRUE(child) << child.error().display();
  EXPECT_EQ(child->samples, (std::vector<std::uint8_t>{245, 235})); // WhiteIsZero, inverted
  auto parent = read_patched_tiff(file);
  ASSERT_TRUE(parent);
  EXPECT_EQ(parent->samples, std::vector<std::uint8_t>{7});
  EXPECT_TRUE(parent->warnings.empty()); // one full-size page in the main chain
}

TEST(TiffPatchedView, LaterPagesInEveryFileForm) {
  if (!have_magick())
    GTEST_SKIP() << "ImageMagick is not installed";
  TempDir dir;
  for (const std::string form : {"tiff:", "tiff64:"})
    for (const std::string endian : {"LSB", "MSB"}) {
      // Each round writes over the same file. The three pages differ in size as well as colour, so
      // a wrongly chosen page shows up in the width or height checks.
      const std::string path = dir.file("pages.tif");
      ASSERT_TRUE(run("convert -depth 8 -size 5x4 xc:red -size 3x2 xc:blue -size 7x1 xc:lime "
                      "-endian " +
                      endian + " -compress lzw " + form + "'" + path + "'"));
      const auto file = read_bytes(path);
      auto blue = read_tiff_page(file, 1, DecodeLimits{});
      ASSERT_TRUE(blue) << form << endian << ": " << blue.error().display();
      EXPECT_EQ(blue->width, 3u);
      EXPECT_EQ(std::vector<std::uint8_t>(blue->samples.begin(), blue->samples.begin() + 3),
                (std::vector<std::uint8_t>{0, 0, 255}))
          << form << endian;
      auto lime = read_tiff_page(file, 2, DecodeLimits{});
      ASSERT_TRUE(lime) << form << endian << ": " << lime.error().display();
      EXPECT_EQ(lime->height, 1u);
      EXPECT_EQ(std::vector<std::uint8_t>(lime->samples.end() - 3, lime->samples.end()),
                (std::vector<std::uint8_t>{0, 255, 0}))
          << form << endian;
    }
}

// Makes a directory from bare positions with no file behind it. That is enough for
// tiff_page_patches, which works out its patches here from an empty byte buffer.
detail::TiffDirectory page_at(std::uint64_t offset, std::uint64_t next_field_position,
                              std::vector<detail::TiffEntry> entries = {}) {
  detail::TiffDirectory page;
  page.offset = offset;
  page.next_field_position = next_field_position;
  page.entries = std::move(entries);
  return page;
}

TEST(TiffPatchedView, PatchBytesFollowTheFileForm) {
  const std::vector<std::uint8_t> none;
  const detail::TiffView classic{{none, false}, 8, false};
  const detail::TiffEntry short_photometric{1, 130, 262, 3};
  auto le = detail::tiff_page_patches(classic, page_at(0x0102, 200, {short_photometric}), 1);
  ASSERT_TRUE(le);
  // The three patches come in a fixed order: the header's first-directory offset now names the
  // page, the page's next-directory field becomes zero to end the chain, and the
  // PhotometricInterpretation value is replaced.
  ASSERT_EQ(le->size(), 3u);
  EXPECT_EQ((*le)[0].offset, 4u);
  EXPECT_EQ((*le)[0].bytes, (ByteBlock{0x02, 0x01, 0, 0}));
  EXPECT_EQ((*le)[1].offset, 200u);
  EXPECT_EQ((*le)[1].bytes, ByteBlock(4, 0));
  EXPECT_EQ((*le)[2].offset, 130u);
  EXPECT_EQ((*le)[2].bytes, (ByteBlock{1, 0}));

  const detail::TiffView big{{none, true}, 16, true};
  const detail::TiffEntry long_photometric{1, 300, 262, 4};
  // An offset above 32 bits shows that all 8 bytes of the BigTIFF field are written, high byte
  // first. The photometric patch keeps the width of its entry, 4 bytes for a LONG against 2 for
  // the SHORT above.
  auto be = detail::tiff_page_patches(big, page_at(0x1'0000'0102, 400, {long_photometric}), 2);
  ASSERT_TRUE(be);
  ASSERT_EQ(be->size(), 3u);
  EXPECT_EQ((*be)[0].offset, 8u);
  EXPECT_EQ((*be)[0].bytes, (ByteBlock{0, 0, 0, 1, 0, 0, 1, 2}));
  EXPECT_EQ((*be)[1].bytes, ByteBlock(8, 0));
  EXPECT_EQ((*be)[2].bytes, (ByteBlock{0, 0, 0, 2}));

  // Without a rewrite the PhotometricInterpretation entry is not looked at.
  auto kept = detail::tiff_page_patches(classic, page_at(8, 20), std::nullopt);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->size(), 2u);
  EXPECT_THAT(detail::tiff_page_patches(classic, page_at(8, 20), 1),
              HasErrorText("Tiff: malformed data: malformed PhotometricInterpretation"));
  // 1 << 32 is the first offset that a classic file's 4-byte field cannot hold, so it is refused
  // instead of being cut down to 0.
  EXPECT_THAT(detail::tiff_page_patches(classic, page_at(1ull << 32, 20), std::nullopt),
              HasErrorText("Tiff: malformed data: directory offset out of range"));
}

} // namespace
} // namespace codecs
