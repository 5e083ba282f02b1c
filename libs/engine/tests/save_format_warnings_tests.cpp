// What the engine tells before a save about the target's format, and OpenRaster files opened
// through the open body, with layers, whatever their name.

#include "engine_fixture.hpp"

#include "engine/document_files.hpp"
#include "engine/file_open.hpp"
#include "engine/save_format_warnings.hpp"

#include "io/openraster_write.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

// Checks OpenRaster on both sides of a file: which losses are announced before a save, and whether
// written bytes open again with their layers. Both tests start from a pixel layer with an empty
// group on top. The warnings test then changes that one document in stages, so its later
// expectations build on the earlier edits, while the opening test feeds written and broken bytes
// to the open body.
doc::Document grouped_document() {
  doc::Document document = engine_test::small_document(8, 8);
  document.layers.push_back(doc::new_layer("group", doc::GroupContent{}));
  return document;
}

TEST(SaveFormatWarnings, OnlyOpenRasterPathsAreCheckedAndDecideWhatIsLayered) {
  doc::Document document = grouped_document();
  // The extension matches in any letter case, and a plain group loses nothing, so the list is
  // empty and the path counts as layered.
  EXPECT_THAT(engine::save_format_warnings(document, "a/b.ORA"), testing::IsEmpty());
  EXPECT_TRUE(engine::is_layered_format_path(document, "a/b.ORA"));
  EXPECT_TRUE(engine::is_layered_format(document, "ora"));

  // Two losses at once fix the order of the texts, metadata before clipping, and show that the
  // layer is named in its warning.
  document.layers.back().clipped = true;
  document.metadata.xmp = "<x/>";
  const std::vector<std::string> lost = {
      "metadata (XMP, EXIF, text) is not saved to OpenRaster",
      "OpenRaster has no clipping masks; these layers were saved unclipped (\"group\")"};
  EXPECT_EQ(engine::save_format_warnings(document, "b.ora"), lost);
  EXPECT_FALSE(engine::is_layered_format_path(document, "b.ora"));
  EXPECT_FALSE(engine::is_layered_format(document, "ora"));
  EXPECT_FALSE(engine::is_layered_format("ora")); // no document, no promise
  // The document still has both losses here, so an empty list means that the path was not checked.
  // A bare name, a leading dot and an extension on a folder do not count as the extension.
  for (const std::string_view path : {"b.png", "b.psd", "b.velmar", "ora", ".ora", "b.ora/c"})
    EXPECT_THAT(engine::save_format_warnings(document, path), testing::IsEmpty()) << path;
  EXPECT_TRUE(engine::is_layered_format_path(document, "b.psd"));

  // The clipping and the metadata are still set, yet one message stands alone: a mode that cannot
  // be written replaces the list of smaller losses.
  document.mode = color::ColorMode::Lab;
  EXPECT_EQ(engine::save_format_warnings(document, "b.ora"),
            std::vector<std::string>{
                "OpenRaster holds RGB layers; convert the document to RGB or Grayscale first"});
}

TEST(SaveFormatWarnings, OpenRasterFilesOpenWithTheirLayers) {
  const auto written = io::write_openraster(grouped_document());
  ASSERT_TRUE(written.has_value());
  const auto bytes = std::make_shared<const std::vector<std::uint8_t>>(written->bytes);
  // By extension or by the bytes: a renamed file still opens as what it is.
  for (const std::string name : {"art.ORA", "art.bin"}) {
    // Both names read the same shared bytes, so the second one, with an unrelated extension, can
    // be recognised only by content.
    auto opened = engine::open_file_job_body(name, doc::SharedBytes{bytes}, 0, {});
    ASSERT_TRUE(opened.has_value()) << name << ": " << opened.error().display();
    EXPECT_EQ(opened->document.name, name);
    ASSERT_EQ(opened->document.layers.size(), 2u) << name;
    EXPECT_TRUE(std::holds_alternative<doc::GroupContent>(opened->document.layers[1].content));
  }
  // Forty equal bytes form no archive, so only the name can lead them to the OpenRaster reader.
  // The prefix of the error shows that they got there.
  const auto broken = std::make_shared<const std::vector<std::uint8_t>>(40, std::uint8_t{7});
  auto failed = engine::open_file_job_body("broken.ora", doc::SharedBytes{broken}, 0, {});
  ASSERT_FALSE(failed.has_value());
  EXPECT_THAT(failed.error().display(), testing::StartsWith("OpenRaster: "));
}

} // namespace
