// Reading a bundle directory one file at a time.

#include "bundle_test_support.hpp"
#include "format/dir_bundle.hpp"
#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>

namespace {

using testing_support::HasErrorText;
using testing_support::HasValue;

// The size limit is inclusive: the two bytes of the manifest pass with a limit of 2 and fail with
// 1. A link to a regular file is followed when reading. A link whose target does not exist is
// reported as not a regular file, which keeps it apart from a name that is absent altogether.
TEST(DirectorySource, ReadsFilesAndRefusesWhatIsNoRegularFile) {
  format_test::ScratchDir dir;
  std::filesystem::create_directories(dir.path() / "tiles" / "sub");
  format_test::write_bytes(dir.file("manifest.json"), format_test::text_bytes("{}"));
  std::filesystem::create_symlink(dir.path() / "nowhere", dir.path() / "dangling");
  std::filesystem::create_symlink(dir.path() / "manifest.json", dir.path() / "link");
  const format::DirectorySource bundle(dir.path());
  EXPECT_THAT(bundle.read_entry("manifest.json", 2), HasValue(format_test::text_bytes("{}")));
  EXPECT_THAT(bundle.read_entry("link", 2), HasValue(format_test::text_bytes("{}")));
  EXPECT_THAT(bundle.read_entry("manifest.json", 1),
              HasErrorText("limit exceeded: `manifest.json` exceeds 1 bytes"));
  EXPECT_THAT(bundle.read_entry("absent", 10),
              HasErrorText("corrupt .velmar bundle: missing `absent`"));
  EXPECT_THAT(bundle.read_entry("tiles/sub", 10),
              HasErrorText("corrupt .velmar bundle: `tiles/sub` is not a regular file"));
  EXPECT_THAT(bundle.read_entry("dangling", 10),
              HasErrorText("corrupt .velmar bundle: `dangling` is not a regular file"));
}

// The limit equals the size of the file, so a read that stopped early or counted one byte too many
// would show up here.
TEST(DirectorySource, ReadsALargeFileWhole) {
  format_test::ScratchDir dir;
  const auto content = format_test::counting_bytes(3'000'001);
  format_test::write_bytes(dir.file("big"), content);
  EXPECT_THAT(format::DirectorySource(dir.path()).read_entry("big", 3'000'001), HasValue(content));
}

} // namespace
