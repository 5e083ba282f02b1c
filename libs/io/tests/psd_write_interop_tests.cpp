// PSD files we write, read by ImageMagick: the composite (file[0]) and every layer (file[N])
// carry our pixels at 8 and 16 bits.

#include "io/psd_write.hpp"

#include "ora_test_support.hpp"
#include "support/tool_scratch.hpp"

#include "psd/psd_write.hpp"
#include "raster/format_conversion.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace {

using ora_test::document_of;
using ora_test::solid_layer;
using testing_support::read_binary_file;
using testing_support::run_tool;
using testing_support::ToolScratch;

// ImageMagick's decode of one image of a file as 8-bit RGBA, and its size.
struct MagickImage {
  // Rows from the top, four bytes per pixel, empty when the tool failed.
  std::vector<std::uint8_t> rgba;
  // Width, height and offset on the canvas, as in "2x1+4+2".
  std::string geometry;
};

// The source is a path with an image index such as "[1]" after it, kept inside the quotes so the
// shell does not treat the brackets as a pattern. It takes two runs, one for samples and one for
// geometry. A failure in either returns empty fields, which match no expected value.
MagickImage magick_image(const ToolScratch &scratch, const std::string &source) {
  const std::string raw = scratch.file("image.rgba");
  const std::string info = scratch.file("image.txt");
  if (run_tool(fmt::format("convert '{}' -depth 8 rgba:'{}'", source, raw)) != 0 ||
      run_tool(fmt::format("convert '{}' -format '%wx%h%X%Y' info:'{}'", source, info)) != 0)
    return {};
  const auto text = read_binary_file(info);
  return {read_binary_file(raw), std::string(text.begin(), text.end())};
}

// The expected bytes of an image in one colour; tests then overwrite single pixels at 4 * (y *
// width + x).
std::vector<std::uint8_t> rgba8_run(std::size_t pixels, std::array<std::uint8_t, 4> rgba) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i < pixels; ++i)
    out.insert(out.end(), rgba.begin(), rgba.end());
  return out;
}

// The composite and the layers are separate data in the file, so each is read back on its own.
// Image 0 is the composite and the layers follow from the bottom up.
TEST(PsdWriteInterop, ImageMagickReadsOurCompositeAndLayers) {
  if (!testing_support::have_imagemagick())
    GTEST_SKIP() << "ImageMagick is not installed";
  for (const auto depth : {color::SampleFormat::U8, color::SampleFormat::U16}) {
    std::vector<doc::Layer> layers;
    layers.push_back(solid_layer("base", {0, 0, 6, 4}, {0, 0, 255, 255}, depth));
    // This layer covers just 2 x 1 pixels, so its size and offset differ from the canvas and a
    // wrong layer rectangle shows in the geometry.
    layers.push_back(solid_layer("dot", {4, 2, 6, 3}, {255, 128, 0, 255}, depth));
    auto model = io::write_psd(document_of(std::move(layers), 6, 4, depth), {});
    ASSERT_TRUE(model.has_value());
    auto bytes = psd::write_psd_file(model->file);
    ASSERT_TRUE(bytes.has_value());
    // A fresh scratch place for each depth, so no output of the round before can be read by
    // mistake.
    ToolScratch scratch;
    const std::string file = scratch.file("out.psd");
    testing_support::write_binary_file(file, *bytes);

    std::vector<std::uint8_t> composite = rgba8_run(24, {0, 0, 255, 255});
    // The dot starts at x = 4, y = 2 on a canvas 6 wide: 2 * 6 + 4 = 16, and 17 beside it.
    // Equality is exact even at 16 bits, as 128 was widened to 0x8080 and divides back to 128.
    for (const std::size_t pixel : {16, 17})
      std::copy_n(std::array<std::uint8_t, 4>{255, 128, 0, 255}.begin(), 4,
                  composite.begin() + 4 * pixel);
    EXPECT_EQ(magick_image(scratch, file + "[0]").rgba, composite) << "composite, " << int(depth);
    const MagickImage base = magick_image(scratch, file + "[1]");
    EXPECT_EQ(base.rgba, rgba8_run(24, {0, 0, 255, 255}));
    EXPECT_EQ(base.geometry, "6x4+0+0");
    const MagickImage dot = magick_image(scratch, file + "[2]");
    // Two pixels, not 24: a layer's image is cut to its own rectangle, and the geometry below
    // gives its place.
    EXPECT_EQ(dot.rgba, rgba8_run(2, {255, 128, 0, 255}));
    EXPECT_EQ(dot.geometry, "2x1+4+2");
  }
}

TEST(PsdWriteInterop, ImageMagickSeesTheCompositeTransparency) {
  if (!testing_support::have_imagemagick())
    GTEST_SKIP() << "ImageMagick is not installed";
  std::vector<doc::Layer> layers;
  // The top row is half transparent and the bottom row of the 2 x 2 canvas is left empty, which
  // gives the composite both kinds of transparency.
  layers.push_back(solid_layer("half", {0, 0, 2, 1}, {200, 100, 50, 128}));
  auto model = io::write_psd(document_of(std::move(layers), 2, 2), {});
  ASSERT_TRUE(model.has_value());
  auto bytes = psd::write_psd_file(model->file);
  ASSERT_TRUE(bytes.has_value());
  ToolScratch scratch;
  const std::string file = scratch.file("alpha.psd");
  testing_support::write_binary_file(file, *bytes);
  const std::vector<std::uint8_t> composite = magick_image(scratch, file + "[0]").rgba;
  // 2 x 2 pixels of four samples; the indexing below relies on it.
  ASSERT_EQ(composite.size(), 16U);
  const std::array<int, 4> half{200, 100, 50, 128};
  // Samples 0 to 3 are the first pixel of the covered row. Samples 8 to 11 are the first pixel of
  // the empty row, where only the alpha is held to 0 and the colour under it is left open.
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(composite[i], half[i], 2) << "sample " << i; // un-matted from white
    EXPECT_EQ(composite[8 + i], i == 3 ? 0 : composite[8 + i]) << "sample " << i;
  }
}

TEST(PsdWriteInterop, ImageMagickReadsPsbAndFloatFiles) {
  if (!testing_support::have_imagemagick())
    GTEST_SKIP() << "ImageMagick is not installed";
  struct Case {
    color::SampleFormat depth;
    bool psb;
  };
  // Both depths of the large form, and float in the ordinary one.
  for (const Case c : {Case{color::SampleFormat::U8, true}, Case{color::SampleFormat::U16, true},
                       Case{color::SampleFormat::F32, false}}) {
    // solid_layer cannot pack floats, so the float case starts from 16-bit samples, where 0 and
    // 255 become the exact ends of the range.
    doc::Document document = document_of(
        {solid_layer("a", {0, 0, 3, 2}, {255, 0, 0, 255},
                     c.depth == color::SampleFormat::U8 ? c.depth : color::SampleFormat::U16)},
        3, 2, c.depth);
    auto &surface = std::get<doc::RasterContent>(document.layers[0].content).surface;
    // Brings the surface to the document's depth before writing; for the 8 and 16 bit cases it
    // already has that format.
    surface = raster::convert_pixel_format(surface, {color::ColorMode::Rgb, c.depth, true});
    io::PsdWriteOptions options;
    options.large_format = c.psb;
    auto model = io::write_psd(document, options);
    ASSERT_TRUE(model.has_value());
    // Checks the model's header too, so a large_format option that was ignored is caught even if
    // ImageMagick reads the file.
    EXPECT_EQ(model->file.header.is_psb, c.psb);
    auto bytes = psd::write_psd_file(model->file);
    ASSERT_TRUE(bytes.has_value());
    ToolScratch scratch;
    const std::string file = scratch.file(c.psb ? "out.psb" : "out.psd");
    testing_support::write_binary_file(file, *bytes);
    const auto red = rgba8_run(6, {255, 0, 0, 255});
    EXPECT_EQ(magick_image(scratch, file + "[0]").rgba, red) << int(c.depth) << " psb " << c.psb;
    // ImageMagick 6 reads no 32-bit layer channels stored as ZIP with prediction (the form
    // 32-bit layers take); our own reader checks those.
    if (c.depth != color::SampleFormat::F32) {
      EXPECT_EQ(magick_image(scratch, file + "[1]").rgba, red) << int(c.depth) << " psb " << c.psb;
    }
  }
}

// The file's images are the composite, then "base", "masked" and "top" as 1, 2 and 3. Were the
// group's own records counted as images, "top" would not be found at 3.
TEST(PsdWriteInterop, ImageMagickReadsGroupsAndMasks) {
  if (!testing_support::have_imagemagick())
    GTEST_SKIP() << "ImageMagick is not installed";
  doc::Layer masked = solid_layer("masked", {0, 0, 4, 4}, {200, 9, 9, 255});
  doc::Mask mask = doc::new_mask_reveal_all();
  // Two float samples for the 2 x 1 rectangle; 0 hides the layer there and the rest of the mask
  // goes on revealing it.
  raster::write_rect_f32(mask.surface, {1, 1, 3, 2}, std::vector<float>{0, 0});
  masked.mask = mask;
  doc::Layer group = ora_test::group_of(
      "G", {std::move(masked), solid_layer("top", {2, 2, 4, 4}, {0, 255, 0, 255})});
  auto model = io::write_psd(
      document_of({solid_layer("base", {0, 0, 4, 4}, {0, 0, 255, 255}), std::move(group)}, 4, 4),
      {});
  ASSERT_TRUE(model.has_value());
  auto bytes = psd::write_psd_file(model->file);
  ASSERT_TRUE(bytes.has_value());
  ToolScratch scratch;
  const std::string file = scratch.file("groups.psd");
  testing_support::write_binary_file(file, *bytes);
  // The composite: red where the mask reveals, blue through its hole, green on top.
  std::vector<std::uint8_t> expected = rgba8_run(16, {200, 9, 9, 255});
  // The mask's hole is at x = 1 and 2 in row 1 of a canvas 4 wide: 1 * 4 + 1 = 5, then 6.
  for (const std::size_t hole : {5, 6})
    std::copy_n(std::array<std::uint8_t, 4>{0, 0, 255, 255}.begin(), 4,
                expected.begin() + 4 * hole);
  // The green layer fills x and y from 2 to 3, so it starts at 2 * 4 + 2 = 10. It misses the hole,
  // so the two overwrites do not depend on their order.
  for (const std::size_t top : {10, 11, 14, 15})
    std::copy_n(std::array<std::uint8_t, 4>{0, 255, 0, 255}.begin(), 4, expected.begin() + 4 * top);
  EXPECT_EQ(magick_image(scratch, file + "[0]").rgba, expected);
  // The pixel layers follow, the group's records being no images of their own.
  EXPECT_EQ(magick_image(scratch, file + "[3]").geometry, "2x2+2+2");
}

} // namespace
