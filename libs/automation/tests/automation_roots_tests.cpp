/*
 * Exercises opening the automation roots, bounded reads and writes under a root against a real
 * temporary folder tree. The fixture lays out a read and a write folder side by side, with a file
 * outside both and symbolic links that stay inside or lead out. The tests check exact error texts
 * as well as results, so a change of wording in the library shows up here.
 */
#include "automation/automation_roots.hpp"

#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using testing_support::HasErrorContaining;
using testing_support::HasErrorText;
using testing_support::HasValue;

namespace fs = std::filesystem;

// Every test gets a fresh tree and opened roots. The process id in the folder name keeps test
// processes running at the same time out of each other's files.
struct RootsFixture : ::testing::Test {
  fs::path base = fs::temp_directory_path() / ("sorvanta-roots-" + std::to_string(::getpid()));
  fs::path read_dir = base / "read";
  fs::path write_dir = base / "write";
  automation::AutomationRoots roots;

  void SetUp() override {
    fs::create_directories(read_dir);
    fs::create_directories(write_dir);
    std::ofstream(read_dir / "a.txt") << "hello";
    // Opening the stream and dropping it at once leaves a file of zero bytes.
    std::ofstream(read_dir / "empty.txt");
    std::ofstream(base / "outside.txt") << "secret";
    // This link has an absolute target outside the read folder and must be refused, while the next
    // one is relative, stays inside and must work.
    fs::create_symlink(base / "outside.txt", read_dir / "out.txt");
    fs::create_symlink("a.txt", read_dir / "in.txt");
    // Leads from inside the write folder to its parent, for the escape attempt in the write test.
    fs::create_directory_symlink(base, write_dir / "up");
    auto opened = automation::AutomationRoots::open(read_dir.string(), write_dir.string());
    // The assertion stops the setup before a failed result could be dereferenced on the next line.
    ASSERT_TRUE(opened) << opened.error().display();
    roots = std::move(*opened);
  }
  void TearDown() override { fs::remove_all(base); }
};

std::string text_of(const std::vector<std::uint8_t> &bytes) {
  return std::string(bytes.begin(), bytes.end());
}

TEST_F(RootsFixture, OpeningRoots) {
  EXPECT_THAT(automation::AutomationRoots::open(std::string(), std::nullopt),
              HasErrorText("automation read root is empty"));
  EXPECT_THAT(automation::AutomationRoots::open(std::nullopt, (base / "none").string()),
              HasErrorContaining("cannot open automation write root `" + (base / "none").string()));
  // Opening with neither root succeeds; the refusal comes only when a file is asked for.
  const auto none = automation::AutomationRoots::open(std::nullopt, std::nullopt);
  ASSERT_TRUE(none);
  EXPECT_THAT(
      automation::read_bounded(*none, "a.txt"),
      HasErrorText("automation filesystem access is not granted: read authority is absent"));
  // The path rules are applied before the missing read authority is reported, so a bad path gets
  // its own error even without a root.
  EXPECT_THAT(automation::read_bounded(*none, "../x"),
              HasErrorText("automation path rejected: parent traversal is not allowed: `../x`"));
}

// A relative root is made absolute from the working folder; when that folder is gone the root
// is refused instead of being kept relative.
TEST_F(RootsFixture, ARelativeRootNeedsAWorkingFolder) {
  const fs::path was = fs::current_path();
  const fs::path gone = base / "gone";
  fs::create_directory(gone);
  fs::current_path(gone);
  fs::remove(gone);
  const auto opened = automation::AutomationRoots::open(std::string("."), std::nullopt);
  // The working folder belongs to the whole process, so it is restored before the result is
  // checked and later tests do not run in a removed folder.
  fs::current_path(was);
  EXPECT_THAT(opened, HasErrorContaining("I/O: cannot resolve automation read root `.`: "));
}

TEST_F(RootsFixture, BoundedReads) {
  auto read = automation::read_bounded(roots, "a.txt");
  ASSERT_TRUE(read);
  EXPECT_EQ(text_of(*read), "hello");
  // An empty file is a successful read of no bytes, not an error.
  EXPECT_THAT(automation::read_bounded(roots, "empty.txt"), HasValue(std::vector<std::uint8_t>{}));
  EXPECT_THAT(automation::read_bounded(roots, "in.txt"), HasValue());
  // An absolute path is accepted when it lies inside the read root.
  EXPECT_THAT(automation::read_bounded(roots, (read_dir / "a.txt").string()), HasValue());
  EXPECT_THAT(automation::read_bounded(roots, "missing.txt"),
              HasErrorContaining("I/O: automation read `missing.txt` failed (NotFound): "));
  EXPECT_THAT(automation::read_bounded(roots, "out.txt"),
              HasErrorText("I/O: automation read `out.txt` failed (PermissionDenied): a path led "
                           "outside of the filesystem"));
  fs::create_directory(read_dir / "folder");
  EXPECT_THAT(automation::read_bounded(roots, "folder"),
              HasErrorText("automation read path is not a regular file: `folder`"));
}

TEST_F(RootsFixture, WritesReplaceInOneStepAndStayBeneath) {
  const std::vector<std::uint8_t> bytes = {'n', 'e', 'w'};
  // The folder "out" does not exist yet: a write does not create missing parent folders.
  EXPECT_THAT(automation::write_under_root(roots, "out/a.png", bytes),
              HasErrorContaining("I/O: automation write `out/a.png` failed (NotFound)"));
  fs::create_directory(write_dir / "out");
  std::ofstream(write_dir / "out" / "a.png") << "old";
  ASSERT_THAT(automation::write_under_root(roots, "out/a.png", bytes), HasValue());
  std::ifstream in(write_dir / "out" / "a.png");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "new");
  EXPECT_THAT(automation::write_under_root(roots, "up/escaped.txt", bytes),
              HasErrorContaining("a path led outside of the filesystem"));
  // The error alone would not prove that nothing was written, so the place the link leads to is
  // checked too.
  EXPECT_FALSE(fs::exists(base / "escaped.txt"));
  // The iterator does not follow directory links by default, so it does not descend through "up".
  // No name ending in ".tmp" may remain after either the successful or the failed writes.
  for (const auto &entry : fs::recursive_directory_iterator(write_dir))
    EXPECT_FALSE(entry.path().filename().string().ends_with(".tmp")) << entry.path();
}

} // namespace
