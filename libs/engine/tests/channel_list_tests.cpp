/*
 * Builds documents by hand, turns them into entries and checks the JSON that channel_list_json
 * makes from them. The colour channel names come from the document's mode, while visibility, the
 * quick mask's state and the target come from view state kept on the entry beside the document.
 * The tests therefore finish the document first, wrap it with entry_for, and set view state on the
 * entry afterwards. The last test goes through an engine to show that inspecting a document embeds
 * the same list.
 */
#include "engine/channel_list.hpp"

#include "engine/catalogue.hpp"
#include "engine/inspect.hpp"

#include "engine_fixture.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

// Moves the document into a shared pointer to const, so edits to the document have to come before
// this call. Hidden channels, the channel target and similar view state are set on the returned
// entry instead.
engine::DocumentEntry entry_for(doc::Document document) {
  return engine::new_document_entry(std::make_shared<const doc::Document>(std::move(document)),
                                    std::nullopt);
}

// Leaves opacity, indicates and spot at the defaults of doc::Channel. The alpha and spot test
// relies on this when it expects "maskedAreas" and opacity 0.5 for channels that never set them.
doc::Channel channel_named(std::string name) {
  doc::Channel channel;
  channel.name = std::move(name);
  channel.surface = raster::new_surface(
      color::PixelFormat{color::ColorMode::Grayscale, color::SampleFormat::U8, false});
  channel.color = color::Color{color::ColorMode::Rgb, {1, 0, 0, 0}, 1};
  return channel;
}

TEST(ChannelList, ColourChannelsFollowTheMode) {
  struct Case {
    color::ColorMode mode;
    const char *composite;
    // Braces make a JSON array even for a single name, so {"Gray"} compares equal to a list of one
    // and not to a plain string.
    json names;
  };
  using color::ColorMode;
  const Case cases[] = {
      {ColorMode::Rgb, "RGB", {"Red", "Green", "Blue"}},
      {ColorMode::Indexed, "RGB", {"Red", "Green", "Blue"}},
      {ColorMode::Multichannel, "RGB", {"Red", "Green", "Blue"}},
      {ColorMode::Cmyk, "CMYK", {"Cyan", "Magenta", "Yellow", "Black"}},
      {ColorMode::Lab, "Lab", {"Lightness", "a", "b"}},
      {ColorMode::Grayscale, "Gray", {"Gray"}},
      {ColorMode::Bitmap, "Gray", {"Gray"}},
      {ColorMode::Duotone, "Gray", {"Gray"}},
  };
  for (const Case &c : cases) {
    doc::Document document = engine_test::small_document(4, 4, 0);
    // Changing the mode alone is enough to change the listed names.
    document.mode = c.mode;
    const json listed = engine::channel_list_json(entry_for(std::move(document)));
    json names = json::array();
    for (const json &colour : listed["colors"]) {
      names.push_back(colour["name"]);
      EXPECT_EQ(colour["visible"], true);
    }
    EXPECT_EQ(names, c.names) << c.composite;
    EXPECT_EQ(listed["composite"], c.composite);
    EXPECT_EQ(listed["compositeVisible"], true);
  }
}

TEST(ChannelList, PlainRgbDocumentHasOnlyItsColourChannels) {
  // The comparison covers the whole text. nlohmann's default object type sorts its keys, so
  // "alpha" comes before "colors" whatever order the code inserts them in.
  EXPECT_EQ(
      engine::channel_list_json(entry_for(engine_test::small_document(4, 4, 1))).dump(),
      R"({"alpha":[],"colors":[{"name":"Red","visible":true},{"name":"Green","visible":true},)"
      R"({"name":"Blue","visible":true}],"composite":"RGB","compositeVisible":true,)"
      R"("layerMaskView":null,"quickMask":null,"target":{"kind":"composite"}})");
}

TEST(ChannelList, AlphaAndSpotChannelsWithTheirViewState) {
  doc::Document document = engine_test::small_document(4, 4, 0);
  doc::Channel alpha = channel_named("Alpha 1");
  alpha.opacity = 0.5f;
  alpha.indicates = doc::ChannelIndicates::SelectedAreas;
  doc::Channel spot = channel_named("Spot Color 1");
  spot.spot = std::pair{color::Color{color::ColorMode::Rgb, {0, 0, 1, 0}, 1}, 0.25f};
  document.channels = {alpha, spot};
  document.quick_mask = channel_named("Quick Mask");
  engine::DocumentEntry entry = entry_for(std::move(document));
  // The two lists have opposite senses: true shows an alpha channel but hides a colour channel.
  // Here the first alpha is hidden, the second shown, and green is hidden.
  entry.shown_alpha_channels = {false, true};
  entry.hidden_color_channels = {false, true};
  entry.quick_mask_hidden = true;
  entry.channel_target = {engine::ChannelTarget::Kind::Alpha, 1};

  const json listed = engine::channel_list_json(entry);
  EXPECT_EQ(listed["colors"][1]["visible"], false);
  EXPECT_EQ(listed["colors"][2]["visible"], true); // past the end of the list: shown
  // One hidden colour channel, green, is enough to make the composite count as not visible.
  EXPECT_EQ(listed["compositeVisible"], false);
  ASSERT_EQ(listed["alpha"].size(), 2u);
  // The values 0.5 and 0.25 are exact in binary, so a float widened to double still prints in its
  // short form. The colour lists three components although the channel stores four.
  EXPECT_EQ(
      listed["alpha"][0].dump(),
      R"({"color":[1.0,0.0,0.0],"index":0,"indicates":"selectedAreas","name":"Alpha 1","opacity":0.5,"spot":null,"visible":false})");
  EXPECT_EQ(listed["alpha"][1]["visible"], true);
  EXPECT_EQ(listed["alpha"][1]["indicates"], "maskedAreas");
  EXPECT_EQ(listed["alpha"][1]["spot"].dump(), R"({"color":[0.0,0.0,1.0],"solidity":0.25})");
  EXPECT_EQ(listed["quickMask"].dump(),
            R"({"color":[1.0,0.0,0.0],"indicates":"maskedAreas","opacity":0.5,"visible":false})");
  EXPECT_EQ(listed["target"], json({{"index", 1}, {"kind", "alpha"}}));
}

TEST(ChannelList, InspectionListsTheSameChannels) {
  engine::Engine engine = engine::engine_new(engine::command_catalogue());
  doc::Document document = engine_test::small_document(4, 4, 1);
  document.channels = {channel_named("Alpha 1")};
  engine::add_document(engine, std::move(document));
  const engine::DocumentEntry &entry = *engine::active_entry(engine);
  const json described = engine::inspect_document(entry);
  EXPECT_EQ(described["channels"], engine::channel_list_json(entry));
  // Equality alone would also hold if both sides were wrong in the same way, so the size and the
  // name pin down real content.
  EXPECT_EQ(described["channels"]["colors"].size(), 3u);
  EXPECT_EQ(described["channels"]["alpha"][0]["name"], "Alpha 1");
}

} // namespace
