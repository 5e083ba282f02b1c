/*
 * Saves documents to real files and folders and reads them back to check what was written. A
 * target path decides the form: a plain file name gives a ZIP bundle, while a trailing slash or an
 * existing folder gives a directory bundle. Both carry a thumbnail and a preview. Saving through a
 * session also keeps a writer state for the document, which later saves reuse and closing drops.
 * The tests work in a temporary directory that is removed after each one.
 */
#include "automation/bundle_save.hpp"
#include "automation/headless_save.hpp"
#include "automation/headless_session.hpp"

#include "codecs/decode_bytes.hpp"
#include "doc/layer.hpp"
#include "format/zip_reader.hpp"
#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

namespace {

using testing_support::HasErrorContaining;
using testing_support::HasValue;

namespace fs = std::filesystem;

// A document with a single layer filled with opaque red. The fill is given as floating-point
// components from 0 to 1, so 1 becomes 255 in the 8-bit surface.
doc::Document red_document(std::uint32_t width, std::uint32_t height) {
  doc::Document d =
      doc::new_document("red", width, height, color::ColorMode::Rgb, color::SampleFormat::U8);
  const float red[] = {1, 0, 0, 1};
  d.layers.push_back(doc::new_layer(
      "Red", doc::RasterContent{raster::new_surface_filled(
                 color::PixelFormat{color::ColorMode::Rgb, color::SampleFormat::U8, true}, red)}));
  return d;
}

// Binary mode keeps the bytes as they are on every platform. A file that cannot be opened gives an
// empty vector, which the reader then has to refuse.
std::vector<std::uint8_t> file_bytes(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The width and height of a PNG.
std::pair<std::uint32_t, std::uint32_t> png_size(const std::vector<std::uint8_t> &png) {
  // Undecodable bytes give 0 by 0, which matches none of the expected sizes, so the comparison
  // fails with a readable value.
  auto image = codecs::decode_bytes(png);
  if (!image)
    return {0, 0};
  return {image->width, image->height};
}

// The directory name carries the process id, so that test processes running side by side keep
// their files apart.
struct BundleSaveFixture : ::testing::Test {
  fs::path dir = fs::temp_directory_path() / ("sorvanta-bundle-" + std::to_string(::getpid()));
  void SetUp() override { fs::create_directories(dir); }
  void TearDown() override { fs::remove_all(dir); }
};

TEST_F(BundleSaveFixture, ZipFileHoldsThumbnailAndPreviewOfTheRightSize) {
  const std::string path = (dir / "wide.velmar").string();
  ASSERT_THAT(automation::save_to_path(red_document(2000, 500), path, std::nullopt, {}),
              HasValue());
  const auto bytes = file_bytes(path);
  auto archive = format::zip_bundle_reader(bytes);
  ASSERT_TRUE(archive);
  auto thumb = archive->read_entry("thumb.png", 1 << 24);
  auto preview = archive->read_entry("composite/preview.png", 1 << 24);
  ASSERT_TRUE(thumb && preview);
  // The longer side is brought down to 256 and the other follows in proportion: 500 * 256 / 2000 =
  // 64. For the preview it is 1024, and 500 * 1024 / 2000 = 256.
  EXPECT_EQ(png_size(*thumb), std::make_pair(256u, 64u));
  EXPECT_EQ(png_size(*preview), std::make_pair(1024u, 256u));
  // The saved document carries the file's name.
  auto reopened = automation::read_bundle_bytes(bytes);
  ASSERT_TRUE(reopened);
  // The document was called "red" when it was saved, so the name must have been taken from the
  // path.
  EXPECT_EQ(reopened->name, "wide.velmar");
}

TEST_F(BundleSaveFixture, SmallDocumentsKeepTheirSizeInThePreviews) {
  // Both sides are already below the limits of 256 and 1024, so the pictures keep 30 by 10 and are
  // not enlarged.
  const format::SaveOptions previews = automation::native_previews(red_document(30, 10));
  ASSERT_TRUE(previews.thumbnail && previews.composite);
  EXPECT_EQ(previews.thumbnail->width, 30u);
  EXPECT_EQ(previews.composite->height, 10u);
  // Opaque red, as the document composes.
  EXPECT_EQ(std::vector<std::uint8_t>(previews.thumbnail->pixels.begin(),
                                      previews.thumbnail->pixels.begin() + 4),
            (std::vector<std::uint8_t>{255, 0, 0, 255}));
}

TEST_F(BundleSaveFixture, FolderTargetsGetADirectoryBundle) {
  const fs::path slashed = dir / "slashed.velmar";
  const fs::path existing = dir / "existing.velmar";
  fs::create_directories(existing);
  // The first target does not exist and is marked as a folder only by its slash; the second has no
  // slash but is already a folder. Each alone is enough.
  for (const std::string &target : {slashed.string() + "/", existing.string()}) {
    ASSERT_THAT(automation::save_to_path(red_document(4, 4), target, std::nullopt, {}), HasValue())
        << target;
    for (const char *entry : {"manifest.json", "thumb.png", "composite/preview.png"})
      EXPECT_TRUE(fs::is_regular_file(fs::path(target) / entry)) << target << " " << entry;
  }
  // A folder opens back as the bundle it holds.
  auto opened = automation::open_path(existing.string());
  ASSERT_THAT(opened, HasValue());
  EXPECT_EQ(opened->document.size.width, 4u);
}

TEST_F(BundleSaveFixture, ALinkToAFolderIsNeverWrittenThrough) {
  const fs::path real = dir / "real";
  fs::create_directories(real);
  const fs::path link = dir / "link.velmar";
  // The link resolves to a folder, yet it is not treated as one, so the save goes the way of a ZIP
  // file and fails on replacing it. Both the link and the folder behind it must be left as they
  // were.
  fs::create_directory_symlink(real, link);
  // Only a folder of its own takes a directory bundle; a ZIP file cannot replace a folder.
  EXPECT_THAT(automation::save_to_path(red_document(4, 4), link.string(), std::nullopt, {}),
              HasErrorContaining("Is a directory"));
  EXPECT_TRUE(fs::is_empty(real));
  EXPECT_TRUE(fs::is_symlink(link));
}

TEST_F(BundleSaveFixture, SessionKeepsOneWriterStatePerDocumentUntilClosed) {
  automation::HeadlessSession session = automation::new_headless_session();
  const std::string first = (dir / "first.velmar").string();
  ASSERT_THAT(automation::save_to_path(red_document(8, 8), first, std::nullopt, {}), HasValue());
  ASSERT_THAT(automation::headless_open(session, first), HasValue());
  // Writer states are filed under the document's id, so it is noted here for the lookup after the
  // saves.
  const std::uint64_t id = session.engine.documents[0].state->id;

  // A PNG has no bundle to continue, so this save must not add an entry.
  ASSERT_THAT(automation::headless_save(session, std::nullopt, (dir / "copy.png").string(),
                                        std::nullopt, {}),
              HasValue());
  EXPECT_TRUE(session.bundle_states.empty()) << "a flat save keeps no bundle state";

  const std::string folder = (dir / "again.velmar").string() + "/";
  // Two saves to the same folder must share one entry; a fresh state per save would lose the
  // generation counted so far.
  for (int round = 0; round < 2; ++round)
    ASSERT_THAT(automation::headless_save(session, std::nullopt, folder, std::nullopt, {}),
                HasValue());
  ASSERT_EQ(session.bundle_states.size(), 1u);
  const format::SaveCache &state = session.bundle_states.at(id);
  EXPECT_TRUE(state.root.has_value());
  EXPECT_EQ(state.generation, 2u) << "the second save reused the first one's state";

  // Closing the document has to drop its state too, or the map would keep entries for documents
  // that are gone.
  ASSERT_THAT(automation::headless_close(session, std::nullopt), HasValue());
  EXPECT_TRUE(session.bundle_states.empty());
}

TEST(DocumentNamedForPath, TakesTheLastComponent) {
  const doc::Document d = red_document(1, 1);
  // Both kinds of slash separate components, also when mixed, and letter case is kept. Where
  // nothing follows the last separator, or the path is empty, the document keeps its own name.
  const std::pair<const char *, const char *> cases[] = {
      {"a/b/out.velmar", "out.velmar"}, {"a\\b\\Win.VELMAR", "Win.VELMAR"},
      {"mixed/a\\last", "last"},        {"plain.velmar", "plain.velmar"},
      {"folder.velmar/", "red"},        {"", "red"},
  };
  for (const auto &[path, name] : cases) {
    EXPECT_EQ(automation::document_named_for_path(d, path).name, name) << path;
  }
  // The renamed document is a new value; the one passed in is unchanged.
  EXPECT_EQ(d.name, "red");
}

} // namespace
