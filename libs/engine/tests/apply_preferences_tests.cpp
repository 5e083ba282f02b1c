// Applying preferences to the running engine: a table of loaded preference documents and what
// each leaves in the open histories, the compositor's effect cache budget, the missing-glyph
// switch, the text blending gamma and the plug-in folder record.

#include "engine_fixture.hpp"

#include "engine/plugin_folder.hpp"
#include "prefs_cmds/preference_load.hpp"

#include "compose/effects_cache.hpp"
#include "compose/text_gamma.hpp"
#include "text/missing_glyphs.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace {

using engine_test::EngineWithDocument;
using nlohmann::json;

// Preferences give memory in megabytes while the budgets checked here are in bytes.
constexpr std::uint64_t kMib = 1048576;

// What one preference document must leave behind. The history limit is a number of states, both
// budgets are bytes.
struct AppliedCase {
  const char *document;
  std::size_t history_limit;
  std::uint64_t history_budget;
  std::uint64_t cache_budget;
  bool glyph_protection;
};

// The plug-in folder record, cache budget, glyph switch and text gamma belong to the process and
// not to an engine, so they outlive a test. The fixture puts them back afterwards and swaps the
// plug-in loader for one that only notes the folders asked for.
class AppliedPreferences : public testing::Test {
protected:
  void SetUp() override {
    engine::reset_plugin_folder_record();
    engine::set_plugin_folder_loader([this](std::string_view folder) {
      loads.emplace_back(folder);
      return json{{"folder", folder}, {"loaded", json::array()}, {"failed", json::array()}};
    });
  }
  void TearDown() override {
    // The loader captured this fixture, so it must be taken out before the fixture is destroyed.
    engine::set_plugin_folder_loader(nullptr);
    engine::reset_plugin_folder_record();
    compose::set_effects_cache_budget_mb(768);
    text::set_missing_glyph_protection(true);
    compose::set_text_blending_gamma(compose::kDefaultTextBlendingGamma);
  }
  void load(EngineWithDocument &s, const std::string &document) {
    ASSERT_TRUE(engine::prefs::load_preferences_document(s.engine, document)) << document;
  }
  std::vector<std::string> loads;
};

TEST_F(AppliedPreferences, HistoriesCacheAndGlyphSwitch) {
  // Zero is treated differently per setting: zero history states become 1, a zero effect cache
  // becomes 1 MiB, but a zero history budget stays 0. A setting the document omits returns to its
  // default, as the last row shows with 768 MiB after the 16 MiB before it.
  const AppliedCase cases[] = {
      {"{}", 50, 8192 * kMib, 768 * kMib, true},
      {R"({"performance": {"historyStates": 0}})", 1, 8192 * kMib, 768 * kMib, true},
      {R"({"performance": {"historyStates": 7, "memoryUsageMb": 0}})", 7, 0, 768 * kMib, true},
      {R"({"performance": {"effectCacheMb": 0}})", 50, 8192 * kMib, kMib, true},
      {R"({"performance": {"effectCacheMb": 1}})", 50, 8192 * kMib, kMib, true},
      {R"({"performance": {"effectCacheMb": 16}})", 50, 8192 * kMib, 16 * kMib, true},
      {R"({"type": {"missingGlyphProtection": false}})", 50, 8192 * kMib, 768 * kMib, false},
  };
  for (const AppliedCase &c : cases) {
    EngineWithDocument s(1, 64, 64);
    // A second document shows that the limits reach all open histories, not just one.
    engine::add_document(s.engine, engine_test::small_document(32, 32, 1));
    load(s, c.document);
    for (const engine::DocumentEntry &entry : s.engine.documents) {
      EXPECT_EQ(entry.history.limit, c.history_limit) << c.document;
      EXPECT_EQ(entry.history.budget_bytes, c.history_budget) << c.document;
    }
    EXPECT_EQ(compose::effects_cache_budget(), c.cache_budget) << c.document;
    EXPECT_EQ(text::missing_glyph_protection(), c.glyph_protection) << c.document;
  }
}

// The gamma is held between 1.0 and 2.2: 0.5 is raised to 1.0, 3.0 lowered to 2.2, and values
// between pass unchanged.
TEST_F(AppliedPreferences, TextBlendingGammaFollowsTheColourSettings) {
  const std::pair<const char *, float> cases[] = {
      {"0.5", 1.0f}, {"3.0", 2.2f}, {"1.8", 1.8f}, {"1.45", 1.45f}};
  for (const auto &[gamma, expected] : cases) {
    EngineWithDocument s(1, 16, 16);
    // Doubled braces are how fmt writes a literal brace; the gamma goes into the JSON as a bare
    // number.
    load(s, fmt::format(R"({{"colorSettings": {{"blendTextGamma": {}}}}})", gamma));
    EXPECT_FLOAT_EQ(compose::text_blending_gamma(), expected) << gamma;
  }
}

TEST_F(AppliedPreferences, PluginFolderLoadsOnceWhenInUseAndChanged) {
  EngineWithDocument s(1, 16, 16);
  const auto with_folder = [](bool on, const char *folder) {
    return json{
        {"plugIns", {{"useAdditionalPluginsFolder", on}, {"additionalPluginsFolder", folder}}}}
        .dump();
  };
  // The folder is trimmed first, so a name of blanks counts as no folder: nothing is loaded or
  // recorded.
  load(s, with_folder(true, "   "));
  EXPECT_TRUE(loads.empty());
  EXPECT_FALSE(engine::plugin_folder_record());
  load(s, with_folder(false, "/plugins"));
  EXPECT_TRUE(loads.empty());
  load(s, with_folder(true, "  /plugins\t"));
  // Trimmed, both documents name "/plugins", so the second one loads nothing.
  load(s, with_folder(true, "/plugins"));
  ASSERT_EQ(loads, (std::vector<std::string>{"/plugins"}));
  // Folders compare with case, so this is a change and loads again.
  load(s, with_folder(true, "/Plugins"));
  EXPECT_EQ(loads.back(), "/Plugins");
  load(s, with_folder(false, ""));
  EXPECT_EQ(loads.size(), 2u);
  const auto record = engine::plugin_folder_record();
  ASSERT_TRUE(record);
  EXPECT_EQ(record->folder, "/Plugins"); // switching the option off forgets nothing
  EXPECT_EQ(record->report["folder"], "/Plugins");
}

// Calls the real loader, without the fixture. A folder it cannot read gives an "error" entry,
// whereas a bad module only lands in "failed" and the report still comes back.
TEST(PluginFolderLoader, ReportsAnUnreadableFolderAndModulesItCannotLoad) {
  const json missing = engine::load_plugins_folder("/nonexistent/plug-ins");
  EXPECT_EQ(missing["folder"], "/nonexistent/plug-ins");
  EXPECT_TRUE(missing.contains("error"));
  const std::string dir = testing::TempDir() + "/plugin_folder_loader";
  std::filesystem::create_directories(dir);
  // An empty file is no WebAssembly module, since a module begins with a fixed header, so loading
  // it has to fail.
  std::FILE *module = std::fopen((dir + "/blur.wasm").c_str(), "wb");
  ASSERT_NE(module, nullptr);
  std::fclose(module);
  const json report = engine::load_plugins_folder(dir);
  EXPECT_EQ(report["loaded"], json::array());
  ASSERT_EQ(report["failed"].size(), 1u);
  EXPECT_EQ(report["failed"][0]["file"], "blur.wasm");
  std::filesystem::remove_all(dir);
}

} // namespace
