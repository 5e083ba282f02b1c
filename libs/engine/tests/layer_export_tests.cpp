// "file.export.layersToFiles" on the real catalogue, into a folder of its own: candidates top
// first, hidden layers only on request, adjustments keeping their number, names made safe, and
// the errors before and during the writing.

#include "engine_fixture.hpp"

#include "engine/catalogue.hpp"
#include "engine/run_command.hpp"
#include "file_cmds/layer_export_command.hpp"

#include "support/expected_matchers.hpp"

#include "codecs/decode.hpp"
#include "codecs/decode_limits.hpp"
#include "doc/layer.hpp"
#include "io/openraster_read.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <unistd.h>

namespace {

using nlohmann::json;
using testing_support::HasErrorText;
namespace fs = std::filesystem;

// Exports the layers of a small document into a folder named after the process id and checks the
// names and content of the files. The setup builds the document from the bottom up and clears the
// folder before and after, but does not create it, so the command has to. The helper that exports
// adds the folder to the parameters, reports a failure and returns bare file names in the order of
// the answer, which lets the tests compare plain lists. The tests for content then open those
// files by name in the same folder.
struct LayerExportSetup {
  engine::Engine engine = engine::engine_new(engine::command_catalogue());
  fs::path dir = fs::temp_directory_path() / ("layer-export-" + std::to_string(::getpid()));

  // Root layers from the top: "Title", a hidden "Hidden", an adjustment, "Background"; the
  // document is named shot.psd.
  LayerExportSetup() {
    // Leftovers of an earlier process with the same id would otherwise satisfy the checks that
    // files exist.
    fs::remove_all(dir);
    doc::Document document = engine_test::small_document(4, 4, 0);
    document.name = "shot.psd";
    // Layers are added from the bottom up, so the last one added is the top one and gets number 0
    // in the export.
    document.layers.push_back(engine_test::pixel_layer("Background"));
    document.layers.push_back(doc::new_layer("Levels", doc::AdjustmentContent{}));
    document.layers.push_back(engine_test::pixel_layer("Hidden"));
    document.layers.back().visible = false;
    engine_test::paint_into(document, document.layers.back().id, json::object());
    document.layers.push_back(engine_test::pixel_layer("Title"));
    // The layer below it is hidden, so an export that kept the clipping would not show this
    // layer's own pixels.
    document.layers.back().clipped = true;
    engine_test::paint_into(document, document.layers.back().id, json::object());
    engine::add_document(engine, std::move(document));
  }
  ~LayerExportSetup() { fs::remove_all(dir); }

  std::vector<std::string> exported(json params) {
    // Sets the folder in the helper's own copy of the parameters, so the caller's object stays as
    // it was.
    params["dir"] = dir.string();
    auto result = engine::run_command(engine, "file.export.layersToFiles", params);
    // The error may be read only on failure, hence the condition in the message. The helper then
    // returns an empty list and the caller's comparison fails without a crash.
    EXPECT_TRUE(result) << (result ? "" : result.error().display());
    std::vector<std::string> names;
    if (result)
      for (const auto &path : result->value.json()["files"]) {
        EXPECT_TRUE(fs::is_regular_file(path.get<std::string>())) << path;
        names.push_back(fs::path(path.get<std::string>()).filename().string());
      }
    return names;
  }
};

TEST(LayersToFiles, NumbersEveryCandidateAndSkipsAdjustments) {
  LayerExportSetup s;
  const auto before = s.engine.documents[0].state;
  // Candidates are numbered from the top before the adjustment is left out: title 0, adjustment 1,
  // background 2. That is why number 1 is missing.
  EXPECT_EQ(s.exported(json::object()),
            (std::vector<std::string>{"shot_0000_Title.png", "shot_0002_Background.png"}));
  EXPECT_EQ(s.engine.documents[0].state, before) << "the document is only read";
  // With hidden layers included the hidden one takes number 1 and the adjustment 2, so the
  // background moves to 3. The given prefix replaces the document's name.
  EXPECT_EQ(
      s.exported({{"visibleOnly", false}, {"prefix", "p"}}),
      (std::vector<std::string>{"p_0000_Title.png", "p_0001_Hidden.png", "p_0003_Background.png"}));
}

// The first pixel of an exported PNG as RGBA bytes (an opaque PNG is written without alpha).
std::vector<std::uint8_t> exported_corner(const fs::path &file) {
  std::ifstream in(file, std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  auto image = codecs::decode_detected(bytes, codecs::DecodeLimits{});
  EXPECT_TRUE(image) << file;
  if (!image ||
      (image->layout != codecs::ChannelLayout::Rgba && image->layout != codecs::ChannelLayout::Rgb))
    return {};
  // Adds full alpha to a pixel without one, so callers can compare four bytes for either layout.
  if (image->layout == codecs::ChannelLayout::Rgb)
    return {image->samples[0], image->samples[1], image->samples[2], 255};
  return {image->samples.begin(), image->samples.begin() + 4};
}

TEST(LayersToFiles, OpenRasterFilesHoldTheLayer) {
  LayerExportSetup s;
  EXPECT_EQ(s.exported({{"format", "ora"}}),
            (std::vector<std::string>{"shot_0000_Title.ora", "shot_0002_Background.ora"}));
  std::ifstream in(s.dir / "shot_0000_Title.ora", std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  // Checks the file's content, since the extension alone would not show that the right writer ran.
  EXPECT_TRUE(io::looks_like_openraster(bytes));
}

TEST(LayersToFiles, HiddenAndClippedLayersAreWrittenShownAndUnclipped) {
  LayerExportSetup s;
  // Stops the test if a file is missing, because the checks below open two of them by name.
  ASSERT_EQ(s.exported({{"visibleOnly", false}}).size(), 3u);
  const std::vector<std::uint8_t> red{255, 0, 0, 255};
  // A layer written with its visibility still off would leave this pixel empty instead of red.
  EXPECT_EQ(exported_corner(s.dir / "shot_0001_Hidden.png"), red);
  EXPECT_EQ(exported_corner(s.dir / "shot_0000_Title.png"), red);
}

TEST(LayersToFiles, FormatAndPrefixAreMadeSafe) {
  LayerExportSetup s;
  // The state is constant, so the top layer is renamed in a copy that takes its place.
  s.engine.documents[0].state = [&] {
    doc::Document renamed = *s.engine.documents[0].state;
    renamed.layers.back().name = " a/b:c* ";
    return std::make_shared<const doc::Document>(std::move(renamed));
  }();
  // The spaces around the name go and each of the three unsafe characters becomes an underscore.
  // The format loses its dot and capitals, and an empty prefix turns into the word layer instead
  // of the document's name.
  EXPECT_EQ(s.exported({{"format", ".JPG"}, {"prefix", ""}, {"quality", 12}}),
            (std::vector<std::string>{"layer_0000_a_b_c_.jpg", "layer_0002_Background.jpg"}));
  // A format that is not text falls back to PNG. In the prefix the leading dots are dropped and
  // the slash becomes an underscore, so the files stay inside the folder.
  EXPECT_EQ(s.exported({{"format", 5}, {"prefix", "../up"}}),
            (std::vector<std::string>{"_up_0000_a_b_c_.png", "_up_0002_Background.png"}));
}

TEST(LayersToFiles, Errors) {
  LayerExportSetup s;
  const std::string prefix = "invalid parameters for `file.export.layersToFiles`: ";
  // An empty folder name and a number as output both count as missing. The bit depths are checked
  // although the format does not use them, and the unknown format is reported with the name of the
  // first file.
  const std::pair<json, std::string> refused[] = {
      {json::object(), prefix + "missing \"output\""},
      {{{"dir", ""}, {"output", 3}}, prefix + "missing \"output\""},
      {{{"dir", s.dir.string()}, {"tgaBits", 16}}, prefix + "`tgaBits` must be 24 or 32, got 16"},
      {{{"dir", s.dir.string()}, {"dpxBits", "10"}},
       prefix + "`dpxBits` must be 8, 10, 12 or 16, got \"10\""},
      {{{"dir", s.dir.string()}, {"format", "nope"}},
       "shot_0000_Title.nope: cannot save `shot_0000_Title.nope`: its extension names no format "
       "this build writes"},
  };
  for (const auto &[params, text] : refused)
    EXPECT_THAT(engine::run_command(s.engine, "file.export.layersToFiles", params),
                HasErrorText(text))
        << params;
  // None of the refused calls may leave the folder behind, not even the one that fails at its
  // first file.
  EXPECT_FALSE(fs::exists(s.dir));

  // The output parameter works in place of the folder parameter. Neither this folder nor its
  // parent exists yet, so both have to be created.
  auto output = engine::run_command(s.engine, "file.export.layersToFiles",
                                    {{"output", (s.dir / "deeper").string()}});
  ASSERT_TRUE(output) << output.error().display();
  EXPECT_EQ(output->value.json()["files"].size(), 2u);

  // An engine without documents, with the export function called directly and not through the
  // catalogue, so that the function's own check answers.
  engine::Engine empty = engine::engine_new(engine::command_catalogue());
  EXPECT_THAT(engine::file_cmds::export_layers_to_files(empty, {{"dir", s.dir.string()}}),
              HasErrorText("no active document"));
}

} // namespace
