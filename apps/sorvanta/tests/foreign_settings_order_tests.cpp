// The order of another editor's settings folders: version from the folder's name, then the time
// of its shortcut file, stable among equals.

#include "app/foreign_settings_order.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Checks how settings folders are ranked and sorted. The rank takes a version from the digits in
// the folder's name and a time from the shortcut file inside it; the sort puts higher versions
// first, then later times, and leaves equals in their given order. The version cases use paths
// that need not exist, while the fixture creates real folders because the file times come from
// disk.
struct FolderVersionCase {
  const char *name;
  std::uint64_t version;
};

TEST(ForeignSettingsFolderRank, VersionIsTheLargestRunOfDigitsInTheName) {
  // Each run of digits is read as a number and the largest wins, so "25.1" gives 25 and not 1. The
  // limit is 64 bits: 18446744073709551615 still counts, one more does not. A run that is too
  // large is skipped by itself, which is why the name ending in "3 Settings" still ranks as 3.
  const FolderVersionCase cases[] = {
      {"Adobe Photoshop 2024 Settings", 2024},
      {"Adobe Photoshop CC 2019 Settings", 2019},
      {"Adobe Photoshop CS6 Settings", 6},
      {"Adobe Photoshop 25.1 Settings", 25},
      {"Adobe Photoshop Settings", 0},
      {"Adobe Photoshop 18446744073709551615 Settings", 18446744073709551615u},
      {"Adobe Photoshop 18446744073709551616 Settings", 0},
      {"Adobe Photoshop 99999999999999999999 3 Settings", 3},
      {"", 0},
  };
  for (const FolderVersionCase &c : cases)
    EXPECT_EQ(app::foreign_settings_folder_rank(fs::path("/nowhere") / c.name).version, c.version)
        << c.name;
  // Only the last component of the path counts.
  EXPECT_EQ(app::foreign_settings_folder_rank("/2030/Adobe Photoshop CS6 Settings").version, 6u);
  // The trailing slash leaves an empty last component, so the 2030 before it is not used.
  EXPECT_EQ(app::foreign_settings_folder_rank("/2030/").version, 0u);
}

class ForeignSettingsOrder : public testing::Test {
protected:
  void SetUp() override {
    // The test's name is part of the path, so tests of this fixture stay apart even when they run
    // with the same seed. Clearing the folder first removes anything left by a run that did not
    // reach TearDown.
    root_ = fs::temp_directory_path() /
            ("sorvanta-foreign-order-" +
             std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  // A settings folder; with `age_hours` its shortcut file, last written that many hours ago.
  fs::path folder(const std::string &name, int age_hours = -1) {
    const fs::path path = root_ / name;
    fs::create_directories(path);
    // The default of -1 leaves the folder without a file, while 0 writes one dated now.
    if (age_hours >= 0) {
      const fs::path file = path / "Keyboard Shortcuts.psp";
      // The temporary stream closes at the end of this statement. The time must be set after that,
      // or the late flush would replace it.
      std::ofstream(file) << "shortcuts";
      fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::hours(age_hours));
    }
    return path;
  }

  fs::path root_;
};

TEST_F(ForeignSettingsOrder, NewerVersionsComeFirstWhateverTheFileTimes) {
  // Ages are set against the versions: 2024 has a file 50 hours old and still precedes 2023 with
  // one of 1 hour, and 2020 with no file precedes 2019 with a fresh one.
  std::vector<fs::path> list = {
      folder("Adobe Photoshop CS6 Settings", 1),     folder("Adobe Photoshop 2023 Settings", 1),
      folder("Adobe Photoshop Settings", 0),         folder("Adobe Photoshop 25.1 Settings"),
      folder("Adobe Photoshop CC 2019 Settings", 0), folder("Adobe Photoshop 2024 Settings", 50),
      folder("Adobe Photoshop 2020 Settings"),
  };
  app::order_foreign_settings_folders(list);
  std::vector<std::string> names;
  for (const fs::path &path : list)
    names.push_back(path.filename().string());
  EXPECT_EQ(names, (std::vector<std::string>{
                       "Adobe Photoshop 2024 Settings", "Adobe Photoshop 2023 Settings",
                       "Adobe Photoshop 2020 Settings", "Adobe Photoshop CC 2019 Settings",
                       "Adobe Photoshop 25.1 Settings", "Adobe Photoshop CS6 Settings",
                       "Adobe Photoshop Settings"}));
}

TEST_F(ForeignSettingsOrder, WithinAVersionTheLaterShortcutFileFirstAndEqualsKeepTheirOrder) {
  // The four names share version 2024, so only the file times of 2 and 30 hours, or the lack of a
  // file, can decide the order.
  const fs::path none_a = folder("a 2024");
  const fs::path old_file = folder("b 2024", 30);
  const fs::path none_b = folder("c 2024");
  const fs::path new_file = folder("d 2024", 2);
  std::vector<fs::path> list = {none_a, old_file, none_b, new_file};
  app::order_foreign_settings_folders(list);
  EXPECT_EQ(list, (std::vector<fs::path>{new_file, old_file, none_a, none_b}));
  // A missing shortcut file gives the clock's default time point, which sorts behind the dated
  // files here and makes the two bare folders equal.
  EXPECT_EQ(app::foreign_settings_folder_rank(none_a).shortcut_time,
            std::chrono::system_clock::time_point{});

  // Swapping the equal folders tells a stable sort from one that falls back on names: sorting by
  // name would put "a 2024" first again.
  std::vector<fs::path> reversed = {none_b, none_a};
  app::order_foreign_settings_folders(reversed);
  EXPECT_EQ(reversed, (std::vector<fs::path>{none_b, none_a}));
}

TEST(ForeignSettingsOrderShortLists, ZeroOrOneCandidateIsLeftAlone) {
  std::vector<fs::path> empty;
  app::order_foreign_settings_folders(empty);
  EXPECT_TRUE(empty.empty());
  // The lone folder need not exist; the list must come back unchanged all the same.
  std::vector<fs::path> one = {"/nowhere/x"};
  app::order_foreign_settings_folders(one);
  EXPECT_EQ(one, std::vector<fs::path>{"/nowhere/x"});
}

} // namespace
