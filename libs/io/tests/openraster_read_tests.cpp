// The OpenRaster reader: what our writer stores comes back as it was, and the files other
// programs write (hand-built archives here) open with the reader's rules, limits and notes.

#include "ora_test_support.hpp"

#include "io/openraster_read.hpp"
#include "io/openraster_write.hpp"

#include "support/expected_matchers.hpp"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ora_test::archive_of;
using ora_test::bytes_of;
using ora_test::document_of;
using ora_test::group_of;
using ora_test::solid_layer;
using testing_support::HasErrorText;

// The layer must hold raster content; std::get throws for a group or any other kind.
std::vector<std::uint8_t> surface_bytes(const doc::Layer &layer, const geom::IntRect &rect) {
  return raster::read_rect_bytes(std::get<doc::RasterContent>(layer.content).surface, rect);
}

// Gathers the properties that have to survive a save and reopen: an offset beyond the canvas,
// opacity, blend modes, two kinds of lock, a hidden layer inside a group, and a resolution. The
// layers are ordered bottom, group, moved, and the tests index them that way.
doc::Document layered_document(color::SampleFormat depth) {
  doc::Layer bottom = solid_layer("bottom", {0, 0, 8, 6}, {10, 20, 30, 255}, depth);
  // 5 x 6 pixels that hang over the 8 x 6 canvas by two columns on the left and three rows at the
  // bottom.
  doc::Layer moved = solid_layer("moved", {-2, 3, 3, 9}, {200, 100, 50, 77}, depth);
  moved.blend = doc::BlendMode::Screen;
  // 0.35 has no exact binary form, so getting the same float back shows that the number's text in
  // the file carries enough digits.
  moved.opacity = 0.35f;
  moved.locks.all = true;
  doc::Layer hidden = solid_layer("hidden", {1, 1, 2, 2}, {1, 2, 3, 4}, depth);
  hidden.visible = false;
  hidden.blend = doc::BlendMode::LinearBurn;
  hidden.locks.transparency = true;
  doc::Layer group = group_of("group", {});
  group.blend = doc::BlendMode::Multiply;
  // The child is added through the group's content once its own properties are set; hidden is
  // moved from here and must not be used afterwards.
  std::get<doc::GroupContent>(group.content).children.push_back(std::move(hidden));
  std::vector<doc::Layer> layers;
  layers.push_back(std::move(bottom));
  layers.push_back(std::move(group));
  layers.push_back(std::move(moved));
  doc::Document document = document_of(std::move(layers), 8, 6, depth);
  document.resolution_dpi = 300;
  return document;
}

TEST(OpenRasterRead, WhatWeWriteComesBackLayerForLayer) {
  for (const auto depth : {color::SampleFormat::U8, color::SampleFormat::U16}) {
    const doc::Document original = layered_document(depth);
    const auto written = io::write_openraster(original);
    ASSERT_TRUE(written.has_value());
    const auto read = io::read_openraster("back.ora", written->bytes);
    ASSERT_TRUE(read.has_value()) << read.error().display();
    // An empty list means that nothing was dropped or approximated on the way back in.
    EXPECT_THAT(read->notes, testing::IsEmpty());
    const doc::Document &back = read->document;
    // The document is named after the argument to the reader, not after anything stored in the
    // archive.
    EXPECT_EQ(back.name, "back.ora");
    EXPECT_EQ(back.size, original.size);
    EXPECT_EQ(back.depth, depth);
    EXPECT_EQ(back.resolution_dpi, 300);
    // The indexing below depends on this count, so a wrong one ends the test here.
    ASSERT_EQ(back.layers.size(), 3u);

    const doc::Layer &moved = back.layers[2];
    EXPECT_EQ(moved.name, "moved");
    EXPECT_EQ(moved.blend, doc::BlendMode::Screen);
    EXPECT_EQ(moved.opacity, 0.35f);
    EXPECT_TRUE(moved.locks.all);
    // Pixels left of the canvas are kept at their place.
    const geom::IntRect moved_rect{-2, 3, 3, 9};
    // The rectangle includes the parts outside the canvas, so a reader that cropped to the canvas
    // would fail here.
    EXPECT_EQ(surface_bytes(moved, moved_rect), surface_bytes(original.layers[2], moved_rect));

    const doc::Layer &group = back.layers[1];
    EXPECT_EQ(group.blend, doc::BlendMode::Multiply);
    const auto &children = std::get<doc::GroupContent>(group.content).children;
    ASSERT_EQ(children.size(), 1u);
    EXPECT_FALSE(children[0].visible);
    EXPECT_EQ(children[0].blend, doc::BlendMode::LinearBurn);
    EXPECT_TRUE(children[0].locks.transparency);
    // A transparency lock must not grow into a full lock; the two are stored separately.
    EXPECT_FALSE(children[0].locks.all);

    const geom::IntRect canvas{0, 0, 8, 6};
    EXPECT_EQ(surface_bytes(back.layers[0], canvas), surface_bytes(original.layers[0], canvas));
    // What we read back is what we write again, with nothing lost.
    EXPECT_THAT(io::check_openraster_save(back), testing::IsEmpty());
  }
}

// Both arguments go in unescaped, so a case can put in whatever broken text it needs. No version
// is added: unless a test passes one, the file counts as older than 0.0.6, which changes how
// groups open.
std::string stack_xml(std::string_view image_attributes, std::string_view body) {
  return fmt::format("<?xml version=\"1.0\"?><image {}><stack>{}</stack></image>", image_attributes,
                     body);
}

// The smallest archive the reader accepts: no merged image, no thumbnail and no layer pictures.
std::vector<std::uint8_t> ora_with_stack(const std::string &xml) {
  return archive_of({{"mimetype", bytes_of("image/openraster")}, {"stack.xml", bytes_of(xml)}});
}

TEST(OpenRasterRead, RefusesBrokenFilesWithTheirReason) {
  // A valid canvas for the cases that break something else, so that the size checks do not speak
  // first.
  const std::string canvas = "w=\"4\" h=\"4\"";
  // The order of the checks shows in some cases. The image/png archive also lacks stack.xml, yet
  // its mimetype is what gets reported. A missing w counts as 0, and an <image> without a <stack>
  // gives the same message as a wrong root. 16385 x 8192 pixels come to 1073807360 bytes at eight
  // bytes each, just over 1 GiB, while 16384 x 8192 would be exactly 1 GiB. A damaged picture
  // fails the whole open, whereas a missing one merely leaves a note.
  const std::pair<std::vector<std::uint8_t>, std::string> cases[] = {
      {bytes_of("not a zip"), "OpenRaster: not a zip archive (too short)"},
      {archive_of({{"stack.xml", bytes_of(stack_xml(canvas, ""))}}),
       "OpenRaster: missing `mimetype`"},
      {archive_of({{"mimetype", bytes_of("image/png")}}),
       "OpenRaster: the archive's mimetype is not image/openraster"},
      {archive_of({{"mimetype", bytes_of("image/openraster")}}), "OpenRaster: missing `stack.xml`"},
      {ora_with_stack("<image w='4' h='4'><stack>"),
       "OpenRaster: stack.xml: Start-end tags mismatch"},
      {ora_with_stack("\xff<image/>"), "OpenRaster: stack.xml is not UTF-8"},
      {ora_with_stack("<!DOCTYPE image [<!ENTITY a \"aaaa\">]><image w='4' h='4'><stack/></image>"),
       "OpenRaster: stack.xml: document type declarations are not allowed"},
      {ora_with_stack("<picture w='4' h='4'><stack/></picture>"),
       "OpenRaster: stack.xml has no <image> root"},
      {ora_with_stack("<image w='4' h='4'/>"), "OpenRaster: stack.xml has no <image> root"},
      {ora_with_stack(stack_xml("h=\"4\"", "")),
       "OpenRaster: image w 0 must be a whole number of pixels from 1 to 300000"},
      {ora_with_stack(stack_xml("w=\"12.5\" h=\"4\"", "")),
       "OpenRaster: image w 12.5 must be a whole number of pixels from 1 to 300000"},
      {ora_with_stack(stack_xml("w=\"300001\" h=\"4\"", "")),
       "OpenRaster: image w 300001 must be a whole number of pixels from 1 to 300000"},
      {ora_with_stack(stack_xml("w=\"wide\" h=\"4\"", "")),
       "OpenRaster: invalid w attribute `wide`"},
      {ora_with_stack(stack_xml("w=\"16385\" h=\"8192\"", "")),
       "OpenRaster: the canvas exceeds the 1 GiB pixel limit"},
      {ora_with_stack(stack_xml(canvas, "<layer opacity=\"half\"/>")),
       "OpenRaster: invalid opacity attribute `half`"},
      {ora_with_stack(stack_xml(canvas, "<layer x=\"1200001\"/>")),
       "OpenRaster: x offset 1200001 is out of range"},
      {ora_with_stack(stack_xml("w=\"4\" h=\"4\" xres=\"nan\"", "")),
       "OpenRaster: invalid xres attribute `nan`"},
      {archive_of({{"mimetype", bytes_of("image/openraster")},
                   {"stack.xml", bytes_of(stack_xml(canvas, "<layer src=\"a.png\"/>"))},
                   {"a.png", bytes_of("garbage")}}),
       "OpenRaster: a.png: unrecognized image format"},
  };
  for (const auto &[bytes, text] : cases)
    EXPECT_THAT(io::read_openraster("x.ora", bytes), HasErrorText(text)) << text;
}

TEST(OpenRasterRead, LimitsNestingAndElementCount) {
  // The levels are counted inside the outer <stack> that stack_xml adds, so nested(99) holds 100
  // stacks in all.
  const auto nested = [](int levels) {
    std::string body;
    for (int i = 0; i < levels; ++i)
      body += "<stack>";
    for (int i = 0; i < levels; ++i)
      body += "</stack>";
    return ora_with_stack(stack_xml("w=\"4\" h=\"4\"", body));
  };
  // With the outer stack this is the deepest accepted file; one more level is refused even though
  // the innermost group is empty.
  EXPECT_TRUE(io::read_openraster("x.ora", nested(99)).has_value());
  EXPECT_THAT(io::read_openraster("x.ora", nested(100)),
              HasErrorText("unsupported: layer groups nested deeper than 100"));

  std::string many;
  // One more than the limit of 8192. The layers have no image, which is allowed, so the count is
  // the one thing left to refuse.
  for (int i = 0; i < 8193; ++i)
    many += "<layer/>";
  EXPECT_THAT(io::read_openraster("x.ora", ora_with_stack(stack_xml("w=\"4\" h=\"4\"", many))),
              HasErrorText("OpenRaster: more than 8192 layers"));
}

TEST(OpenRasterRead, OpensWhatItCanAndSaysWhat) {
  // Each element brings a different irregularity, listed top first as in the file. The opacity of
  // 7 and the missing isolation attribute are handled without a note.
  const std::string body = "<layer name=\"no image\"/>"
                           "<layer name=\"lost\" src=\"data/gone.png\"/>"
                           "<layer name=\"odd\" composite-op=\"krita:unknown\"/>"
                           "<layer composite-op=\"svg:soft-light\"/>"
                           "<layer name=\"x\" composite-op=\"krita:xor\" opacity=\"7\"/>"
                           "<text name=\"caption\"/>"
                           "<stack name=\"old group\"/>"
                           "<stack name=\"kept\" isolation=\"isolate\"/>";
  // The two resolutions differ on purpose: the horizontal one is kept for both directions and a
  // note says so.
  const auto read = io::read_openraster(
      "x.ora", ora_with_stack(stack_xml("w=\"4\" h=\"4\" xres=\"300\" yres=\"150\"", body)));
  ASSERT_TRUE(read.has_value()) << read.error().display();
  // The order is part of the check: notes about no particular layer come first, then those that
  // name layers. Layers with the same trouble share one note, so four names follow the missing
  // image. "lost" is not among them because it does name an image, one that the archive lacks.
  EXPECT_THAT(
      read->notes,
      testing::ElementsAre(
          "svg:soft-light (the W3C curve) opens as Photoshop's Soft Light, which differs "
          "slightly",
          "Krita's krita:xor blend mode is approximated by XOR",
          "the vertical resolution (150.00 ppi) differs from the horizontal (300.00 ppi); "
          "the document keeps 300.00 ppi for both",
          "the layer has no image; it opens empty (\"no image\", \"odd\", \"Layer 4\", \"x\")",
          "the layer's image is missing from the archive; the layer opens empty (\"lost\")",
          "composite operation krita:unknown is not supported; it opens as Normal "
          "(\"odd\")",
          "OpenRaster <text> elements are not supported and were skipped (\"caption\")"));
  const doc::Document &document = read->document;
  EXPECT_EQ(document.resolution_dpi, 300);
  // Eight elements give seven layers, since <text> is skipped.
  ASSERT_EQ(document.layers.size(), 7u);
  // Bottom first: the stack's last element is the bottom layer. Before 0.0.6 an unisolated
  // Normal group passes its layers through.
  EXPECT_EQ(document.layers[0].name, "kept");
  // isolation="isolate" keeps this group blending as a unit even in an old file; the group after
  // it has no such attribute and passes through.
  EXPECT_EQ(document.layers[0].blend, doc::BlendMode::Normal);
  EXPECT_EQ(document.layers[1].blend, doc::BlendMode::PassThrough);
  EXPECT_EQ(document.layers[2].blend, doc::BlendMode::Xor);
  // The opacity of 7 is clamped to the top of the range.
  EXPECT_EQ(document.layers[2].opacity, 1.0f);
  // A layer without a name is given one by its place: it is the fourth element from the top.
  // Counted from the bottom of seven layers, that is index 3.
  EXPECT_EQ(document.layers[3].name, "Layer 4");
  EXPECT_EQ(document.layers[3].blend, doc::BlendMode::SoftLight);
  EXPECT_EQ(document.layers[6].name, "no image");
}

TEST(OpenRasterRead, IsolationFollowsTheFileVersion) {
  const std::pair<std::string, doc::BlendMode> cases[] = {
      {"version=\"0.0.5\"", doc::BlendMode::PassThrough},
      {"version=\"0.0.6\"", doc::BlendMode::Normal},
      {"version=\"0.1.0-beta\"", doc::BlendMode::Normal},
      {"version=\"0.0.6.1\"", doc::BlendMode::PassThrough},
  };
  for (const auto &[version, mode] : cases) {
    const auto read = io::read_openraster(
        "x.ora", ora_with_stack(stack_xml("w=\"4\" h=\"4\" " + version, "<stack/>")));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->document.layers.at(0).blend, mode) << version;
  }
  const auto automatic =
      io::read_openraster("x.ora", ora_with_stack(stack_xml("w=\"4\" h=\"4\" version=\"0.0.6\"",
                                                            "<stack isolation=\"auto\"/>")));
  // An isolation attribute that is present wins over the default of version 0.0.6, which would
  // have given Normal.
  EXPECT_EQ(automatic->document.layers.at(0).blend, doc::BlendMode::PassThrough);
}

TEST(OpenRasterRead, AnEmptyStackOpensWithoutLayers) {
  const auto read = io::read_openraster("x.ora", ora_with_stack(stack_xml("w=\"4\" h=\"4\"", "")));
  ASSERT_TRUE(read.has_value());
  EXPECT_THAT(read->document.layers, testing::IsEmpty());
  // An empty file is not an error: it opens, with this note as the only sign.
  EXPECT_THAT(read->notes, testing::ElementsAre("the OpenRaster file has no layers"));
}

} // namespace
