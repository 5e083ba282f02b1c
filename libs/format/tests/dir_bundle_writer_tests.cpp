// The directory bundle writer: incremental saves, re-verification, stale files, previews, and
// refusing symbolic links inside the bundle.

#include "bundle_documents.hpp"
#include "bundle_test_support.hpp"
#include "format/dir_bundle_writer.hpp"
#include "format/open_bundle.hpp"
#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>

namespace {

namespace fs = std::filesystem;
using format_test::Bytes;
using testing_support::HasErrorText;
using testing_support::HasValue;

// Directory iteration has no fixed order, so the names are sorted to make results comparable.
std::vector<std::string> files_in(const fs::path &dir) {
  std::vector<std::string> names;
  for (const auto &entry : fs::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The cache is carried from the first save to the second, and that is what lets the second one
// reuse the six tiles instead of writing them. The counts are checked against the files on disk,
// and opening the bundle shows that the reused tiles are still complete.
TEST(DirBundleWriter, SavesAgainWithoutRewritingAndOpensBack) {
  format_test::ScratchDir dir;
  const fs::path root = dir.path() / "doc.velmar";
  const doc::Document document = format_test::sample_document(color::SampleFormat::U16);
  format::SaveCache cache;
  auto first = format::save_directory_bundle(cache, document, root, {});
  ASSERT_THAT(first, HasValue());
  EXPECT_EQ(first->tiles, 6u);
  EXPECT_EQ(first->tiles_written, 6u);
  EXPECT_EQ(files_in(root / "tiles").size(), 6u);
  auto second = format::save_directory_bundle(cache, document, root, {});
  ASSERT_THAT(second, HasValue());
  EXPECT_EQ(second->tiles_written, 0u);
  EXPECT_EQ(second->tiles_reused, 6u);
  EXPECT_EQ(second->stale_deleted, 0u);
  auto opened = format::open_bundle(root);
  ASSERT_THAT(opened, HasValue());
  EXPECT_EQ(opened->layers.size(), 2u);
  EXPECT_EQ(opened->channels.size(), 1u);
  // No temporary file is left behind.
  for (const auto &name : files_in(root))
    EXPECT_FALSE(name.ends_with(".vmsave.tmp")) << name;
}

TEST(DirBundleWriter, DeletesStaleContentButNothingElse) {
  format_test::ScratchDir dir;
  const fs::path root = dir.path() / "b";
  doc::Document document = format_test::sample_document(color::SampleFormat::U8);
  format::SaveCache cache;
  ASSERT_THAT(format::save_directory_bundle(cache, document, root, {}), HasValue());
  // Two near misses of a content file name: one has the right length but capital letters, the
  // other is one character short. Together with the text file they must survive, because cleaning
  // up goes by the form of the name and not by everything the document does not mention.
  const std::string upper = std::string(64, 'A') + ".zst";
  const std::string short_name = std::string(63, 'a') + ".zst";
  format_test::write_bytes((root / "tiles" / upper).string(), {1});
  format_test::write_bytes((root / "tiles" / short_name).string(), {1});
  format_test::write_bytes((root / "tiles" / "notes.txt").string(), {1});
  document.channels.clear(); // its one tile becomes stale
  auto saved = format::save_directory_bundle(cache, document, root, {});
  ASSERT_THAT(saved, HasValue());
  EXPECT_EQ(saved->stale_deleted, 1u);
  const auto names = files_in(root / "tiles");
  // Six tiles less the stale one, plus the three files planted above.
  EXPECT_EQ(names.size(), 5u + 3u);
  EXPECT_TRUE(std::ranges::count(names, upper) == 1 && std::ranges::count(names, short_name) == 1);
}

// One tile is damaged in two ways to show what makes the writer read a file back. The steps build
// on each other through the shared cache and the same victim file, so their order matters.
TEST(DirBundleWriter, RewritesFilesThatChangedAndVerifiesTheOldestInTurn) {
  format_test::ScratchDir dir;
  const fs::path root = dir.path() / "v";
  const doc::Document document = format_test::sample_document(color::SampleFormat::U8);
  format::SaveCache cache;
  cache.verify_budget = 0; // only files without a matching stamp are read
  ASSERT_THAT(format::save_directory_bundle(cache, document, root, {}), HasValue());
  // Whichever tile the iteration yields first will do, as the test does not depend on its content.
  const fs::path victim = fs::directory_iterator(root / "tiles")->path();
  struct stat before {};
  // The times have to be taken before the file is altered, as they are put back afterwards.
  ASSERT_EQ(::stat(victim.c_str(), &before), 0);
  // Same size, same modification time, other bytes: trusted while the budget is 0.
  Bytes altered = format_test::read_bytes(victim.string());
  // Inverting one byte in the middle changes the content but leaves the length alone.
  altered[altered.size() / 2] ^= 0xff;
  format_test::write_bytes(victim.string(), altered);
  // Writing moved the modification time, so it is set back to the saved one; otherwise the stamp
  // would no longer match and the file would be read despite the zero budget.
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, victim.c_str(), times, 0), 0);
  auto trusted = format::save_directory_bundle(cache, document, root, {});
  ASSERT_THAT(trusted, HasValue());
  // Nothing is written, so the altered tile is still on disk at this point, and the next save has
  // to find it.
  EXPECT_EQ(trusted->tiles_written, 0u);
  // With a budget the least recently verified files are read back; the bad one is rewritten.
  cache.verify_budget = std::uint64_t{1} << 30;
  auto verified = format::save_directory_bundle(cache, document, root, {});
  ASSERT_THAT(verified, HasValue());
  EXPECT_EQ(verified->tiles_written, 1u);
  EXPECT_EQ(verified->tiles_reused, 5u);
  // A file whose size changed is read, found wrong and rewritten even without a budget.
  cache.verify_budget = 0;
  format_test::write_bytes(victim.string(), {1, 2, 3});
  auto resized = format::save_directory_bundle(cache, document, root, {});
  ASSERT_THAT(resized, HasValue());
  EXPECT_EQ(resized->tiles_written, 1u);
  // Opening the bundle confirms that the rewritten tile is whole again, not merely counted as
  // written.
  ASSERT_THAT(format::open_bundle(root), HasValue());
}

// Previews follow the options of the latest save: one that is no longer supplied is deleted from
// the bundle, not kept from before. The composite is dropped first and the thumbnail must stay,
// which shows that they are handled separately.
TEST(DirBundleWriter, WritesAndRemovesPreviews) {
  format_test::ScratchDir dir;
  const fs::path root = dir.path() / "p";
  const doc::Document document = format_test::sample_document(color::SampleFormat::U8);
  format::SaveCache cache;
  format::SaveOptions options;
  // The pixel buffer holds four bytes per pixel, so its length must be width times height times 4,
  // here 16.
  options.thumbnail = format::PreviewImage{Bytes(2 * 2 * 4, 9), 2, 2};
  options.composite = format::PreviewImage{Bytes(3 * 1 * 4, 9), 3, 1};
  ASSERT_THAT(format::save_directory_bundle(cache, document, root, options), HasValue());
  EXPECT_TRUE(fs::exists(root / "thumb.png"));
  EXPECT_TRUE(fs::exists(root / "composite" / "preview.png"));
  options.composite.reset();
  ASSERT_THAT(format::save_directory_bundle(cache, document, root, options), HasValue());
  EXPECT_TRUE(fs::exists(root / "thumb.png"));
  EXPECT_FALSE(fs::exists(root / "composite" / "preview.png"));
  ASSERT_THAT(format::save_directory_bundle(cache, document, root, {}), HasValue());
  EXPECT_FALSE(fs::exists(root / "thumb.png"));
}

// Following a link would let a save write outside the bundle, so both a linked directory and a
// linked file must stop it with an error. Besides the text, the test looks at the link targets to
// see that nothing was written through them.
TEST(DirBundleWriter, RefusesSymbolicLinksInsideTheBundle) {
  format_test::ScratchDir dir;
  const fs::path root = dir.path() / "l";
  const fs::path elsewhere = dir.path() / "elsewhere";
  fs::create_directories(root);
  fs::create_directories(elsewhere);
  fs::create_directory_symlink(elsewhere, root / "tiles");
  const doc::Document document = format_test::sample_document(color::SampleFormat::U8);
  format::SaveCache cache;
  // The error shows the resolved path, which differs from root if the scratch directory is itself
  // reached through a link.
  const fs::path canonical_root = fs::canonical(root);
  EXPECT_THAT(format::save_directory_bundle(cache, document, root, {}),
              HasErrorText(fmt::format("I/O: refusing directory bundle save: {} is a symlink or "
                                       "not a directory",
                                       (canonical_root / "tiles").string())));
  EXPECT_TRUE(fs::is_empty(elsewhere));

  // The first link has to go, or the save would stop there again and never get to the manifest.
  fs::remove(root / "tiles");
  // The target does not exist, so a writer that followed the link would create it, and the last
  // expectation would see the file.
  fs::create_symlink(elsewhere / "target.json", root / "manifest.json");
  EXPECT_THAT(format::save_directory_bundle(cache, document, root, {}),
              HasErrorText(fmt::format("I/O: refusing directory bundle save: {} is a symlink or "
                                       "not a regular file",
                                       (canonical_root / "manifest.json").string())));
  EXPECT_FALSE(fs::exists(elsewhere / "target.json"));
}

// Tiles are reused here just because the cache recognises both spellings as one directory. If it
// compared the paths as written, the second save would look like a new bundle and write the tiles
// again.
TEST(DirBundleWriter, ARootWithDotComponentsIsTheSameBundle) {
  format_test::ScratchDir dir;
  const fs::path root = dir.path() / "same";
  const doc::Document document = format_test::sample_document(color::SampleFormat::U8);
  format::SaveCache cache;
  ASSERT_THAT(format::save_directory_bundle(cache, document, root, {}), HasValue());
  auto again = format::save_directory_bundle(cache, document,
                                             fs::path(dir.path().string() + "//./same/."), {});
  ASSERT_THAT(again, HasValue());
  EXPECT_EQ(again->tiles_written, 0u);
  // The counter stands at 2 after two saves, so the second one continued the same cache state and
  // did not start afresh.
  EXPECT_EQ(cache.generation, 2u);
}

} // namespace
