// OpenRaster beside outside tools: Python's zipfile reads the archives we write and ImageMagick
// decodes every picture in them; an archive built by Python (deflated entries, pictures made by
// ImageMagick, 8- and 16-bit) opens in our reader with ImageMagick's pixels.

#include "ora_test_support.hpp"
#include "support/tool_scratch.hpp"

#include "io/openraster_read.hpp"
#include "io/openraster_write.hpp"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ora_test::document_of;
using ora_test::group_of;
using ora_test::solid_layer;
using testing_support::read_binary_file;
using testing_support::run_tool;

// ImageMagick's decode of a picture as 16-bit little-endian RGBA.
std::vector<std::uint16_t> magick_pixels16(const testing_support::ToolScratch &scratch,
                                           const std::string &png) {
  // Each call in the same scratch folder overwrites this file, so the samples have to be loaded
  // before the next call.
  const std::string raw = scratch.file("pixels.rgba");
  // A failed conversion gives no samples, so a comparison with expected pixels fails instead of
  // reading what an earlier call left behind.
  if (run_tool(fmt::format("convert '{}' -depth 16 -endian LSB rgba:'{}'", png, raw)) != 0)
    return {};
  const auto bytes = read_binary_file(raw);
  std::vector<std::uint16_t> samples(bytes.size() / 2);
  // The low byte comes first: 0x34 followed by 0x12 gives 0x1234.
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<std::uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
  return samples;
}

// The expected samples of a one-colour picture, four for each pixel: 3 pixels give 12 values.
std::vector<std::uint16_t> repeated(std::size_t pixels, std::array<std::uint16_t, 4> rgba) {
  std::vector<std::uint16_t> samples;
  for (std::size_t i = 0; i < pixels; ++i)
    samples.insert(samples.end(), rgba.begin(), rgba.end());
  return samples;
}

TEST(OpenRasterInterop, PythonAndImageMagickReadWhatWeWrite) {
  if (!ora_test::have_tools())
    GTEST_SKIP() << "python3 or ImageMagick is not installed";
  // Both depths are held to the same 16-bit expectations, because an 8-bit value v widens exactly
  // to v * 257: 255 becomes 65535 and 128 becomes 32896.
  for (const auto depth : {color::SampleFormat::U8, color::SampleFormat::U16}) {
    std::vector<doc::Layer> layers;
    // Layers go in bottom first while the archive numbers its pictures from the top, so the base
    // ends up as layer1 and the dot inside the group as layer0.
    layers.push_back(solid_layer("base", {0, 0, 6, 4}, {0, 0, 255, 255}, depth));
    layers.push_back(group_of("g", {}));
    std::get<doc::GroupContent>(layers.back().content)
        .children.push_back(solid_layer("dot", {4, 2, 7, 3}, {255, 128, 0, 51}, depth));
    const auto written = io::write_openraster(document_of(std::move(layers), 6, 4, depth));
    ASSERT_TRUE(written.has_value());

    testing_support::ToolScratch scratch;
    const std::string ora = scratch.file("out.ora");
    testing_support::write_binary_file(ora, written->bytes);
    const std::string listing = scratch.file("listing.txt");
    // A failed Python assert ends the script with a nonzero status, so the one comparison with 0
    // covers all its checks. testzip gives None when each entry's checksum matches, and
    // compress_type 0 means stored without compression. The script also unpacks the archive into
    // folder x for the decodes below and leaves the entry names, in archive order, in the listing
    // file.
    ASSERT_EQ(run_tool(fmt::format(
                  "python3 -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1]); "
                  "assert z.testzip() is None; i=z.infolist(); "
                  "assert i[0].filename=='mimetype' and i[0].compress_type==0; "
                  "assert z.read('mimetype')==b'image/openraster'; "
                  "z.extractall(sys.argv[2]); "
                  "open(sys.argv[3],'w').write(' '.join(x.filename for x in i))\" '{}' '{}' '{}'",
                  ora, scratch.file("x"), listing)),
              0);
    const auto names = read_binary_file(listing);
    EXPECT_EQ(std::string(names.begin(), names.end()),
              "mimetype data/layer0.png data/layer1.png stack.xml mergedimage.png "
              "Thumbnails/thumbnail.png");

    // The dot is trimmed to the canvas-independent 3 x 1 pixels it covers.
    const std::uint16_t alpha = 51 * 257;
    // Alpha is 51 * 257 = 13107, a fifth of 65535. The colour samples stay at full strength, so
    // the picture is not premultiplied.
    EXPECT_EQ(magick_pixels16(scratch, scratch.file("x/data/layer0.png")),
              repeated(3, {65535, 128 * 257, 0, alpha}));
    // The base covers the whole 6 x 4 canvas, hence 24 pixels.
    EXPECT_EQ(magick_pixels16(scratch, scratch.file("x/data/layer1.png")),
              repeated(24, {0, 0, 65535, 65535}));
    const auto merged = magick_pixels16(scratch, scratch.file("x/mergedimage.png"));
    // Stops the test on a short or failed decode, before the indexing below could run past the
    // end.
    ASSERT_EQ(merged.size(), 6u * 4 * 4);
    // Blue under the 20 % orange dot at (4, 2), within one 8-bit step.
    const std::size_t at = (2 * 6 + 4) * 4;
    // Here at is 64, the red sample of pixel 16. The base has no red, so a fifth of the dot's red
    // is left, 13107, and the base's blue keeps four fifths, 52428. The tolerance of 257 is one
    // 8-bit step in 16-bit terms.
    EXPECT_NEAR(merged[at], 0.2 * 65535, 257);
    EXPECT_NEAR(merged[at + 2], 0.8 * 65535, 257);
    EXPECT_EQ(merged[at + 3], 65535);
    // A canvas this small is not scaled for its thumbnail: 6 x 4 pixels of four samples again.
    EXPECT_EQ(magick_pixels16(scratch, scratch.file("x/Thumbnails/thumbnail.png")).size(),
              6u * 4 * 4);
  }
}

TEST(OpenRasterInterop, OpensAnArchiveBuiltByPythonWithImageMagickPictures) {
  if (!ora_test::have_tools())
    GTEST_SKIP() << "python3 or ImageMagick is not installed";
  testing_support::ToolScratch scratch;
  const std::string a = scratch.file("a.png");
  const std::string b = scratch.file("b.png");
  // PNG32 forces 8-bit RGBA and PNG64 below forces 16-bit RGBA, so the archive mixes both depths.
  ASSERT_EQ(run_tool(fmt::format("convert -size 3x2 xc:'rgba(255,0,0,0.5)' PNG32:'{}'", a)), 0);
  ASSERT_EQ(
      run_tool(fmt::format("convert -size 2x2 gradient:'#102030-#c0d0e0' -depth 16 PNG64:'{}'", b)),
      0);
  const std::string ora = scratch.file("hand.ora");
  // The attributes use single quotes because the whole text is passed to the shell inside double
  // quotes; a double quote in it would end the argument early.
  const std::string stack =
      "<?xml version='1.0' encoding='UTF-8'?><image version='0.0.6' w='5' h='4' xres='96' "
      "yres='96'><stack><layer name='red' src='data/a.png' x='2' y='1' opacity='0.75' "
      "composite-op='svg:multiply'/><stack name='grp' isolation='auto'><layer name='grad' "
      "src='data/b.png' x='-1' y='0' visibility='hidden'/></stack></stack></image>";
  // The ZipInfo entry is stored uncompressed, as the mimetype has to be, while the other three
  // entries are deflated. The script receives the archive, the two pictures and the stack text as
  // arguments 1 to 4.
  ASSERT_EQ(
      run_tool(fmt::format("python3 -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1],'w'); "
                           "z.writestr(zipfile.ZipInfo('mimetype'),'image/openraster'); "
                           "z.writestr('stack.xml',sys.argv[4],zipfile.ZIP_DEFLATED); "
                           "z.write(sys.argv[2],'data/a.png',zipfile.ZIP_DEFLATED); "
                           "z.write(sys.argv[3],'data/b.png',zipfile.ZIP_DEFLATED); z.close()\" "
                           "'{}' '{}' '{}' \"{}\"",
                           ora, a, b, stack)),
      0);

  const auto read = io::read_openraster("hand.ora", read_binary_file(ora));
  ASSERT_TRUE(read.has_value()) << read.error().display();
  EXPECT_THAT(read->notes, testing::IsEmpty());
  const doc::Document &document = read->document;
  // One 16-bit picture is enough to make the whole document 16-bit; the 8-bit one is widened to
  // match.
  EXPECT_EQ(document.depth, color::SampleFormat::U16);
  EXPECT_EQ(document.resolution_dpi, 96);
  ASSERT_EQ(document.layers.size(), 2u);
  // The file lists its top element first and the document its bottom layer first, so the group
  // written last is layer 0.
  const doc::Layer &group = document.layers[0];
  // With isolation='auto' and no composite-op, the group does not blend as a unit of its own.
  EXPECT_EQ(group.blend, doc::BlendMode::PassThrough);
  const doc::Layer &grad = std::get<doc::GroupContent>(group.content).children.at(0);
  EXPECT_FALSE(grad.visible);
  const doc::Layer &red = document.layers[1];
  EXPECT_EQ(red.blend, doc::BlendMode::Multiply);
  // 0.75 has an exact binary form, so plain equality holds.
  EXPECT_EQ(red.opacity, 0.75f);

  // Takes two bytes per sample, so it suits the 16-bit surfaces of this document and not 8-bit
  // ones. Its result has the same form as magick_pixels16.
  const auto ours = [](const doc::Layer &layer, const geom::IntRect &rect) {
    const auto bytes =
        raster::read_rect_bytes(std::get<doc::RasterContent>(layer.content).surface, rect);
    std::vector<std::uint16_t> samples(bytes.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i)
      samples[i] = static_cast<std::uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return samples;
  };
  // The 3 x 2 picture placed at (2, 1) ends at (5, 3). Opacity 0.75 is a layer property and leaves
  // these samples alone.
  EXPECT_EQ(ours(red, {2, 1, 5, 3}), magick_pixels16(scratch, a));
  // The 2 x 2 picture starts at x -1, so its first column lies left of the canvas and must still
  // be there, although the layer is hidden.
  EXPECT_EQ(ours(grad, {-1, 0, 1, 2}), magick_pixels16(scratch, b));
}

} // namespace
