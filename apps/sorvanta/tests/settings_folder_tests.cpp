// The settings folder and portable mode, the start-up read of preferences.json, and the search
// for another editor's shortcut file.

#include "app/app_dirs.hpp"
#include "app/foreign_shortcuts.hpp"
#include "app/startup_preferences.hpp"
#include "startup_test_support.hpp"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// The fields are the program's folder, the override, the user's configuration root and a number
// that goes into the name of the write-test file.
TEST(SettingsFolder, OverrideIsTakenAsGiven) {
  app::ConfigInputs inputs{std::nullopt, "/does/not/exist", fs::path("/home/u/.config"), 1};
  const auto dir = app::resolve_config_dir(inputs);
  EXPECT_EQ(dir.path, fs::path("/does/not/exist"));
  EXPECT_EQ(dir.source, app::ConfigDirSource::Override);
  // Resolving only names the folder. An override that does not exist is neither refused nor
  // created.
  EXPECT_FALSE(fs::exists("/does/not/exist"));
  inputs.override_dir = "";
  // The user's root gets the program's own folder name added, while an override is used exactly as
  // given.
  EXPECT_EQ(app::resolve_config_dir(inputs).path, fs::path("/home/u/.config/Lumivandre"));
}

TEST(SettingsFolder, PortableMarkersBesideTheProgram) {
  const auto program = startup_test::fresh_folder("program");
  app::ConfigInputs inputs{program, std::nullopt, fs::path("/home/u/.config"), 77};
  // This makes a directory called portable.txt, so a check for mere existence would wrongly switch
  // to portable mode.
  fs::create_directories(program / "portable.txt");
  EXPECT_EQ(app::resolve_config_dir(inputs).source, app::ConfigDirSource::Platform)
      << "a folder named like the marker does not count";
  startup_test::write_text(program / "Lumivandre.portable", "");
  const auto dir = app::resolve_config_dir(inputs);
  EXPECT_EQ(dir.source, app::ConfigDirSource::Portable);
  EXPECT_EQ(dir.path, program / "LumivandreData");
  // Whether the data folder can be written is tried with a real file, named after the 77 above,
  // and that file must not stay behind.
  EXPECT_FALSE(fs::exists(program / "LumivandreData" / ".write-test-77"));
}

TEST(SettingsFolder, UnwritablePortableFolderFallsBackWithAWarning) {
  const auto program = startup_test::fresh_folder("program");
  startup_test::write_text(program / "portable.txt", "");
  startup_test::write_text(program / "Lumivandre.portable", "");
  // A plain file holds the name of the data folder, so the folder cannot be made, whatever rights
  // the test runs with.
  startup_test::write_text(program / "LumivandreData", "a file where the folder should be");
  app::ConfigInputs inputs{program, std::nullopt, fs::path("/home/u/.config"), 1};
  const auto dir = app::resolve_config_dir(inputs);
  EXPECT_EQ(dir.source, app::ConfigDirSource::Platform);
  EXPECT_EQ(dir.path, fs::path("/home/u/.config/Lumivandre"));
  ASSERT_TRUE(dir.warning);
  // With both markers present the warning names portable.txt. The system's own reason stands
  // between the parentheses and is left out of the comparison, as its wording differs between
  // platforms.
  EXPECT_TRUE(dir.warning->starts_with("portable mode (" + (program / "portable.txt").string() +
                                       " found) but " + (program / "LumivandreData").string() +
                                       " isn't writable ("));
  EXPECT_TRUE(dir.warning->ends_with("); settings are kept in /home/u/.config/Lumivandre instead"));
  // With no user folder either, there is no path at all, yet the warning still has to say so.
  inputs.user_config_root.reset();
  const auto nowhere = app::resolve_config_dir(inputs);
  EXPECT_FALSE(nowhere.path);
  EXPECT_TRUE(nowhere.warning->ends_with("kept in nowhere (no user folder found) instead"));
}

TEST(SettingsFolder, DebugFormOfThePath) {
  EXPECT_EQ(app::debug_path(std::nullopt), "None");
  // Without the C++ escapes, the path /a "b" becomes Some("/a \"b\""): wrapped, quoted, and with
  // its inner quotes escaped.
  EXPECT_EQ(app::debug_path(fs::path("/a \"b\"")), "Some(\"/a \\\"b\\\"\")");
}

TEST(StartupPreferences, SystemTitleBarIsAllOrNothing) {
  const auto folder = startup_test::fresh_folder("prefs");
  const fs::path file = folder / "preferences.json";
  const std::string valid = R"({"interface":{"systemTitleBar":true}})";
  // Each text but the shortest contains the setting as true, or most of it, so false means that
  // the whole file was turned down. A repeated key, a wrong type in another section, trailing
  // text, a byte order mark or a byte that is not UTF-8 is enough; an unknown member is not. An
  // array is read by position, its second element standing for the interface section. The last
  // case loses three characters and ends in "tru".
  const std::vector<std::pair<std::string, bool>> cases = {
      {valid, true},
      {R"({"interface":{"systemTitleBar":true},"unknownThing":5})", true},
      {R"({"interface":{"systemTitleBar":true},"interface":{"systemTitleBar":true}})", false},
      {R"({"interface":{"systemTitleBar":true},"general":5})", false},
      {valid + "{}", false},
      {"\xEF\xBB\xBF" + valid, false},
      {R"([{}, {"systemTitleBar":true}])", true},
      {"", false},
      {valid + "\xFF", false},
      {valid.substr(0, valid.size() - 3), false}};
  for (const auto &[text, expected] : cases) {
    startup_test::write_text(file, text);
    EXPECT_EQ(app::read_system_title_bar(file), expected) << text;
  }
  EXPECT_FALSE(app::read_system_title_bar(folder / "missing.json"));
  EXPECT_FALSE(app::read_system_title_bar(folder)) << "a folder";
  EXPECT_FALSE(app::read_system_title_bar(std::nullopt));
  startup_test::write_text(file, R"({"interface":{"systemTitleBar":true},"general":5})");
  (void)app::read_system_title_bar(file);
  EXPECT_EQ(startup_test::read_text(file), R"({"interface":{"systemTitleBar":true},"general":5})")
      << "a broken file is never rewritten by the start-up read";
}

TEST(StartupPreferences, PerformanceMembersReadOneByOne) {
  const auto folder = startup_test::fresh_folder("prefs");
  const fs::path file = folder / "preferences.json";
  startup_test::write_text(file,
                           R"({"performance":{"renderingMode":"cpu","gpuBackend":"vulkan"}})");
  auto read = app::read_performance_preferences(file);
  EXPECT_EQ(read.rendering_mode, app::RenderingMode::Cpu);
  EXPECT_EQ(read.gpu_backend, app::GpuBackend::Vulkan);
  // The same broken general section that makes the title bar read give up does no harm here,
  // because each performance member is read by itself.
  startup_test::write_text(file, R"({"performance":{"useGpu":false},"general":5})");
  read = app::read_performance_preferences(file);
  EXPECT_EQ(read.rendering_mode, app::RenderingMode::Cpu) << "useGpu false without a mode";
  // Names match by exact case and a quoted "true" is no boolean, so each bad member falls back to
  // its own default without spoiling the others.
  startup_test::write_text(file,
                           R"({"performance":{"gpuBackend":"Vulkan","lowLatencyDrawing":"true"}})");
  read = app::read_performance_preferences(file);
  EXPECT_EQ(read.gpu_backend, app::GpuBackend::Auto);
  EXPECT_EQ(read.rendering_mode, app::RenderingMode::Auto);
  EXPECT_FALSE(read.low_latency_drawing);
}

TEST(ForeignShortcuts, NewestVersionWithARealShortcutSetWins) {
  const auto root = startup_test::fresh_folder("appdata");
  const std::string set = "<photoshop-keyboard-shortcuts version=\"1\"/>";
  const auto file = [&](const std::string &version, const std::string &settings) {
    return root / "Adobe" / ("Adobe Photoshop " + version) / settings / "Keyboard Shortcuts.psp";
  };
  // Only the first two can win. The 2025 file does not hold a shortcut set, and the 2026 settings
  // folder is spelled in lower case, so the search passes over both although they are newer.
  // Comparing version names as plain text would put CS6 above 2019, since letters sort after
  // digits.
  startup_test::write_text(file("CS6", "Adobe Photoshop CS6 Settings"), set);
  startup_test::write_text(file("2019", "Adobe Photoshop CC 2019 Settings"), set);
  startup_test::write_text(file("2025", "Adobe Photoshop 2025 Settings"), "foreign file");
  startup_test::write_text(file("2026", "adobe photoshop 2026 settings"), set);
  auto found = app::find_foreign_shortcuts(root);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->first, file("2019", "Adobe Photoshop CC 2019 Settings").string());
  EXPECT_EQ(found->second, set);
  // The byte FF never occurs in UTF-8, so this file no longer counts and the search moves on to
  // the next older version.
  startup_test::write_text(file("2019", "Adobe Photoshop CC 2019 Settings"), set + "\xFF");
  EXPECT_EQ(app::find_foreign_shortcuts(root)->first,
            file("CS6", "Adobe Photoshop CS6 Settings").string());
  EXPECT_FALSE(app::find_foreign_shortcuts(root / "nothing"));
}

TEST(ForeignShortcuts, SizeLimitIsInclusive) {
  const auto root = startup_test::fresh_folder("appdata");
  const fs::path file = root / "Adobe" / "Adobe Photoshop 2024" / "Adobe Photoshop 2024 Settings" /
                        "Keyboard Shortcuts.psp";
  std::string text = "<photoshop-keyboard-shortcuts/>";
  // Spaces after the element fill the file to exactly the limit, so the one extra space below
  // changes nothing but the size.
  text.resize(app::kMaxForeignShortcutBytes, ' ');
  startup_test::write_text(file, text);
  EXPECT_TRUE(app::find_foreign_shortcuts(root));
  startup_test::write_text(file, text + " ");
  EXPECT_FALSE(app::find_foreign_shortcuts(root));
}

} // namespace
