/*
 * Checks what opening a file in a headless session reports: the layer count, the warnings and the
 * name and path the document gets. One document is built in memory, saved as a bundle and opened
 * again, so its warnings come from data that went through the file. The other inputs are small
 * solid PNG files, one of them under a template extension. The sessions start empty, which matters
 * because untitled names are numbered.
 */
#include "automation/headless_save.hpp"
#include "automation/headless_session.hpp"

#include "doc/layer.hpp"
#include "png_fixture.hpp"
#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>

namespace {

using testing_support::HasErrorText;
using testing_support::HasValue;

namespace fs = std::filesystem;

// Two layers use this family, yet the tests expect the text once per open or save.
const std::string kMissingFont =
    "font 'Sorvanta Missing Family' is not installed; text may render using a fallback face";

doc::Layer type_layer(std::string name, std::string family) {
  doc::TextContent text;
  text.text = "type";
  text.font_family = std::move(family);
  return doc::new_layer(std::move(name), std::move(text));
}

// Builds a lookup layer whose edge size and table length can disagree. A full table holds size
// cubed entries of three values, so size 2 needs 2 * 2 * 2 * 3 = 24.
doc::Layer lookup_layer(std::string name, std::uint32_t size, std::size_t values) {
  doc::ColorLookup lookup;
  lookup.size = size;
  lookup.lut = std::make_shared<const std::vector<float>>(values, 0.25f);
  return doc::new_layer(std::move(name), doc::AdjustmentContent{lookup});
}

// Bottom to top: a group of two type layers (one in a family nobody has, one in an installed
// one), then a Color Lookup layer whose table is too short.
doc::Document layered_document() {
  doc::Document d =
      doc::new_document("layered", 12, 6, color::ColorMode::Rgb, color::SampleFormat::U8);
  doc::GroupContent group;
  // The missing family appears twice to show that its warning is not repeated. The middle layer
  // must cause none, so DejaVu Sans has to be found on the machine that runs the test.
  group.children = {type_layer("Missing", "Sorvanta Missing Family"),
                    type_layer("Installed", "DejaVu Sans"),
                    type_layer("Missing again", "Sorvanta Missing Family")};
  d.layers.push_back(doc::new_layer("Group", std::move(group)));
  // Five values where 24 are needed, which is what the expected warning quotes.
  d.layers.push_back(lookup_layer("Short table", 2, 5));
  return d;
}

// GoogleTest builds a new fixture for each test, so the session begins without documents and
// untitled numbering starts at 1.
struct OpenFixture : ::testing::Test {
  fs::path dir = fs::temp_directory_path() / ("sorvanta-open-" + std::to_string(::getpid()));
  automation::HeadlessSession session = automation::new_headless_session();
  void SetUp() override { fs::create_directories(dir); }
  void TearDown() override { fs::remove_all(dir); }
};

TEST_F(OpenFixture, BundleOpenCountsTheWholeTreeAndWarnsOfLookupsThenFonts) {
  const std::string bundle = (dir / "layered.velmar").string();
  ASSERT_THAT(automation::save_to_path(layered_document(), bundle, std::nullopt, {}), HasValue());
  auto opened = automation::headless_open(session, bundle);
  ASSERT_THAT(opened, HasValue());
  EXPECT_EQ((*opened)["layers"], 5) << "the group, its three children and the lookup";
  // The lookup layer lies above the group, so plain bottom-to-top order would put the font first.
  // The expected order goes by kind instead: lookups, then fonts.
  EXPECT_EQ((*opened)["warnings"],
            nlohmann::json::array(
                {"layer \"Short table\": its Color Lookup table has 5 values, but a 2³ lookup "
                 "needs 24; the layer renders without the lookup",
                 kMissingFont}));

  // A save reports the missing family too; the lookup was the open's concern only.
  auto saved = automation::headless_save(session, std::nullopt, (dir / "flat.png").string(),
                                         std::nullopt, {});
  ASSERT_THAT(saved, HasValue());
  EXPECT_EQ((*saved)["warnings"], nlohmann::json::array({kMissingFont}));
}

TEST_F(OpenFixture, DocumentsWithoutTypeOrLookupLayersOpenWithoutWarnings) {
  const std::string png = (dir / "plain.png").string();
  ASSERT_TRUE(automation_test::write_solid_png(png, 3, 2, codecs::ChannelLayout::Rgb, 10));
  auto opened = automation::headless_open(session, png);
  ASSERT_THAT(opened, HasValue());
  // The warnings key is present as an empty array, not left out or null.
  EXPECT_EQ((*opened)["warnings"], nlohmann::json::array());
  EXPECT_EQ((*opened)["layers"], 1);
}

TEST_F(OpenFixture, TemplateOpensUntitledWithoutAFile) {
  const std::string psdt = (dir / "poster.PSDT").string();
  // The file holds PNG data under an upper-case template extension. The name makes it a template,
  // while the pixels are still read as what they are.
  ASSERT_TRUE(automation_test::write_solid_png(psdt, 2, 2, codecs::ChannelLayout::Rgb, 10));
  // Opening the same template twice gives two documents, each with the next number.
  for (const char *name : {"Untitled-1", "Untitled-2"}) {
    auto opened = automation::headless_open(session, psdt);
    ASSERT_THAT(opened, HasValue());
    EXPECT_EQ((*opened)["name"], name);
    // Without a path, a later save cannot overwrite the template; it asks for a path instead.
    EXPECT_FALSE(session.engine.documents.back().path.has_value());
  }
  EXPECT_THAT(automation::headless_save(session, std::nullopt, std::nullopt, std::nullopt, {}),
              HasErrorText("document has no path; pass `path`"));
}

} // namespace
