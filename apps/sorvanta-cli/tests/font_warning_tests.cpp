/*
 * Checks how warnings about a document reach the user of convert, info and run. The fixture saves
 * a bundle that provokes two warnings, one for a missing font and one for an unusable lookup
 * table, and each test passes that bundle to a different command. convert and run write warnings
 * to standard error, while info puts them in its JSON and leaves standard error empty. Each font
 * warning must appear once per run.
 */
#include "automation/headless_save.hpp"
#include "cli_runner.hpp"

#include "doc/layer.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

constexpr const char *kAbsentFamily = "Sorvanta Absent Face";
const std::string kFontWarning =
    "font 'Sorvanta Absent Face' is not installed; text may render using a fallback face";
// The 1³ in this text comes from the size set in typed_document, so the two have to change
// together.
const std::string kLookupWarning =
    "layer \"Look\": its Color Lookup has no usable table for a 1³ lookup; the layer renders "
    "without the lookup";

// A bundle with a type layer in a family no machine has, and a Color Lookup layer whose table
// cannot be used.
doc::Document typed_document() {
  doc::Document d =
      doc::new_document("typed", 16, 8, color::ColorMode::Rgb, color::SampleFormat::U8);
  const float white[] = {1, 1, 1, 1};
  d.layers.push_back(doc::new_layer(
      "Paper",
      doc::RasterContent{raster::new_surface_filled(
          color::PixelFormat{color::ColorMode::Rgb, color::SampleFormat::U8, true}, white)}));
  doc::TextContent text;
  text.text = "Hi";
  text.font_family = kAbsentFamily;
  d.layers.push_back(doc::new_layer("Title", std::move(text)));
  doc::ColorLookup lookup;
  lookup.size = 1;
  d.layers.push_back(doc::new_layer("Look", doc::AdjustmentContent{lookup}));
  return d;
}

// The search resumes one character after each match, so overlapping matches count too: "aa" is
// found twice in "aaa".
std::size_t count_of(const std::string &text, const std::string &part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++n;
  return n;
}

struct FontWarningFixture : ::testing::Test {
  // The process id keeps test programs running at the same time out of each other's folder. bundle
  // is built from dir, so dir must stay declared first.
  fs::path dir = fs::temp_directory_path() / ("sorvanta-cli-fonts-" + std::to_string(::getpid()));
  std::string bundle = (dir / "typed.velmar").string();

  void SetUp() override {
    fs::create_directories(dir);
    // A fatal failure here makes the test body be skipped, so no command runs on a bundle that was
    // not written.
    ASSERT_TRUE(automation::save_to_path(typed_document(), bundle, std::nullopt, {}));
  }
  void TearDown() override { fs::remove_all(dir); }
};

TEST_F(FontWarningFixture, ConvertWarnsAfterTheLoadAndBeforeTheSave) {
  const auto r = cli_test::run_cli({"convert", bundle, (dir / "flat.jpg").string()});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "");
  const auto lookup = r.err.find("warning: " + kLookupWarning + "\n");
  const auto font = r.err.find("warning: " + kFontWarning + "\n");
  // Both positions must be known before they are compared: npos is the largest value, so a missing
  // font warning would otherwise satisfy the comparison below.
  ASSERT_NE(lookup, std::string::npos) << r.err;
  ASSERT_NE(font, std::string::npos) << r.err;
  EXPECT_LT(lookup, font) << "the load's own warnings come first";
  EXPECT_EQ(count_of(r.err, kFontWarning), 1u);
}

TEST_F(FontWarningFixture, InfoListsEachWarningOnce) {
  const auto r = cli_test::run_cli({"info", bundle, "--compact"});
  ASSERT_EQ(r.code, 0) << r.err;
  const auto info = nlohmann::json::parse(r.out);
  EXPECT_EQ(info["warnings"], nlohmann::json::array({kLookupWarning, kFontWarning}));
  EXPECT_EQ(r.err, "");
}

TEST_F(FontWarningFixture, RunWritesAFontWarningOncePerRun) {
  const std::string out = (dir / "again.velmar").string();
  // Standard output is parsed below as a single JSON value, so a second line of output would fail
  // the test as well.
  const auto r = cli_test::run_cli({"run", bundle, "--cmd", "layer.duplicate", "--out", out});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(count_of(r.err, kFontWarning), 1u) << r.err;
  // Written at the open, so the command's line carries no "warnings" of its own.
  const auto line = nlohmann::json::parse(r.out);
  EXPECT_EQ(line["command"], "layer.duplicate");
  EXPECT_FALSE(line.contains("warnings")) << r.out;
  EXPECT_TRUE(fs::exists(out));
}

} // namespace
