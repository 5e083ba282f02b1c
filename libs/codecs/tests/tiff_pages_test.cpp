#include "codecs/tiff_pages.hpp"

#include "magick_support.hpp"
#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>

namespace codecs {
namespace {

using namespace codecs::testing;
using testing_support::HasErrorText;
using testing_support::HasValue;

TEST(TiffHeaderPages, ListsThePagesOfMultiPageFiles) {
  if (!have_magick())
    GTEST_SKIP() << "ImageMagick is not installed";
  TempDir dir;
  for (const std::string prefix : {"tiff:", "tiff64:"}) {
    const std::string path = dir.file("pages.tif");
    ASSERT_TRUE(run("convert -size 5x4 xc:red -size 3x2 xc:blue -size 7x1 xc:green " + prefix +
                    "'" + path + "'"));
    auto pages = tiff_header_pages(read_bytes(path));
    ASSERT_THAT(pages, HasValue()) << prefix;
    EXPECT_EQ(pages->big_tiff, prefix == "tiff64:");
    EXPECT_TRUE(pages->complete);
    ASSERT_EQ(pages->pages.size(), 3u);
    EXPECT_EQ(pages->pages[1].width, 3u);
    EXPECT_EQ(pages->pages[2].height, 1u);
  }
}

TEST(TiffHeaderPages, RefusesOtherHeaders) {
  for (const std::vector<std::uint8_t> &bytes :
       {std::vector<std::uint8_t>{'I', 'I'}, std::vector<std::uint8_t>{'I', 'I', 44, 0, 8, 0, 0, 0},
        std::vector<std::uint8_t>{'M', 'M', 0, 43, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16}})
    EXPECT_THAT(tiff_header_pages(bytes),
                HasErrorText("Tiff: malformed data: not a TIFF or BigTIFF header"));
  EXPECT_THAT(
      tiff_header_pages(std::vector<std::uint8_t>{'I', 'I', 42, 0, 200, 0, 0, 0}),
      HasErrorText("Tiff: malformed data: the first image directory is missing or cut off"));
}

} // namespace
} // namespace codecs
