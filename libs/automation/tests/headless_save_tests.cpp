/*
 * Checks which saves bind a document to a file, meaning that its name and path change and it
 * counts as unmodified. Saving to a layered format that holds the whole document binds; a flat
 * export, a failed write or a lossy OpenRaster export does not. A save without a path writes back
 * to the bound file, and is refused if the format differs or would lose something. The tests open
 * a small PNG, edit it by duplicating a layer, save it, and then compare the session entry and the
 * files on disk.
 */
#include "automation/automation_roots.hpp"
#include "automation/headless_execute.hpp"
#include "automation/headless_save.hpp"
#include "automation/headless_session.hpp"

#include "png_fixture.hpp"
#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

using testing_support::HasErrorContaining;
using testing_support::HasErrorText;
using testing_support::HasValue;

namespace fs = std::filesystem;

// Gives each test a fresh folder, a 2 by 2 PNG and an empty session with default file access.
// Tests that need other access replace the session.
struct SaveBindingFixture : ::testing::Test {
  fs::path dir = fs::temp_directory_path() / ("sorvanta-save-" + std::to_string(::getpid()));
  std::string png = (dir / "in.png").string();
  automation::HeadlessSession session = automation::new_headless_session();

  void SetUp() override {
    fs::create_directories(dir);
    ASSERT_TRUE(automation_test::write_solid_png(png, 2, 2, codecs::ChannelLayout::Rgb, 90));
  }
  void TearDown() override { fs::remove_all(dir); }

  const engine::DocumentEntry &entry(std::size_t index = 0) const {
    return session.engine.documents.at(index);
  }
  // A document is modified while its current revision differs from the one recorded as clean. A
  // binding save makes the two equal again.
  bool modified(std::size_t index = 0) const {
    return entry(index).revision != entry(index).clean_revision;
  }
  // Duplicating the layer changes both the revision and the layer count. A failed assertion leaves
  // only this helper, not the test that called it.
  void edit() {
    ASSERT_THAT(automation::headless_execute(session, "layer.duplicate", std::nullopt, true),
                HasValue());
  }
  // The index comes last here, unlike in headless_save, so that the usual call needs just a path.
  // Without an index the active document is saved.
  auto save(std::optional<std::string> path, std::optional<std::string> format = std::nullopt,
            std::optional<std::uint64_t> index = std::nullopt) {
    return automation::headless_save(session, index, path, format, {});
  }
};

TEST_F(SaveBindingFixture, FlatExportLeavesNameFileAndModifiedFlag) {
  ASSERT_THAT(automation::headless_open(session, png), HasValue());
  edit();
  ASSERT_TRUE(modified());
  ASSERT_THAT(save((dir / "out.png").string()), HasValue());
  // The PNG was written, but the edit still counts as unsaved because the export cannot hold the
  // layers.
  EXPECT_TRUE(modified());
  EXPECT_EQ(entry().state->name, "in.png");
  EXPECT_EQ(entry().path, png);
}

TEST_F(SaveBindingFixture, BundleSaveBindsAndALaterEditModifiesAgain) {
  ASSERT_THAT(automation::headless_open(session, png), HasValue());
  edit();
  // The mixed-case extension is recognised, and the document's name keeps the spelling it was
  // given.
  const std::string bundle = (dir / "Out.VELMAR").string();
  ASSERT_THAT(save(bundle), HasValue());
  EXPECT_FALSE(modified());
  EXPECT_EQ(entry().state->name, "Out.VELMAR");
  EXPECT_EQ(entry().path, bundle);

  edit();
  EXPECT_TRUE(modified());
  // Bound to the bundle, the document now writes back to it without a path.
  fs::remove(bundle);
  auto back = save(std::nullopt);
  ASSERT_THAT(back, HasValue());
  EXPECT_EQ((*back)["path"], bundle);
  EXPECT_TRUE(fs::exists(bundle));
  EXPECT_FALSE(modified());
}

TEST_F(SaveBindingFixture, BindingAnotherDocumentKeepsTheActiveOne) {
  ASSERT_THAT(automation::headless_open(session, png), HasValue());
  ASSERT_THAT(automation::headless_open(session, png), HasValue());
  ASSERT_EQ(session.engine.active_document, 1u);
  const std::string bundle = (dir / "first.velmar").string();
  // Saves document 0 while document 1 is active. Both came from the same PNG, so the checks below
  // also show that the binding does not spill over to the other entry.
  ASSERT_THAT(save(bundle, std::string("velmar"), 0), HasValue());
  EXPECT_EQ(session.engine.active_document, 1u);
  EXPECT_EQ(entry(0).state->name, "first.velmar");
  EXPECT_EQ(entry(1).state->name, "in.png");
  EXPECT_EQ(entry(1).path, png);
}

TEST_F(SaveBindingFixture, FailedSaveBindsNothing) {
  ASSERT_THAT(automation::headless_open(session, png), HasValue());
  edit();
  // The parent is a file, so the write cannot succeed.
  EXPECT_THAT(save((dir / "in.png" / "x.velmar").string()), testing::Not(HasValue()));
  EXPECT_TRUE(modified());
  EXPECT_EQ(entry().state->name, "in.png");
  EXPECT_EQ(entry().path, png);
}

TEST_F(SaveBindingFixture, WriteBackOnlyToItsOwnWritableLayeredFormat) {
  ASSERT_THAT(automation::headless_open(session, png), HasValue());
  const std::string bundle = (dir / "doc.velmar").string();
  ASSERT_THAT(save(bundle), HasValue());
  // Builds the full refusal text for one file, to be compared exactly.
  const auto refusal = [](const std::string &file) {
    return "pass `path`: without one, only a PSD, PSB, .velmar or OpenRaster file that holds the "
           "whole document is written back, in its own format, so `" +
           file + "` was left unchanged";
  };
  // A format other than the file's own is refused; the same one in any spelling is not.
  EXPECT_THAT(save(std::nullopt, std::string("png")), HasErrorText(refusal(bundle)));
  // Case and a leading dot are ignored in a format name, so this is the bundle's own format.
  EXPECT_THAT(save(std::nullopt, std::string(".VELMAR")), HasValue());

  // PSD and PSB keep the whole document and are written back in their own format; a flat
  // file never is.
  for (const char *name : {"a.psd", "b.PSB"}) {
    const std::string file = (dir / name).string();
    // Sets the path directly, as if the document had come from this file. Nothing exists there
    // yet, so the bytes read below must come from the save.
    session.engine.documents[0].path = file;
    EXPECT_THAT(save(std::nullopt), HasValue()) << name;
    std::ifstream written(file, std::ios::binary);
    std::string signature(4, '\0');
    written.read(signature.data(), 4);
    // PSD and PSB files both begin with 8BPS; they differ in the version number that follows.
    EXPECT_EQ(signature, "8BPS") << name;
  }
  const std::string flat = (dir / "d.png").string();
  session.engine.documents[0].path = flat;
  EXPECT_THAT(save(std::nullopt), HasErrorText(refusal(flat)));
  // The refusal comes before any output, so not even an empty file is left behind.
  EXPECT_FALSE(fs::exists(flat));
  // With no path at all the error is a different one, since there is no file to name as unchanged.
  session.engine.documents[0].path.reset();
  EXPECT_THAT(save(std::nullopt), HasErrorText("document has no path; pass `path`"));
  // Given as the path, a PSD is written and becomes the document's own file.
  EXPECT_THAT(save((dir / "flat.psd").string()), HasValue());
  EXPECT_EQ(entry().state->name, "flat.psd");
}

// Returns an empty vector when the file cannot be opened.
std::vector<std::uint8_t> file_bytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(SaveBindingFixture, OpenRasterIsWrittenBackOnlyWhileItKeepsEverything) {
  ASSERT_THAT(automation::headless_open(session, png), HasValue());
  const std::string ora = (dir / "doc.ora").string();
  ASSERT_THAT(save(ora), HasValue());
  EXPECT_EQ(entry().path, ora);
  EXPECT_FALSE(modified());

  // Opened from the file, edited and written back in place, layers and all.
  session = automation::new_headless_session();
  ASSERT_THAT(automation::headless_open(session, ora), HasValue());
  edit();
  ASSERT_THAT(save(std::nullopt), HasValue());
  EXPECT_FALSE(modified());
  automation::HeadlessSession reopened = automation::new_headless_session();
  ASSERT_THAT(automation::headless_open(reopened, ora), HasValue());
  // One layer from the PNG plus its duplicate.
  EXPECT_EQ(reopened.engine.documents.at(0).state->layers.size(), 2u);

  // What the format would lose is named, and the file is left as it was.
  auto changed = std::make_shared<doc::Document>(*entry().state);
  changed->metadata.xmp = "<x/>";
  changed->layers.front().clipped = true;
  session.engine.documents[0].state = changed;
  const auto before = file_bytes(ora);
  EXPECT_THAT(
      save(std::nullopt),
      HasErrorText("pass `path`: without one, only a PSD, PSB, .velmar or OpenRaster file "
                   "that holds the whole document is written back, in its own format, so `" +
                   ora +
                   "` was left unchanged (it can't keep: metadata (XMP, EXIF, text) is "
                   "not saved to OpenRaster; OpenRaster has no clipping masks; these "
                   "layers were saved unclipped (\"" +
                   changed->layers.front().name + "\"))"));
  // Comparing the bytes shows that the refusal happened before the file was touched.
  EXPECT_EQ(file_bytes(ora), before);

  // Given a path, it is an export with those warnings, and the document keeps its own file.
  const std::string copy = (dir / "copy.ora").string();
  auto exported = save(copy);
  ASSERT_THAT(exported, HasValue());
  // The same two losses, the metadata and the clipping, now come back as warnings because an
  // explicit path allows a lossy export.
  EXPECT_EQ((*exported)["warnings"].size(), 2u);
  EXPECT_EQ(entry().path, ora);
}

TEST_F(SaveBindingFixture, RootedSaveBindsToThePathItWasGiven) {
  fs::create_directories(dir / "out");
  // Reads are rooted in the test folder and writes in its out subfolder, so the relative names
  // below resolve against different folders.
  auto roots = automation::AutomationRoots::open(dir.string(), (dir / "out").string());
  ASSERT_TRUE(roots);
  session = automation::new_headless_session(automation::FileAccess::rooted(
      std::make_shared<const automation::AutomationRoots>(std::move(*roots))));
  ASSERT_THAT(automation::headless_open(session, "in.png"), HasValue());
  edit();
  ASSERT_THAT(save(std::string("b.velmar")), HasValue());
  EXPECT_TRUE(fs::exists(dir / "out" / "b.velmar"));
  EXPECT_FALSE(modified());
  EXPECT_EQ(entry().state->name, "b.velmar");
  // The entry keeps the relative path as given. The save without a path further down relies on its
  // being resolved against the write root again.
  EXPECT_EQ(entry().path, "b.velmar");
  edit();
  EXPECT_THAT(save(std::nullopt), HasValue());
  EXPECT_FALSE(modified());
}

} // namespace
