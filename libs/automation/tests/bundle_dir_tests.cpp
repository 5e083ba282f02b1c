// Opening a directory bundle beneath the automation read root: a bundle opens, a file answers
// that it is not a folder, and neither the path nor a link inside the bundle leads out.

#include "automation/bundle_dir.hpp"
#include "format/dir_bundle_writer.hpp"

#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using testing_support::HasErrorContaining;

// The read root is a subdirectory of the base, which leaves room for a real bundle beside it.
// Escapes are thus aimed at something that exists and would open if it were reached.
struct BundleDirFixture : ::testing::Test {
  fs::path base = fs::temp_directory_path() / ("sorvanta-bundle-dir-" + std::to_string(::getpid()));
  fs::path root = base / "read";
  automation::AutomationRoots roots;

  void SetUp() override {
    // Clears what an earlier run with the same process id may have left behind.
    fs::remove_all(base);
    fs::create_directories(root);
    format::SaveCache cache;
    const auto document =
        doc::new_document("kept.png", 5, 4, color::ColorMode::Rgb, color::SampleFormat::U8);
    ASSERT_TRUE(format::save_directory_bundle(cache, document, root / "doc.velmar", {}));
    ASSERT_TRUE(format::save_directory_bundle(cache, document, base / "outside.velmar", {}));
    std::ofstream(root / "plain.png") << "not a folder";
    // Only a read root is given, as opening a bundle needs no authority to write.
    auto opened = automation::AutomationRoots::open(root.string(), std::nullopt);
    ASSERT_TRUE(opened) << opened.error().display();
    roots = std::move(*opened);
  }
  void TearDown() override { fs::remove_all(base); }
};

TEST_F(BundleDirFixture, OpensABundleAndTellsAFileApart) {
  auto opened = automation::open_bundle_dir(roots, "doc.velmar");
  ASSERT_TRUE(opened) << opened.error().display();
  const auto *document = std::get_if<doc::Document>(&*opened);
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(document->name, "kept.png");
  EXPECT_EQ(document->size.width, 5u);

  // A plain file is a successful answer of another kind and not an error, so a caller can go on to
  // treat it as a file.
  auto file = automation::open_bundle_dir(roots, "plain.png");
  ASSERT_TRUE(file);
  EXPECT_TRUE(std::holds_alternative<automation::NotAFolder>(*file));
}

TEST_F(BundleDirFixture, StaysBeneathTheRoot) {
  EXPECT_THAT(automation::open_bundle_dir(roots, "../outside.velmar"), HasErrorContaining(".."));
  // The link's target is a complete bundle, so the refusal comes from the link and not from
  // missing content.
  fs::create_directory_symlink(base / "outside.velmar", root / "link.velmar");
  EXPECT_FALSE(automation::open_bundle_dir(roots, "link.velmar")) << "an absolute link leaves";
  // A bundle whose manifest is a link out of the root does not read it.
  fs::create_directories(root / "trap.velmar");
  // The folder itself lies beneath the root and opens; only the entry inside leads out, so the
  // error names the manifest.
  fs::create_symlink(base / "outside.velmar" / "manifest.json",
                     root / "trap.velmar" / "manifest.json");
  EXPECT_THAT(automation::open_bundle_dir(roots, "trap.velmar"),
              HasErrorContaining("manifest.json"));
  EXPECT_THAT(automation::open_bundle_dir(roots, "missing.velmar"),
              HasErrorContaining("missing.velmar"));
  // Roots without any directory can be created; the refusal comes when something is to be read
  // through them.
  const auto unrooted = automation::AutomationRoots::open(std::nullopt, std::nullopt);
  ASSERT_TRUE(unrooted);
  EXPECT_THAT(automation::open_bundle_dir(*unrooted, "doc.velmar"),
              HasErrorContaining("read authority is absent"));
}

} // namespace
