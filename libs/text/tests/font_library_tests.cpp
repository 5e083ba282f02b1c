// The font library: the font folder scan (extensions, depth, links, duplicates), the families
// a font file registers, and the process-wide build started in the background.

#include "text/font_library.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

const fs::path kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct FontFolder : ::testing::Test {
  fs::path root = fs::temp_directory_path() / ("sorvanta-fonts-" + std::to_string(::getpid()));
  void SetUp() override {
    fs::remove_all(root);
    fs::create_directories(root);
  }
  void TearDown() override { fs::remove_all(root); }
  fs::path touch(const fs::path &relative) {
    fs::create_directories((root / relative).parent_path());
    std::ofstream(root / relative) << "x";
    return root / relative;
  }
};

std::vector<std::string> names_of(const std::vector<fs::path> &paths, const fs::path &root) {
  std::vector<std::string> names;
  for (const auto &path : paths)
    names.push_back(path.lexically_relative(root).string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(FontFolder, ScanKeepsFontFilesWithinEightLevels) {
  touch("a.ttf");
  touch("b.OTF");
  touch("c.Ttc");
  touch("d.otc");
  touch("notes.txt");
  touch(".ttf");
  touch("noext");
  fs::path deep;
  for (int level = 1; level <= 9; ++level)
    deep /= "l" + std::to_string(level);
  touch(deep.parent_path() / "eighth.ttf");
  touch(deep / "ninth.ttf");
  fs::create_directory_symlink(root / "l1", root / "linked");
  std::vector<fs::path> found;
  text::scan_font_folder(root, 0, found);
  const auto names = names_of(found, root);
  EXPECT_NE(std::find(names.begin(), names.end(), "a.ttf"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "b.OTF"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "c.Ttc"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "d.otc"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), (deep.parent_path() / "eighth.ttf").string()),
            names.end());
  EXPECT_EQ(std::find(names.begin(), names.end(), (deep / "ninth.ttf").string()), names.end())
      << "a ninth level is not scanned";
  EXPECT_EQ(std::count_if(names.begin(), names.end(),
                          [](const std::string &n) { return n.starts_with("linked/"); }),
            1)
      << "a link to a folder is followed (one level less deep there)";
  EXPECT_EQ(std::find(names.begin(), names.end(), "notes.txt"), names.end());
  EXPECT_EQ(std::find(names.begin(), names.end(), ".ttf"), names.end());
  std::vector<fs::path> none;
  text::scan_font_folder(root / "missing", 0, none);
  EXPECT_TRUE(none.empty());
}

TEST_F(FontFolder, FilesRegisterTheirFamiliesOnce) {
  ASSERT_TRUE(fs::exists(kDejaVu)) << "fonts-dejavu-core is a test dependency";
  fs::copy_file(kDejaVu, root / "DejaVuSans.ttf");
  fs::create_symlink(root / "DejaVuSans.ttf", root / "alias.ttf");
  const auto fake = touch("broken.ttf");
  text::FontStore store;
  text::register_font_files(store, {root / "DejaVuSans.ttf", root / "alias.ttf", fake});
  EXPECT_TRUE(store.collection.has_family("DejaVu Sans"));
  ASSERT_NE(store.collection.faces("DejaVu Sans"), nullptr);
  EXPECT_EQ(store.collection.faces("DejaVu Sans")->size(), 1u) << "one canonical file, once";
  EXPECT_EQ(store.collection.family_count(), 1u) << "a file that is no font adds nothing";
  EXPECT_FALSE(store.collection.has_family("Inter"));
  text::refresh_font_defaults(store);
  EXPECT_TRUE(store.collection.generic_family("sans-serif").empty())
      << "only the interface's own families fill the generic families";
}

TEST(FontLibrary, BackgroundBuildIsWaitedForAndHappensOnce) {
  const auto before = text::font_generation();
  auto early = text::font_library_new();
  auto library = text::font_library();
  ASSERT_NE(library, nullptr);
  EXPECT_EQ(text::font_library(), library);
  EXPECT_EQ(text::font_library_new(), library);
  EXPECT_EQ(text::font_generation(), before + 1);
  std::lock_guard guard(library->lock);
  EXPECT_TRUE(library->library.font_store.system_fonts_loaded);
  EXPECT_TRUE(library->library.font_store.collection.has_family("DejaVu Sans"))
      << "the system's fonts are found through fontconfig";
}

TEST(FontLibrary, SwitchLeavesTheSystemFontsOut) {
  ::setenv("LUMIVANDRE_NO_SYSTEM_FONTS", "", 1);
  const text::FontLibrary built = text::build_font_library();
  ::unsetenv("LUMIVANDRE_NO_SYSTEM_FONTS");
  EXPECT_FALSE(built.font_store.system_fonts_loaded);
  EXPECT_EQ(built.font_store.collection.family_count(), 0u);
}

} // namespace
