// The channel family driven as the command line drives it: by id and JSON parameters, against
// the real catalogue, checking the document's channels, the entry's view state and history.

#include "engine_fixture.hpp"

#include "engine/catalogue.hpp"
#include "engine/channel_list.hpp"
#include "engine/undo.hpp"

#include "raster/region.hpp"

#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>

namespace {

using nlohmann::json;
using testing_support::HasErrorText;
using testing_support::HasValue;

struct ChannelSession {
  engine::Engine engine = engine::engine_new(engine::command_catalogue());
  explicit ChannelSession(color::ColorMode mode = color::ColorMode::Rgb) {
    doc::Document document = engine_test::small_document(8, 8);
    document.mode = mode;
    engine::add_document(engine, std::move(document));
  }
  engine::DocumentEntry &entry() { return *engine::active_entry(engine); }
  const doc::Document &doc() { return *entry().state; }
  engine::EngineResult<json> run(std::string_view id, json params = json::object()) {
    return engine::execute_and_wait(engine, id, std::move(params));
  }
  void add(std::string name) { ASSERT_THAT(run("channel.new", {{"name", name}}), HasValue()); }
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const auto &c : doc().channels)
      out.push_back(c.name);
    return out;
  }
  json target() { return engine::channel_list_json(entry())["target"]; }
};

float channel_value(const doc::Channel &channel, int x, int y) {
  std::vector<float> v(1);
  raster::read_pixel_f32(channel.surface, x, y, v);
  return v[0];
}

std::string answer_text(const engine::EngineResult<json> &r) {
  return r ? r->dump() : r.error().display();
}

TEST(ChannelCommands, ListOfANewDocument) {
  ChannelSession s;
  const auto list = s.run("channel.list");
  ASSERT_THAT(list, HasValue());
  EXPECT_EQ(
      list->dump(),
      R"({"alpha":[],"colors":[{"name":"Red","visible":true},{"name":"Green","visible":true},)"
      R"({"name":"Blue","visible":true}],"composite":"RGB","compositeVisible":true,)"
      R"("layerMaskView":null,"quickMask":null,"target":{"kind":"composite"}})");
}

TEST(ChannelCommands, NewChannelReadsItsParameters) {
  struct Case {
    json params;
    std::string name;
    float opacity;
    doc::ChannelIndicates indicates;
    float value; // at (3, 3)
  };
  using I = doc::ChannelIndicates;
  const Case cases[] = {
      {json::object(), "Alpha 1", 0.5f, I::MaskedAreas, 0},
      {{{"fill", "white"}}, "Alpha 1", 0.5f, I::MaskedAreas, 1},
      {{{"fill", "White"}}, "Alpha 1", 0.5f, I::MaskedAreas, 0},
      {{{"fill", "selection"}}, "Alpha 1", 0.5f, I::MaskedAreas, 0},
      {{{"opacity", 150}}, "Alpha 1", 1, I::MaskedAreas, 0},
      {{{"opacity", -5}}, "Alpha 1", 0, I::MaskedAreas, 0},
      {{{"opacity", "50"}}, "Alpha 1", 0.5f, I::MaskedAreas, 0},
      {{{"indicates", "selectedAreas"}}, "Alpha 1", 0.5f, I::SelectedAreas, 0},
      {{{"indicates", "spot"}}, "Alpha 1", 0.5f, I::MaskedAreas, 0},
      {{{"name", ""}}, "", 0.5f, I::MaskedAreas, 0},
      {{{"name", 7}}, "Alpha 1", 0.5f, I::MaskedAreas, 0},
  };
  for (const Case &c : cases) {
    ChannelSession s;
    ASSERT_THAT(s.run("channel.new", c.params), HasValue(json{{"channel", 0}})) << c.params;
    const doc::Channel &channel = s.doc().channels.at(0);
    EXPECT_EQ(channel.name, c.name) << c.params;
    EXPECT_FLOAT_EQ(channel.opacity, c.opacity) << c.params;
    EXPECT_EQ(channel.indicates, c.indicates) << c.params;
    EXPECT_EQ(channel_value(channel, 3, 3), c.value) << c.params;
    EXPECT_EQ(channel_value(channel, 20, 20), 0) << "outside the canvas, " << c.params;
    EXPECT_FALSE(channel.spot);
  }
}

TEST(ChannelCommands, NewChannelColourNamesAndTarget) {
  ChannelSession s;
  ASSERT_THAT(s.run("channel.new", {{"color", "#0000ff80"}}), HasValue());
  EXPECT_EQ(s.doc().channels[0].color, (color::Color{color::ColorMode::Rgb, {0, 0, 1, 0}, 1}));
  EXPECT_THAT(s.run("channel.new", {{"color", {1, 1e300, 0}}}),
              HasErrorText("invalid parameters for `channel.new`: `color` must fit a finite "
                           "32-bit number"));
  s.add("Alpha 3");
  s.add("Mask");
  ASSERT_THAT(s.run("channel.new"), HasValue(json{{"channel", 3}}));
  EXPECT_EQ(s.names(), (std::vector<std::string>{"Alpha 1", "Alpha 3", "Mask", "Alpha 2"}));
  // The new channel is the target and is shown alone.
  EXPECT_EQ(s.target(), (json{{"index", 3}, {"kind", "alpha"}}));
  EXPECT_EQ(s.entry().hidden_color_channels, (std::vector<bool>{true, true, true}));
  EXPECT_EQ(s.entry().shown_alpha_channels, (std::vector<bool>{false, false, false, true}));
}

TEST(ChannelCommands, UndoAndRedoRestoreTheSameStates) {
  ChannelSession s;
  const engine::DocState before = s.entry().state;
  ASSERT_THAT(s.run("channel.new", {{"fill", "white"}}), HasValue());
  const engine::DocState after = s.entry().state;
  EXPECT_EQ(s.entry().history.current_name, "New Channel");
  ASSERT_TRUE(engine::undo(s.engine));
  EXPECT_EQ(s.entry().state, before);
  ASSERT_TRUE(engine::redo(s.engine));
  EXPECT_EQ(s.entry().state, after);
  EXPECT_EQ(s.entry().state->channels[0].surface.tiles.begin()->second,
            after->channels[0].surface.tiles.begin()->second);
}

TEST(ChannelCommands, DeleteRenameAndMoveErrors) {
  struct Case {
    std::string_view id;
    json params;
    std::string answer;
  };
  const Case cases[] = {
      {"channel.delete", json::object(),
       "invalid parameters for `channel.delete`: missing `channel`"},
      {"channel.delete",
       {{"channel", nullptr}},
       "invalid parameters for `channel.delete`: `channel` must name an alpha channel (index or "
       "name)"},
      {"channel.delete",
       {{"channel", 5}},
       "invalid parameters for `channel.delete`: no alpha channel 5 (document has 3)"},
      {"channel.delete",
       {{"channel", "red"}},
       "invalid parameters for `channel.delete`: `channel` must name an alpha channel (index or "
       "name)"},
      {"channel.rename",
       {{"channel", 0}, {"name", "   "}},
       "invalid parameters for `channel.rename`: missing `name`"},
      {"channel.rename",
       {{"channel", "a"}, {"name", "x"}},
       "invalid parameters for `channel.rename`: `channel` must name an alpha channel (index or "
       "name)"},
      {"channel.move",
       {{"channel", 0}, {"to", 1.0}},
       "invalid parameters for `channel.move`: missing `to`"},
      {"channel.move",
       {{"channel", 0}, {"to", -1}},
       "invalid parameters for `channel.move`: missing `to`"},
  };
  for (const Case &c : cases) {
    ChannelSession s;
    s.add("A");
    s.add("B");
    s.add("C");
    ASSERT_THAT(s.run("channel.target"), HasValue());
    const engine::DocState before = s.entry().state;
    EXPECT_EQ(answer_text(s.run(c.id, c.params)), c.answer) << c.id << " " << c.params;
    EXPECT_EQ(s.entry().state, before);
  }
  ChannelSession empty;
  EXPECT_THAT(empty.run("channel.delete", {{"channel", 0}}),
              HasErrorText("command `channel.delete` is not available right now: the document has "
                           "no alpha channels"));
}

TEST(ChannelCommands, DeleteKeepsTheTargetOnTheSameChannel) {
  ChannelSession s;
  for (const char *name : {"A", "B", "C"})
    s.add(name);
  ASSERT_THAT(s.run("channel.target", {{"channel", "C"}}), HasValue());
  ASSERT_THAT(s.run("channel.delete", {{"channel", "A"}}), HasValue(json()));
  EXPECT_EQ(s.names(), (std::vector<std::string>{"B", "C"}));
  EXPECT_EQ(s.target(), (json{{"index", 1}, {"kind", "alpha"}}));
  EXPECT_EQ(s.entry().history.current_name, "Delete Channel");
  // Without "channel" the targeted channel goes, and the composite is targeted again.
  ASSERT_THAT(s.run("channel.delete"), HasValue());
  EXPECT_EQ(s.names(), (std::vector<std::string>{"B"}));
  EXPECT_EQ(s.target(), (json{{"kind", "composite"}}));
  EXPECT_TRUE(s.entry().hidden_color_channels.empty());
  ASSERT_TRUE(engine::undo(s.engine));
  EXPECT_EQ(s.names(), (std::vector<std::string>{"B", "C"}));
}

TEST(ChannelCommands, RenameAndMove) {
  ChannelSession s;
  for (const char *name : {"A", "B", "C"})
    s.add(name);
  ASSERT_THAT(s.run("channel.rename", {{"channel", 0}, {"name", "\u00a0 Mask "}}),
              HasValue(json()));
  ASSERT_THAT(s.run("channel.rename", {{"channel", 1}, {"name", "Mask"}}), HasValue());
  EXPECT_EQ(s.names(), (std::vector<std::string>{"Mask", "Mask", "C"}));
  EXPECT_EQ(s.entry().history.current_name, "Rename Channel");

  ASSERT_THAT(s.run("channel.rename", {{"channel", 1}, {"name", "B"}}), HasValue());
  ASSERT_THAT(s.run("channel.target", {{"channel", "B"}}), HasValue());
  const std::size_t steps = s.entry().history.undo.size();
  ASSERT_THAT(s.run("channel.move", {{"channel", 1}, {"to", 1}}), HasValue(json{{"channel", 1}}));
  EXPECT_EQ(s.entry().history.undo.size(), steps) << "no step for a move onto itself";
  ASSERT_THAT(s.run("channel.move", {{"channel", 0}, {"to", 99}}), HasValue(json{{"channel", 2}}));
  EXPECT_EQ(s.names(), (std::vector<std::string>{"B", "C", "Mask"}));
  EXPECT_EQ(s.target(), (json{{"index", 0}, {"kind", "alpha"}}));
  EXPECT_EQ(s.entry().shown_alpha_channels, (std::vector<bool>{true, false, false}));
  EXPECT_EQ(s.entry().history.current_name, "Channel Order");
}

TEST(ChannelCommands, TargetsAndShortcutSlots) {
  struct Case {
    json channel;
    std::string answer; // the target, or the error
  };
  const Case cases[] = {
      {"red", R"({"index":0,"kind":"color"})"},
      {"RGB", R"({"kind":"composite"})"},
      {json{{"color", 2}}, R"({"index":2,"kind":"color"})"},
      {json{{"color", 3}}, "invalid parameters for `channel.target`: `channel` must be "
                           "\"composite\", \"mask\", \"vectorMask\", a colour channel name or an "
                           "alpha channel"},
      {"Alpha 1", R"({"index":0,"kind":"alpha"})"},
      {"alpha 1", "invalid parameters for `channel.target`: `channel` must be \"composite\", "
                  "\"mask\", \"vectorMask\", a colour channel name or an alpha channel"},
      {"quickMask", "invalid parameters for `channel.target`: `channel` must be \"composite\", "
                    "\"mask\", \"vectorMask\", a colour channel name or an alpha channel"},
      {"mask", "invalid parameters for `channel.target`: the active layer has no layer mask"},
      {"Vector Mask",
       "invalid parameters for `channel.target`: the active layer has no vector mask"},
  };
  for (const Case &c : cases) {
    ChannelSession s;
    s.add("Alpha 1");
    const auto r = s.run("channel.target", {{"channel", c.channel}});
    EXPECT_EQ(r ? (*r)["target"].dump() : r.error().display(), c.answer) << c.channel;
  }
  ChannelSession s;
  s.add("Alpha 1");
  ASSERT_THAT(s.run("channel.target.slot4"), HasValue());
  EXPECT_EQ(s.target(), (json{{"index", 1}, {"kind", "color"}}));
  EXPECT_EQ(s.entry().hidden_color_channels, (std::vector<bool>{true, false, true}));
  ASSERT_THAT(s.run("channel.target.slot6"), HasValue());
  EXPECT_EQ(s.target(), (json{{"index", 0}, {"kind", "alpha"}}));
  EXPECT_THAT(s.run("channel.target.slot7"),
              HasErrorText("command `channel.target.slot7` is not available right now: no channel "
                           "for Ctrl+7"));
  ASSERT_THAT(s.run("channel.target.composite"), HasValue());
  EXPECT_EQ(s.target(), (json{{"kind", "composite"}}));

  ChannelSession clean;
  const std::uint64_t revision = clean.entry().revision;
  ASSERT_THAT(clean.run("channel.target", {{"channel", "blue"}}), HasValue());
  EXPECT_EQ(clean.entry().revision, revision + 1);
  EXPECT_EQ(clean.entry().clean_revision, clean.entry().revision) << "a view change is no edit";
  EXPECT_TRUE(clean.entry().history.undo.empty());

  ChannelSession gray(color::ColorMode::Grayscale);
  gray.add("Alpha 1");
  ASSERT_THAT(gray.run("channel.target.slot3"), HasValue());
  EXPECT_EQ(gray.target(), (json{{"index", 0}, {"kind", "alpha"}}));
  EXPECT_EQ(answer_text(gray.run("channel.target", {{"channel", "gray"}})).find("composite") !=
                std::string::npos,
            true);
}

TEST(ChannelCommands, LayerMaskTargetSwapsTheColours) {
  ChannelSession s;
  EXPECT_THAT(s.run("channel.target.layerMask"),
              HasErrorText("command `channel.target.layerMask` is not available right now: the "
                           "active layer has no layer mask"));
  doc::Document next = s.doc();
  next.layers[0].mask = doc::new_mask();
  engine::commit_document_state(s.engine, std::move(next), "Mask");
  s.engine.foreground = {1, 0, 0, 1};
  ASSERT_THAT(s.run("channel.target.layerMask"), HasValue());
  EXPECT_EQ(s.target(), (json{{"kind", "layerMask"}}));
  EXPECT_EQ(s.engine.foreground, (engine::Rgba{1, 1, 1, 1}));
  ASSERT_THAT(s.run("channel.target"), HasValue());
  EXPECT_EQ(s.engine.foreground, (engine::Rgba{1, 0, 0, 1}));
}

TEST(ChannelCommands, Visibility) {
  ChannelSession s;
  s.add("A");
  s.add("B");
  ASSERT_THAT(s.run("channel.target"), HasValue());
  const auto colors = [&] {
    std::vector<bool> out;
    const json list = engine::channel_list_json(s.entry());
    for (const auto &c : list["colors"])
      out.push_back(c["visible"].get<bool>());
    return out;
  };
  ASSERT_THAT(s.run("channel.setVisible", {{"channel", "red"}}), HasValue());
  EXPECT_EQ(colors(), (std::vector<bool>{false, true, true}));
  ASSERT_THAT(s.run("channel.setVisible", {{"channel", "red"}, {"visible", 1}}), HasValue());
  EXPECT_EQ(colors(), (std::vector<bool>{true, true, true})) << "a number toggles";
  // Hiding every colour channel with nothing else shown shows them all again.
  ASSERT_THAT(s.run("channel.setVisible", {{"channel", "composite"}}), HasValue());
  EXPECT_EQ(colors(), (std::vector<bool>{true, true, true}));
  ASSERT_THAT(s.run("channel.setVisible", {{"channel", 1}, {"visible", true}}), HasValue());
  ASSERT_THAT(s.run("channel.setVisible", {{"channel", "composite"}}), HasValue());
  EXPECT_EQ(colors(), (std::vector<bool>{false, false, false}));
  ASSERT_THAT(s.run("channel.setVisible", {{"channel", "quickMask"}, {"visible", false}}),
              HasValue());
  EXPECT_TRUE(s.entry().quick_mask_hidden);
  EXPECT_EQ(s.target(), (json{{"kind", "composite"}}));
  EXPECT_THAT(s.run("channel.setVisible", {{"channel", 3}}),
              HasErrorText("invalid parameters for `channel.setVisible`: that channel has no "
                           "visibility"));
  EXPECT_THAT(s.run("channel.setVisible", {{"channel", "mask"}}),
              HasErrorText("invalid parameters for `channel.setVisible`: that channel has no "
                           "visibility"));
  EXPECT_THAT(s.run("channel.setVisible", {{"channel", true}}),
              HasErrorText("invalid parameters for `channel.setVisible`: missing or unknown "
                           "`channel`"));
}

} // namespace
