// The OpenRaster writer: the archive's layout, the exact "stack.xml", the layer pictures, and
// the warnings (with the check that predicts them).

#include "ora_test_support.hpp"

#include "io/openraster_read.hpp"
#include "io/openraster_write.hpp"

#include "codecs/decode.hpp"
#include "support/expected_matchers.hpp"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

namespace {

using ora_test::document_of;
using ora_test::group_of;
using ora_test::solid_layer;
using testing_support::HasErrorText;

// A background below a pass-through group that holds one hidden layer, on the 8 x 6 canvas that
// document_of gives by default. The names carry markup characters and control characters, so the
// stack text shows how they are escaped.
doc::Document two_level_document() {
  doc::Layer background = solid_layer("Background", {0, 0, 8, 6}, {255, 0, 0, 255});
  // The two locks together mark the layer as a Background, which lets it be saved without a note
  // about its position lock.
  background.locks.transparency = true;
  background.locks.position = true;
  // 2 x 2 pixels with their corner at (2, 1). Alpha 128 and the opacity of 0.5 set below are
  // different numbers in the file, so a test can tell whether one was mixed into the other.
  doc::Layer inner = solid_layer("a\tb\r", {2, 1, 4, 3}, {0, 255, 0, 128});
  inner.visible = false;
  inner.opacity = 0.5f;
  doc::Layer group = group_of("G & <1>", {});
  group.blend = doc::BlendMode::PassThrough;
  std::get<doc::GroupContent>(group.content).children.push_back(std::move(inner));
  std::vector<doc::Layer> layers;
  layers.push_back(std::move(background));
  layers.push_back(std::move(group));
  return document_of(std::move(layers));
}

TEST(OpenRasterWrite, LaysOutTheArchiveInItsFixedOrder) {
  const auto written = io::write_openraster(two_level_document());
  ASSERT_TRUE(written.has_value()) << written.error().display();
  EXPECT_THAT(written->warnings, testing::IsEmpty());
  EXPECT_TRUE(io::looks_like_openraster(written->bytes));

  auto archive = format::zip_bundle_reader(written->bytes);
  ASSERT_TRUE(archive.has_value());
  std::vector<std::string> names;
  for (const auto &entry : archive->entries()) {
    names.push_back(entry.name);
    // Method 0 is stored without compression. The mimetype entry needs it so that its text can be
    // read straight from the start of the file; here the same holds for the other entries.
    EXPECT_EQ(entry.method, 0) << entry.name;
  }
  // Layer pictures are numbered from the top and go in before stack.xml: layer0 belongs to the
  // layer inside the group, layer1 to the background.
  EXPECT_THAT(names,
              testing::ElementsAre("mimetype", "data/layer0.png", "data/layer1.png", "stack.xml",
                                   "mergedimage.png", "Thumbnails/thumbnail.png"));
  EXPECT_EQ(ora_test::entry_text(*archive, "mimetype"), "image/openraster");
  // Comparing the whole text fixes attribute order and number format: opacity 1 has no decimals.
  // The pass-through group becomes svg:src-over with isolation="auto". The tab is written as &#9;
  // because an XML parser would turn a raw one into a space, and the carriage return is dropped.
  // The transparency lock becomes alpha-preserve; the position lock leaves no trace.
  EXPECT_EQ(ora_test::entry_text(*archive, "stack.xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<image version=\"0.0.6\" w=\"8\" h=\"6\" xres=\"72\" yres=\"72\"><stack>"
            "<stack name=\"G &amp; &lt;1&gt;\" visibility=\"visible\" opacity=\"1\" "
            "composite-op=\"svg:src-over\" isolation=\"auto\">"
            "<layer name=\"a&#9;b\" visibility=\"hidden\" opacity=\"0.5\" "
            "composite-op=\"svg:src-over\" src=\"data/layer0.png\" x=\"2\" y=\"1\"/>"
            "</stack>"
            "<layer name=\"Background\" visibility=\"visible\" opacity=\"1\" "
            "composite-op=\"svg:src-over\" alpha-preserve=\"true\" src=\"data/layer1.png\" "
            "x=\"0\" y=\"0\"/>"
            "</stack></image>\n");
}

// Decodes one entry by its detected format. A failed decode throws from value() and ends the test
// that asked.
codecs::FlatImage picture(const format::ZipBundle &archive, std::string_view name) {
  auto bytes = archive.read_entry(name, 1 << 24);
  EXPECT_TRUE(bytes.has_value()) << name;
  return codecs::decode_detected(*bytes, {}).value();
}

TEST(OpenRasterWrite, StoresEachLayerTrimmedWithItsOwnPixels) {
  const auto written = io::write_openraster(two_level_document());
  ASSERT_TRUE(written.has_value());
  auto archive = format::zip_bundle_reader(written->bytes).value();

  // The hidden, half-opaque layer keeps its own pixels: opacity and visibility are attributes.
  const codecs::FlatImage inner = picture(archive, "data/layer0.png");
  // The picture has the size of the layer's own pixels, 2 x 2, not that of the 8 x 6 canvas.
  EXPECT_EQ(inner.width, 2u);
  EXPECT_EQ(inner.height, 2u);
  EXPECT_EQ(inner.layout, codecs::ChannelLayout::Rgba);
  EXPECT_EQ(inner.sample_type, codecs::SampleType::U8);
  // Takes each pixel as a slice of four samples: pixel 1 is samples 4 to 7. Alpha stays at 128;
  // had the layer's opacity been applied as well, it would be about 64.
  for (std::size_t i = 0; i < 4; ++i)
    EXPECT_THAT(std::vector(inner.samples.begin() + std::ptrdiff_t(i * 4),
                            inner.samples.begin() + std::ptrdiff_t(i * 4 + 4)),
                testing::ElementsAre(0, 255, 0, 128));

  const codecs::FlatImage merged = picture(archive, "mergedimage.png");
  // The merged image covers the whole canvas, unlike the trimmed layer pictures.
  EXPECT_EQ(merged.width, 8u);
  EXPECT_EQ(merged.height, 6u);
  // The corner pixel lies outside the inner layer, which is hidden anyway, so the plain red of the
  // background shows.
  EXPECT_THAT(std::vector(merged.samples.begin(), merged.samples.begin() + 4),
              testing::ElementsAre(255, 0, 0, 255));
}

// What the writer stores for the one layer of a document: its picture and the stack text.
struct StoredLayer {
  codecs::FlatImage picture;
  std::string stack_xml;
};

// The layer is alone in the document, so its picture is sure to be data/layer0.png. The bundle and
// the written bytes live until the function returns, and the result holds its own picture and
// text.
StoredLayer stored_single_layer(doc::Layer layer, std::uint32_t width, std::uint32_t height) {
  std::vector<doc::Layer> layers;
  layers.push_back(std::move(layer));
  const auto written = io::write_openraster(document_of(std::move(layers), width, height));
  EXPECT_TRUE(written.has_value());
  auto archive = format::zip_bundle_reader(written->bytes).value();
  return {picture(archive, "data/layer0.png"), ora_test::entry_text(archive, "stack.xml")};
}

// For 8-bit pictures with four channels. This is the first pixel of the trimmed picture, which
// need not be the corner of the canvas.
std::vector<std::uint8_t> first_pixel(const codecs::FlatImage &image) {
  return {image.samples.begin(), image.samples.begin() + 4};
}

TEST(OpenRasterWrite, BakesFillOpacityAndTheMaskIntoThePixels) {
  doc::Layer faded = solid_layer("faded", {0, 0, 4, 2}, {40, 80, 120, 255});
  // The two opacities go different ways: fill opacity is multiplied into alpha, 255 * 0.5 = 127.5,
  // stored as 128, while the layer opacity of 0.25 is written as an attribute.
  faded.fill_opacity = 0.5f;
  faded.opacity = 0.25f;
  // The mask hides the left half; a disabled mask would hide nothing.
  faded.mask = doc::new_mask_reveal_all();
  // One byte for each mask pixel of a 2 x 2 square; 0 hides. The rest of the mask keeps revealing.
  const std::uint8_t hidden[] = {0, 0, 0, 0};
  raster::write_rect_interleaved(faded.mask->surface, {0, 0, 2, 2}, hidden);
  const StoredLayer stored = stored_single_layer(std::move(faded), 4, 2);
  // Columns 0 and 1 become fully transparent and are trimmed away, which leaves 2 x 2 of the 4 x 2
  // pixels and moves the saved x to 2.
  EXPECT_EQ(stored.picture.width, 2u);
  EXPECT_EQ(stored.picture.height, 2u);
  // The colour stays as it was and alpha alone is scaled.
  EXPECT_THAT(first_pixel(stored.picture), testing::ElementsAre(40, 80, 120, 128));
  EXPECT_THAT(stored.stack_xml, testing::HasSubstr("opacity=\"0.25\" composite-op=\"svg:src-over\" "
                                                   "src=\"data/layer0.png\" x=\"2\" y=\"0\""));
}

TEST(OpenRasterWrite, ALayerFilledWithoutTilesKeepsItsPixels) {
  // 0.5 * 255 = 127.5 is stored as 128 in each colour channel.
  const float grey[] = {0.5f, 0.5f, 0.5f, 1};
  const StoredLayer stored = stored_single_layer(
      doc::new_layer("filled", doc::RasterContent{raster::new_surface_filled(
                                   {color::ColorMode::Rgb, color::SampleFormat::U8, true}, grey)}),
      5, 3);
  // A fill has no painted area to take bounds from, so the picture takes the size of the document,
  // 5 x 3. Trimming by painted tiles alone would wrongly find this layer empty.
  EXPECT_EQ(stored.picture.width, 5u);
  EXPECT_EQ(stored.picture.height, 3u);
  EXPECT_THAT(first_pixel(stored.picture), testing::ElementsAre(128, 128, 128, 255));
}

TEST(OpenRasterWrite, ALayerTooLargeToRenderFailsInsteadOfGoingMissing) {
  // Two single pixels are enough: with the second one at (40000, 30000), the bounds stretch to
  // 40001 x 30001, about 1.2 billion pixels to render. The small canvas does not help, because
  // layers keep their pixels outside it.
  doc::Layer huge = solid_layer("huge", {0, 0, 1, 1}, {9, 9, 9, 255});
  const std::uint8_t far_pixel[] = {9, 9, 9, 255};
  raster::write_rect_interleaved(std::get<doc::RasterContent>(huge.content).surface,
                                 {40000, 30000, 40001, 30001}, far_pixel);
  std::vector<doc::Layer> layers;
  layers.push_back(std::move(huge));
  EXPECT_THAT(
      io::write_openraster(document_of(std::move(layers))),
      HasErrorText("unsupported: layer \"huge\" is too large to save (40001 x 30001 pixels)"));
}

TEST(OpenRasterWrite, DeepDocumentsGetSixteenBitPicturesAndAnEightBitThumbnail) {
  for (const auto depth : {color::SampleFormat::U16, color::SampleFormat::F32}) {
    std::vector<doc::Layer> layers;
    // The surface is never painted, so this also covers a layer without any pixels.
    layers.push_back(doc::new_layer(
        "L", doc::RasterContent{raster::new_surface({color::ColorMode::Rgb, depth, true})}));
    const auto written = io::write_openraster(document_of(std::move(layers), 4, 4, depth));
    ASSERT_TRUE(written.has_value());
    auto archive = format::zip_bundle_reader(written->bytes).value();
    // PNG has no float samples and ends at 16 bits, so F32 layers are reduced to the same type as
    // U16 ones.
    EXPECT_EQ(picture(archive, "data/layer0.png").sample_type, codecs::SampleType::U16);
    EXPECT_EQ(picture(archive, "mergedimage.png").sample_type, codecs::SampleType::U16);
    EXPECT_EQ(picture(archive, "Thumbnails/thumbnail.png").sample_type, codecs::SampleType::U8);
    // An empty layer is one transparent pixel at the origin.
    const codecs::FlatImage empty = picture(archive, "data/layer0.png");
    // A PNG cannot be zero pixels wide or high, so one pixel is the least that can stand for an
    // empty layer.
    EXPECT_EQ(empty.width, 1u);
    EXPECT_EQ(empty.height, 1u);
    EXPECT_THAT(ora_test::entry_text(archive, "stack.xml"),
                testing::HasSubstr("src=\"data/layer0.png\" x=\"0\" y=\"0\""));
    // Reducing float to 16 bits loses precision and gives a warning; U16 is stored as it is and
    // gives none. Each side of the comparison is therefore true for U16 and false for F32.
    EXPECT_EQ(written->warnings.empty(), depth == color::SampleFormat::U16);
  }
}

// An unpainted 8-bit RGB layer without any property that would call for a warning, so whatever is
// reported comes from the change a case makes.
doc::Layer plain(std::string name) {
  return doc::new_layer(std::move(name),
                        doc::RasterContent{raster::new_surface(
                            {color::ColorMode::Rgb, color::SampleFormat::U8, true})});
}

doc::Layer adjustment(std::string name) {
  return doc::new_layer(std::move(name), doc::AdjustmentContent{doc::Invert{}});
}

// One change to a fresh two-layer document and the complete list of warnings expected from it, in
// order. The label identifies the case when it fails.
struct WarningCase {
  std::string label;
  std::function<void(doc::Document &)> change;
  std::vector<std::string> warnings;
};

// In each document back() is "top" and front() is "bottom". Notes about the whole document precede
// those about layers, and the names in brackets run from the top down.
std::vector<WarningCase> warning_cases() {
  return {
      {"nothing lost", [](doc::Document &) {}, {}},
      {"float depth",
       [](doc::Document &d) { d.depth = color::SampleFormat::F32; },
       {"32-bit float layers are saved as 16-bit PNGs"}},
      {"alpha channel",
       [](doc::Document &d) { d.channels.push_back(doc::Channel{}); },
       {"alpha channels are not saved to OpenRaster"}},
      {"xmp",
       [](doc::Document &d) { d.metadata.xmp = "<x/>"; },
       {"metadata (XMP, EXIF, text) is not saved to OpenRaster"}},
      {"grayscale first",
       [](doc::Document &d) {
         // Changes the document's mode alone. The layers keep their RGB surfaces, so this case is
         // put to the check and not to the writer.
         d.mode = color::ColorMode::Grayscale;
         // The format has a single edit lock, so a lock on the pixels alone returns as a lock on
         // everything, and the user is told.
         d.layers.back().locks.pixels = true;
       },
       {"grayscale layers are saved as RGB",
        "Lock Image Pixels was saved as OpenRaster's edit lock; it reopens as Lock All (\"top\")"}},
      {"lock all needs no note",
       [](doc::Document &d) {
         // The edit lock stands for Lock All itself, so the notes for single locks, as in the
         // cases before and after this one, do not appear.
         d.layers.back().locks = {true, true, true, false, true};
       },
       {}},
      {"position locks",
       [](doc::Document &d) {
         d.layers.front().locks.position = true; // not a Background: transparency is free
         d.layers.back().locks.position = true;
       },
       {"Lock Position is not saved to OpenRaster (\"top\", \"bottom\")"}},
      {"background keeps its locks quietly",
       [](doc::Document &d) {
         // The same two locks as on the Background of two_level_document. The layer is called
         // "bottom", so it is recognised by its locks and place rather than by its name.
         d.layers.front().locks = {true, false, true, false, false};
       },
       {}},
      {"layer properties in order",
       [](doc::Document &d) {
         // Four losses on one layer give four separate notes. Their order follows the kind of
         // loss, here the same as the order of the assignments.
         doc::Layer &top = d.layers.back();
         top.blend = doc::BlendMode::Xor;
         top.clipped = true;
         top.vector_mask = doc::VectorMask{};
         top.fill_opacity = 0.5f;
       },
       {"the XOR blend mode has no OpenRaster equivalent; it was saved as Normal (\"top\")",
        "OpenRaster has no clipping masks; these layers were saved unclipped (\"top\")",
        "vector masks are not saved to OpenRaster (\"top\")",
        "fill opacity was applied to the saved layer pixels (\"top\")"}},
      {"masks",
       [](doc::Document &d) {
         // An enabled mask is reported although it hides nothing, and its feathering adds a note
         // of its own.
         d.layers.back().mask = doc::new_mask_reveal_all();
         d.layers.back().mask->feather = 2;
         // A disabled mask has no effect on the saved pixels, so "bottom" appears in neither note.
         d.layers.front().mask = doc::new_mask();
         d.layers.front().mask->enabled = false;
       },
       {"layer mask feathering is not applied in OpenRaster (\"top\")",
        "layer masks were applied to the layer pixels (\"top\")"}},
      {"groups",
       [](doc::Document &d) {
         // A group has no pixels of its own to take up the fill opacity or the mask. The fill
         // opacity goes into the group's opacity instead and the mask is lost, which is why these
         // texts differ from the ones for layers.
         doc::Layer group = group_of("g", {});
         group.opacity = 0.5f;
         group.fill_opacity = 0.5f;
         group.mask = doc::new_mask_reveal_all();
         d.layers.push_back(std::move(group));
       },
       {"fill opacity was combined into the layer opacity (\"g\")",
        "group masks are not saved to OpenRaster (\"g\")"}},
      {"fill layers become pixels",
       [](doc::Document &d) {
         d.layers.push_back(doc::new_layer("f", doc::FillContent{doc::SolidFill{}}));
       },
       {"Fill layers are saved to OpenRaster as pixels (\"f\")"}},
      {"seven adjustment layers",
       [](doc::Document &d) {
         // A note lists at most five names and counts the rest: seven layers give five names and
         // "and 2 more". A7 was added last, so it is on top and comes first.
         for (int i = 1; i <= 7; ++i)
           d.layers.push_back(adjustment(fmt::format("A{}", i)));
       },
       {"adjustment layers cannot be saved to OpenRaster and were left out (the merged image "
        "keeps their look) (\"A7\", \"A6\", \"A5\", \"A4\", \"A3\" and 2 more)"}},
  };
}

// Built anew for each case, because the changes would otherwise add up.
doc::Document bottom_and_top() {
  std::vector<doc::Layer> layers;
  layers.push_back(plain("bottom"));
  layers.push_back(plain("top"));
  return document_of(std::move(layers));
}

TEST(OpenRasterWrite, WarnsOfEachLossAndTheCheckPredictsThem) {
  for (const WarningCase &c : warning_cases()) {
    doc::Document document = bottom_and_top();
    c.change(document);
    // The check runs on the document alone, before anything is written, and must give the same
    // list as the writer does below, in the same order.
    EXPECT_EQ(io::check_openraster_save(document), c.warnings) << c.label;
    if (document.mode != color::ColorMode::Rgb)
      continue; // the plain layers hold RGB surfaces
    const auto written = io::write_openraster(document);
    ASSERT_TRUE(written.has_value()) << c.label << ": " << written.error().display();
    EXPECT_EQ(written->warnings, c.warnings) << c.label;
  }
}

TEST(OpenRasterWrite, RefusesOtherModesAndTooDeepGroups) {
  doc::Document cmyk = bottom_and_top();
  cmyk.mode = color::ColorMode::Cmyk;
  // The same sentence serves both calls: the writer returns it as an error with a prefix, the
  // check as its one bare entry.
  const std::string refusal =
      "OpenRaster holds RGB layers; convert the document to RGB or Grayscale first";
  EXPECT_THAT(io::write_openraster(cmyk), HasErrorText("unsupported: " + refusal));
  EXPECT_EQ(io::check_openraster_save(cmyk), std::vector<std::string>{refusal});

  // The list inside the hundredth nested group is one level too deep, even empty.
  const auto nested = [](int levels) {
    // Starts with one group and wraps it levels - 1 times, so nested(1) is a single empty group.
    doc::Layer inner = group_of("g", {});
    for (int i = 1; i < levels; ++i)
      inner = group_of("g", {std::move(inner)});
    doc::Document document = bottom_and_top();
    // A clipped layer causes a warning but no refusal, so the 99-level document still saves.
    document.layers.back().clipped = true;
    // Beneath "top", so its note comes from before the walk stops.
    document.layers.insert(document.layers.begin(), std::move(inner));
    return document;
  };
  EXPECT_TRUE(io::write_openraster(nested(99)).has_value());
  const std::string too_deep = "unsupported: layer groups nested deeper than 100";
  EXPECT_THAT(io::write_openraster(nested(100)), HasErrorText(too_deep));
  // The refusal is put first although the walk from the top met "top" before the deep group. Notes
  // gathered up to that point are kept, and unlike the colour mode refusal this entry carries the
  // "unsupported: " prefix.
  EXPECT_EQ(io::check_openraster_save(nested(100)),
            (std::vector<std::string>{
                too_deep,
                "OpenRaster has no clipping masks; these layers were saved unclipped (\"top\")"}));
}

TEST(OpenRasterWrite, ACancelReturnsNoBytes) {
  int asked = 0;
  // Answers false twice and true from the third question on, so the cancel arrives after writing
  // has begun. The counter is captured by reference, so copies of the callback go on counting
  // together.
  const auto cancel_later = [&asked] { return ++asked > 2; };
  EXPECT_THAT(io::write_openraster(two_level_document(), cancel_later), HasErrorText("cancelled"));
}

} // namespace
