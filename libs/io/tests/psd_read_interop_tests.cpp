// PSD files ImageMagick writes, opened by our reader: the layers come in with their names and
// the document composites to ImageMagick's own composite (file[0]) within one 8-bit step.

#include "io/open_document.hpp"

#include "support/expected_matchers.hpp"
#include "support/tool_scratch.hpp"

#include "compose/render_entry.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using testing_support::HasValue;
using testing_support::read_binary_file;
using testing_support::run_tool;
using testing_support::ToolScratch;

// The [0] picks the file's first image, its stored composite. The rgba: output is bare samples
// without a header, so it can be compared byte by byte. If the tool fails the result is empty,
// which the layered test notices by its size.
std::vector<std::uint8_t> magick_composite(const ToolScratch &scratch, const std::string &file) {
  const std::string raw = scratch.file("composite.rgba");
  if (run_tool(fmt::format("convert '{}[0]' -depth 8 rgba:'{}'", file, raw)) != 0)
    return {};
  return read_binary_file(raw);
}

// Renders the layers that were read, not the composite stored in the file, so agreement with
// ImageMagick means the layers themselves came in correctly. Values are clamped before scaling
// because the cast to a byte would not limit them; 0.5 becomes 127.5 and rounds to 128.
std::vector<std::uint8_t> our_composite(const doc::Document &document) {
  const compose::RgbaImage image = compose::render_document_full(document);
  std::vector<std::uint8_t> out;
  for (const auto &pixel : image.pixels)
    for (const float value : pixel)
      out.push_back(static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0F, 1.0F) * 255)));
  return out;
}

// The samples are widened to int so that 3 - 5 gives 2 and does not wrap. Only the common length
// is compared, which is why the layered test asserts equal sizes first.
int largest_difference(const std::vector<std::uint8_t> &a, const std::vector<std::uint8_t> &b) {
  int largest = 0;
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
    largest = std::max(largest, std::abs(int(a[i]) - int(b[i])));
  return largest;
}

// Options go into the convert command as they stand; depth is what the document must then report.
struct MagickCase {
  const char *options;
  color::SampleFormat depth;
};

TEST(PsdReadInterop, ImageMagickLayeredFilesOpenWithItsPixels) {
  if (!testing_support::have_imagemagick())
    GTEST_SKIP() << "ImageMagick is not installed";
  const ToolScratch scratch;
  const std::string base = scratch.file("base.png");
  const std::string dot = scratch.file("dot.png");
  // An opaque red base with a half-transparent blue rectangle drawn over it, so the base has two
  // colours and is not one plain fill.
  ASSERT_EQ(run_tool(fmt::format("convert -size 16x12 xc:'rgba(255,0,0,1)' -fill "
                                 "'rgba(0,0,255,0.5)' -draw 'rectangle 2,2 9,7' '{}'",
                                 base)),
            0);
  // Lime on a clear ground: the circle's edge is antialiased, so the composite also tests partial
  // alpha.
  ASSERT_EQ(run_tool(fmt::format(
                "convert -size 16x12 xc:none -fill lime -draw 'circle 8,6 8,10' '{}'", dot)),
            0);
  // The same picture under several compression settings, plus 16 bits, so each run takes the
  // reader through another way of storing channels.
  const MagickCase cases[] = {{"-depth 8", color::SampleFormat::U8},
                              {"-depth 8 -compress RLE", color::SampleFormat::U8},
                              {"-depth 8 -compress Zip", color::SampleFormat::U8},
                              {"-depth 16", color::SampleFormat::U16},
                              {"-depth 8 -compress None", color::SampleFormat::U8}};
  for (const MagickCase &c : cases) {
    // The name is reused, so each round overwrites the last file. The command names both pictures
    // twice: merged inside the brackets for the composite, then singly as the two layers.
    const std::string file = scratch.file("layers.psd");
    // ImageMagick writes its first image as the file's composite and the others as layers.
    ASSERT_EQ(run_tool(fmt::format("convert \\( '{0}' '{1}' -compose over -composite \\) '{0}' "
                                   "'{1}' {2} '{3}'",
                                   base, dot, c.options, file)),
              0);
    auto opened = io::open_document("layers.psd", read_binary_file(file), 0);
    ASSERT_THAT(opened, HasValue()) << c.options;
    const doc::Document &document = opened->document;
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(opened->notes.empty()) << c.options << ": " << opened->notes.front();
    EXPECT_EQ(document.size, (doc::DocumentSize{16, 12})) << c.options;
    EXPECT_EQ(document.depth, c.depth) << c.options;
    ASSERT_EQ(document.layers.size(), 2U) << c.options;
    // These are the names ImageMagick gives layers that have none, counted from the bottom.
    EXPECT_EQ(document.layers[0].name, "L1");
    EXPECT_EQ(document.layers[1].name, "L2");
    const std::vector<std::uint8_t> expected = magick_composite(scratch, file);
    const std::vector<std::uint8_t> ours = our_composite(document);
    ASSERT_EQ(ours.size(), expected.size()) << c.options;
    EXPECT_LE(largest_difference(ours, expected), 1) << c.options;
  }
}

TEST(PsdReadInterop, ImageMagickGrayAndCmykFilesOpenInTheirModes) {
  if (!testing_support::have_imagemagick())
    GTEST_SKIP() << "ImageMagick is not installed";
  const ToolScratch scratch;
  const std::string file = scratch.file("mode.psd");
  // Alpha is switched off for CMYK, so that file has colour channels only.
  const std::pair<const char *, color::ColorMode> cases[] = {
      {"-colorspace gray", color::ColorMode::Grayscale},
      {"-alpha off -colorspace cmyk", color::ColorMode::Cmyk}};
  for (const auto &[options, mode] : cases) {
    ASSERT_EQ(run_tool(fmt::format("convert -size 10x8 gradient:red-blue {} '{}'", options, file)),
              0);
    auto opened = io::open_document("mode.psd", read_binary_file(file), 0);
    ASSERT_THAT(opened, HasValue()) << options;
    EXPECT_EQ(opened->document.mode, mode) << options;
    // No layer count is fixed here; one is enough, whether it came from a record or from the
    // merged image.
    ASSERT_FALSE(opened->document.layers.empty()) << options;
    // Gray composites alike; CMYK to RGB is each program's own colour maths, so only the mode.
    if (mode == color::ColorMode::Grayscale) {
      const auto ours = our_composite(opened->document);
      EXPECT_LE(largest_difference(ours, magick_composite(scratch, file)), 1);
    }
  }
}

} // namespace
