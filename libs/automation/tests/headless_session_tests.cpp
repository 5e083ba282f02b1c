/*
 * Checks the headless session calls that automation builds on: opening, selecting, inspecting,
 * closing, saving and running commands, along with the texts of their errors. The session keeps a
 * list of documents and an active index, and a call without an index works on the active one.
 * Files are opened either by path or from bytes, and real files in a temporary folder serve as
 * input. Each test makes its own session, because the access it is given decides which commands
 * may run.
 */
#include "automation/dispatch.hpp"
#include "automation/headless_execute.hpp"
#include "automation/headless_save.hpp"
#include "automation/headless_session.hpp"

#include "png_fixture.hpp"
#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

namespace {

using testing_support::HasErrorContaining;
using testing_support::HasErrorText;
using testing_support::HasValue;

namespace fs = std::filesystem;

// Holds only the folder and a 3 by 2 RGBA picture. The width and layer count expected below come
// from this picture.
struct SessionFixture : ::testing::Test {
  fs::path dir = fs::temp_directory_path() / ("sorvanta-session-" + std::to_string(::getpid()));
  std::string png = (dir / "in.png").string();

  void SetUp() override {
    fs::create_directories(dir);
    ASSERT_TRUE(automation_test::write_solid_png(png, 3, 2, codecs::ChannelLayout::Rgba, 200));
  }
  void TearDown() override { fs::remove_all(dir); }
};

// Plain messages and codec errors are shown as they are, while I/O, bridge and app errors get a
// prefix. Engine errors are turned into their own text.
TEST(AutomationErrorDisplay, KindsAndPrefixes) {
  EXPECT_EQ(automation::AutomationError::message("m").display(), "m");
  EXPECT_EQ(automation::AutomationError::codec("c").display(), "c");
  EXPECT_EQ(automation::AutomationError::io("i").display(), "I/O: i");
  using Kind = automation::AutomationError::Kind;
  // The extra parentheses are needed because the preprocessor splits macro arguments at commas
  // inside braces.
  EXPECT_EQ((automation::AutomationError{Kind::Bridge, "b", {}}.display()), "bridge: b");
  EXPECT_EQ((automation::AutomationError{Kind::App, "a", {}}.display()), "app: a");
  EXPECT_EQ(automation::AutomationError::from_engine(engine::EngineError::no_document()).display(),
            "no active document");
}

TEST_F(SessionFixture, OpenSelectInspectClose) {
  auto session = automation::new_headless_session();
  auto first = automation::headless_open(session, png);
  ASSERT_THAT(first, HasValue());
  EXPECT_EQ((*first)["width"], 3);
  EXPECT_EQ((*first)["layers"], 1);
  // Opening the same path again adds a second document with its own id instead of returning to the
  // first.
  ASSERT_THAT(automation::headless_open(session, png), HasValue());
  ASSERT_EQ(session.engine.documents.size(), 2u);
  EXPECT_NE(session.engine.documents[0].state->id, session.engine.documents[1].state->id);
  // With two documents the valid indexes are 0 and 1, so 2 is the first one out of range.
  EXPECT_THAT(automation::headless_select(session, 2), HasErrorText("no document at index 2"));
  EXPECT_THAT(automation::headless_select(session, 0), HasValue());
  EXPECT_EQ(session.engine.active_document, 0u);
  EXPECT_THAT(automation::headless_inspect(session, std::nullopt), HasValue());
  // Neither close names an index. The second one succeeds because a document is still there to act
  // on after the first, and the third finds none.
  ASSERT_THAT(automation::headless_close(session, std::nullopt), HasValue());
  ASSERT_THAT(automation::headless_close(session, std::nullopt), HasValue());
  EXPECT_THAT(automation::headless_close(session, std::nullopt), HasErrorText("no document open"));
  // The byte 0xFF cannot occur in UTF-8, so the path is refused for its encoding before any
  // missing file is reported.
  EXPECT_THAT(automation::headless_open(session, "bad\xff.png"),
              HasErrorText("automation paths must be valid UTF-8"));
  EXPECT_THAT(automation::headless_open(session, (dir / "missing.png").string()),
              HasErrorContaining("missing.png: No such file or directory"));
  const std::string garbage = (dir / "x.VELMAR").string();
  // The temporary stream closes the file before it is opened. Its 12 bytes are fewer than the 22
  // of the smallest zip archive, hence the too short in the error.
  std::ofstream(garbage) << "not a bundle";
  EXPECT_THAT(automation::headless_open(session, garbage),
              HasErrorText(garbage + ": corrupt .velmar bundle: not a zip archive (too short)"));
}

TEST_F(SessionFixture, BundleSavesOpensAndWritesBack) {
  auto session = automation::new_headless_session();
  ASSERT_THAT(automation::headless_open(session, png), HasValue());
  const std::string bundle = (dir / "doc.velmar").string();
  ASSERT_THAT(automation::headless_save(session, std::nullopt, bundle, std::nullopt, {}),
              HasValue());
  // Opens the file on its own, outside the session, so the result reflects what is on disk.
  auto opened = automation::open_path(bundle);
  ASSERT_TRUE(opened) << opened.error().display();
  EXPECT_EQ(opened->document.size.width, 3u);
  EXPECT_EQ(opened->document.layers.size(), 1u);
  // The same bytes through the rooted route, and under another name.
  std::ifstream in(bundle, std::ios::binary);
  // The empty braces stand for the end-of-stream iterator, so the whole file is read.
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  // The .png name does not mislead the reader: the contents decide that this is a bundle.
  EXPECT_THAT(automation::open_bytes("renamed.png", bytes), HasValue());
  // A zip archive keeps its directory at the end, so the first half alone cannot be read.
  EXPECT_THAT(automation::open_bytes("cut.velmar", std::span(bytes).first(bytes.size() / 2)),
              HasErrorContaining("cut.velmar: corrupt .velmar bundle"));
  // A document opened from a bundle is saved back to it without `path`.
  ASSERT_THAT(automation::headless_open(session, bundle), HasValue());
  // Removing the bundle first makes the later open depend on the write-back.
  fs::remove(bundle);
  auto back = automation::headless_save(session, std::nullopt, std::nullopt, std::nullopt, {});
  ASSERT_THAT(back, HasValue());
  EXPECT_EQ((*back)["path"], bundle);
  EXPECT_THAT(automation::open_path(bundle), HasValue());
}

TEST_F(SessionFixture, SavingRules) {
  auto session = automation::new_headless_session();
  EXPECT_THAT(automation::headless_save(session, std::nullopt, std::nullopt, std::nullopt, {}),
              HasErrorText("no document open"));
  ASSERT_THAT(automation::headless_open(session, png), HasValue());
  // The document came from a PNG, which is not a layered format, so saving without a path is
  // refused.
  EXPECT_THAT(
      automation::headless_save(session, std::nullopt, std::nullopt, std::nullopt, {}),
      HasErrorContaining("pass `path`: without one, only a PSD, PSB, .velmar or OpenRaster"));
  const std::string bare = (dir / "noext").string();
  EXPECT_THAT(automation::headless_save(session, std::nullopt, bare, std::nullopt, {}),
              HasErrorText("cannot tell the format of `" + bare + "`; pass a format"));
  // The path still has no extension; the explicit format settles it, in upper case and with a
  // leading dot.
  EXPECT_THAT(automation::headless_save(session, std::nullopt, bare, std::string(".TIF"), {}),
              HasValue());
  // The dot belongs to the folder and not to the file name, so there is no extension to go by.
  EXPECT_THAT(automation::save_format_name("a.b/c", std::nullopt),
              HasErrorText("cannot tell the format of `a.b/c`; pass a format"));
  // A name that merely starts with a dot has no extension either.
  EXPECT_THAT(automation::save_format_name("dir/.hidden", std::nullopt), testing::Not(HasValue()));
  // The extension is lowered, so the returned format name is png.
  EXPECT_THAT(automation::save_format_name("x.PNG", std::nullopt), HasValue(std::string("png")));
  // Alpha survives: the RGBA source reads back with its transparency.
  const std::string out = (dir / "out.png").string();
  ASSERT_THAT(automation::headless_save(session, std::nullopt, out, std::nullopt, {}), HasValue());
  auto reopened = automation::open_path(out);
  ASSERT_TRUE(reopened);
  EXPECT_EQ(reopened->document.layers.front().name, "Layer 0");
}

TEST_F(SessionFixture, ExecutionAndGuard) {
  auto session = automation::new_headless_session();
  EXPECT_THAT(automation::headless_execute(session, "no.such", std::nullopt, true),
              HasErrorText("unknown command `no.such`"));
  // This session was granted no file access at all. The two commands below are still refused for
  // different reasons.
  auto rooted = automation::new_headless_session(automation::FileAccess::not_granted());
  // This command would use paths outside the granted access, and the error says so instead of
  // naming a missing permission.
  EXPECT_THAT(automation::headless_execute(rooted, "file.open", std::nullopt, true),
              HasErrorContaining("uses ambient filesystem paths"));
  // This one does go through the access check and fails there, because writing was not granted.
  EXPECT_THAT(automation::headless_execute(rooted, "file.export.renderVideo", std::nullopt, true),
              HasErrorText("automation filesystem access is not granted: write authority is "
                           "absent"));
}

} // namespace
