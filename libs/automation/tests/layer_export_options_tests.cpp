/*
 * Checks that exporting layers to files passes its options on to the image writers and checks them
 * before writing. An export takes one of two routes: with rooted access the folder is resolved
 * beneath the write root, and with unrestricted access the engine exports to the path itself. Both
 * routes are tested by reading the bit depth straight from the header of the written file. The
 * remaining tests cover the order of the checks: a bad option leaves no files, and the document
 * index is handled before access.
 */
#include "automation/automation_roots.hpp"
#include "automation/headless_session.hpp"
#include "mcp/export_layers.hpp"

#include "png_fixture.hpp"
#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

namespace {

using testing_support::HasErrorText;
using testing_support::HasValue;

namespace fs = std::filesystem;

// Returns an empty vector when the file cannot be opened, so callers check the size before they
// index into it.
std::vector<std::uint8_t> read_all(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A half-transparent image beneath the write root's export folder, exported layer by layer.
struct LayerExportOptionsFixture : ::testing::Test {
  fs::path dir = fs::temp_directory_path() / ("sorvanta-export-opts-" + std::to_string(::getpid()));
  automation::HeadlessSession session = automation::new_headless_session();

  void SetUp() override {
    // The out folder is the write root, so it is made before the roots are opened on it.
    fs::create_directories(dir / "out");
    const std::string png = (dir / "Poster.png").string();
    ASSERT_TRUE(automation_test::write_solid_png(png, 3, 2, codecs::ChannelLayout::Rgba, 128));
    ASSERT_THAT(automation::headless_open(session, png), HasValue());
    auto roots = automation::AutomationRoots::open(dir.string(), (dir / "out").string());
    ASSERT_TRUE(roots);
    // Access is narrowed only after the picture is open; the first open ran with the session's
    // default access.
    session.access = automation::FileAccess::rooted(
        std::make_shared<const automation::AutomationRoots>(std::move(*roots)));
  }
  void TearDown() override { fs::remove_all(dir); }

  // Exports the active document to a folder given relative to the write root, so the files end up
  // in out/layers.
  auto export_layers(nlohmann::json params) {
    return automation::headless_export_layers(session, std::nullopt, "layers", params);
  }
};

TEST_F(LayerExportOptionsFixture, BitDepthsReachTheTgaAndDpxWriters) {
  struct Case {
    nlohmann::json params;
    const char *ext;
    std::size_t offset; // of the depth byte in the header
    std::uint8_t expected;
  };
  const Case cases[] = {
      {{{"format", "tga"}, {"tgaBits", 24}}, "tga", 16, 24},
      {{{"format", "tga"}}, "tga", 16, 32}, // automatic: it has transparency
      {{{"format", "dpx"}, {"dpxBits", 10}}, "dpx", 803, 10},
      {{{"format", "dpx"}, {"dpxBits", 16}}, "dpx", 803, 16},
      {{{"format", "dpx"}}, "dpx", 803, 8}, // automatic: an 8-bit document
  };
  // File names are made of the document name without its extension, a four-digit layer number and
  // the layer name.
  const std::string stem = "Poster_0000_" + session.engine.documents[0].state->layers[0].name;
  for (const Case &c : cases) {
    // Clears the previous case's files, since several cases write the same name and an old file
    // could satisfy the check.
    fs::remove_all(dir / "out" / "layers");
    ASSERT_THAT(export_layers(c.params), HasValue()) << c.params;
    const std::string name = stem + "." + c.ext;
    const auto bytes = read_all(dir / "out" / "layers" / name);
    // Guards the header access: reading offset 803 needs at least 804 bytes.
    ASSERT_GT(bytes.size(), c.offset) << name;
    EXPECT_EQ(bytes[c.offset], c.expected) << c.params;
  }
}

TEST_F(LayerExportOptionsFixture, BadBitDepthsEndTheExportBeforeAnyFile) {
  EXPECT_THAT(export_layers({{"format", "tga"}, {"tgaBits", 16}}),
              HasErrorText("invalid parameters for `file.export.layersToFiles`: `tgaBits` must "
                           "be 24 or 32, got 16"));
  // The number 10 would be accepted, but the string is not, and the error shows it with its
  // quotes. The option is checked although no format was chosen.
  EXPECT_THAT(export_layers({{"dpxBits", "10"}}),
              HasErrorText("invalid parameters for `file.export.layersToFiles`: `dpxBits` must "
                           "be 8, 10, 12 or 16, got \"10\""));
  // The folder itself may have been created; what matters is that nothing is in it.
  EXPECT_FALSE(fs::exists(dir / "out" / "layers") && !fs::is_empty(dir / "out" / "layers"));
}

TEST_F(LayerExportOptionsFixture, TheIndexChoosesTheDocumentBeforeAccessIsChecked) {
  // An absolute path is accepted under rooted access as long as it lies beneath the read root.
  // This second document becomes the active one.
  ASSERT_THAT(automation::headless_open(session, (dir / "Poster.png").string()), HasValue());
  ASSERT_EQ(session.engine.active_document, 1u);
  session.access = automation::FileAccess::not_granted();
  // Access fails, but document 0 has been made active by then, as the next check shows. An index
  // out of range is likewise reported ahead of the missing access.
  EXPECT_THAT(automation::headless_export_layers(session, 0, "layers", nlohmann::json()),
              HasErrorText("automation filesystem access is not granted: write authority is "
                           "absent"));
  EXPECT_EQ(session.engine.active_document, 0u);
  EXPECT_THAT(automation::headless_export_layers(session, 2, "layers", nlohmann::json()),
              HasErrorText("no document at index 2"));
}

TEST_F(LayerExportOptionsFixture, UnrestrictedAccessRunsTheEnginesOwnExport) {
  session.access = automation::FileAccess::unrestricted();
  const std::string folder = (dir / "plain").string();
  // The prefix takes the place of the document name, so the file name starts with P_0000_ instead
  // of Poster_0000_.
  auto done = automation::headless_export_layers(session, std::nullopt, folder,
                                                 nlohmann::json{{"prefix", "P"}});
  ASSERT_THAT(done, HasValue());
  ASSERT_EQ((*done)["files"].size(), 1u) << *done;
  // On this route the reported names are full paths that can be opened as they are.
  EXPECT_TRUE(fs::is_regular_file((*done)["files"][0].get<std::string>()));
  EXPECT_TRUE((*done)["files"][0].get<std::string>().starts_with(folder + "/P_0000_"));

  // The engine's export honours the TGA depth too: 24 drops the transparency, and without a
  // depth only a document that is not opaque gets 32 bits.
  const std::string opaque = (dir / "Opaque.png").string();
  ASSERT_TRUE(automation_test::write_solid_png(opaque, 2, 2, codecs::ChannelLayout::Rgb, 9));
  ASSERT_THAT(automation::headless_open(session, opaque), HasValue());
  // Index 0 is the half-transparent picture and index 1 the opaque one. Without tgaBits they get
  // 32 and 24 bits, and an explicit value overrides that choice in both directions.
  const std::tuple<std::uint64_t, nlohmann::json, std::uint8_t> cases[] = {
      {0, {{"tgaBits", 24}}, 24},
      {0, nlohmann::json::object(), 32},
      {1, nlohmann::json::object(), 24},
      {1, {{"tgaBits", 32}}, 32}};
  for (const auto &[index, extra, bits] : cases) {
    fs::remove_all(dir / "tga");
    nlohmann::json params = extra;
    params["format"] = "tga";
    auto tga = automation::headless_export_layers(session, index, (dir / "tga").string(), params);
    ASSERT_THAT(tga, HasValue());
    const auto bytes = read_all((*tga)["files"][0].get<std::string>());
    ASSERT_GT(bytes.size(), 16u);
    // Byte 16 of a TGA header holds the bits per pixel.
    EXPECT_EQ(bytes[16], bits) << index << " " << extra;
  }
}

} // namespace
