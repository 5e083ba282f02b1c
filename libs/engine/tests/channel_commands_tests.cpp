// The channel family driven as the command line drives it: by id and JSON parameters, against
// the real catalogue, checking the document's channels, the entry's view state and history.

#include "engine_fixture.hpp"

#include "channel_cmds/channel_refs.hpp"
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

// Drives channel commands through an engine holding the full catalogue and compares the JSON
// answers with what the commands leave behind. A test sends parameters through the session's run
// helper, then reads names, target, flags or pixels back from the active entry. Where no command
// sets up the needed state, such as a layer mask, the test copies the document, changes the copy
// and commits it. Order matters: creating a channel also targets it and changes what is shown, so
// several tests target the composite again before they measure. Table tests build a new session
// for each row, which keeps indices and default names predictable.
struct ChannelSession {
  engine::Engine engine = engine::engine_new(engine::command_catalogue());
  // The mode is set before the document enters the engine, so it belongs to the starting state and
  // adds no undo step. Only the mode field changes; the layers stay as the fixture built them.
  explicit ChannelSession(color::ColorMode mode = color::ColorMode::Rgb) {
    doc::Document document = engine_test::small_document(8, 8);
    document.mode = mode;
    engine::add_document(engine, std::move(document));
  }
  // Looks up the active entry on each call, so the result follows a command that activates another
  // document. It dereferences without a check and therefore needs an active document.
  engine::DocumentEntry &entry() { return *engine::active_entry(engine); }
  // Refers to the document of the current state. Fetch it again after a command that edits,
  // because the entry may then hold another state.
  const doc::Document &doc() { return *entry().state; }
  // Waits for the command to finish, so the caller can inspect the engine on the next line. A
  // refusal comes back as the error side of the result. Commands without parameters get an empty
  // object, not null.
  engine::EngineResult<json> run(std::string_view id, json params = json::object()) {
    return engine::execute_and_wait(engine, id, std::move(params));
  }
  // A fatal assertion needs a function returning void, and on failure it leaves this helper but
  // not the calling test. The new channel also becomes the target, so after adding A, B and C the
  // target is C.
  void add(std::string name) { ASSERT_THAT(run("channel.new", {{"name", name}}), HasValue()); }
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const auto &c : doc().channels)
      out.push_back(c.name);
    return out;
  }
  // Reads the target through the list JSON, so the tests compare the same shape that callers of
  // the list command receive.
  json target() { return engine::channel_list_json(entry())["target"]; }
};

// The buffer has one element because a channel surface has one sample per pixel. Positions that
// hold no paint read as 0, which the checks outside the canvas rely on.
float channel_value(const doc::Channel &channel, int x, int y) {
  std::vector<float> v(1);
  raster::read_pixel_f32(channel.surface, x, y, v);
  return v[0];
}

// Folds success and failure into one string. If a command that should be refused succeeds, the
// comparison fails and prints its JSON, with no access to an error that isn't there.
std::string answer_text(const engine::EngineResult<json> &r) {
  return r ? r->dump() : r.error().display();
}

TEST(ChannelCommands, ListOfANewDocument) {
  ChannelSession s;
  const auto list = s.run("channel.list");
  ASSERT_THAT(list, HasValue());
  // Comparing the exact text is stable because the JSON type keeps object keys sorted. It also
  // pins the nulls: a document without a quick mask still lists the key.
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
  // The rows separate clamping from falling back. Opacity is a percentage, so 150 becomes 1 and -5
  // becomes 0, while the string "50" has the wrong type and leaves the default 0.5. Unknown words
  // such as "White" or "spot" also leave the default. An empty name is kept as given, but the
  // number 7 yields "Alpha 1".
  for (const Case &c : cases) {
    ChannelSession s;
    // Index 0 and the name "Alpha 1" hold for each row because the session is new; a shared one
    // would count upwards.
    ASSERT_THAT(s.run("channel.new", c.params), HasValue(json{{"channel", 0}})) << c.params;
    const doc::Channel &channel = s.doc().channels.at(0);
    EXPECT_EQ(channel.name, c.name) << c.params;
    EXPECT_FLOAT_EQ(channel.opacity, c.opacity) << c.params;
    EXPECT_EQ(channel.indicates, c.indicates) << c.params;
    EXPECT_EQ(channel_value(channel, 3, 3), c.value) << c.params;
    // The white row is the one that matters here: it shows that the fill stops at the 8 by 8
    // canvas instead of covering the unbounded surface.
    EXPECT_EQ(channel_value(channel, 20, 20), 0) << "outside the canvas, " << c.params;
    EXPECT_FALSE(channel.spot);
  }
}

TEST(ChannelCommands, NewChannelColourNamesAndTarget) {
  ChannelSession s;
  // The last two digits, 80, leave no trace: the stored colour still ends in 1. The fourth
  // component stays 0 because RGB uses three.
  ASSERT_THAT(s.run("channel.new", {{"color", "#0000ff80"}}), HasValue());
  EXPECT_EQ(s.doc().channels[0].color, (color::Color{color::ColorMode::Rgb, {0, 0, 1, 0}, 1}));
  // 1e300 is finite as a double but overflows a float, so it is refused before an infinity can be
  // stored. The names checked below show that this call added no channel.
  EXPECT_THAT(s.run("channel.new", {{"color", {1, 1e300, 0}}}),
              HasErrorText("invalid parameters for `channel.new`: `color` must fit a finite "
                           "32-bit number"));
  s.add("Alpha 3");
  s.add("Mask");
  // The default name takes the lowest free number, not the channel count. With "Alpha 1", "Alpha
  // 3" and "Mask" present the result is "Alpha 2", although the channel is appended at index 3.
  ASSERT_THAT(s.run("channel.new"), HasValue(json{{"channel", 3}}));
  EXPECT_EQ(s.names(), (std::vector<std::string>{"Alpha 1", "Alpha 3", "Mask", "Alpha 2"}));
  // The new channel is the target and is shown alone.
  EXPECT_EQ(s.target(), (json{{"index", 3}, {"kind", "alpha"}}));
  // The two flag lists have opposite senses: true hides a colour channel here, while true shows an
  // alpha channel in the next line.
  EXPECT_EQ(s.entry().hidden_color_channels, (std::vector<bool>{true, true, true}));
  EXPECT_EQ(s.entry().shown_alpha_channels, (std::vector<bool>{false, false, false, true}));
}

TEST(ChannelCommands, UndoAndRedoRestoreTheSameStates) {
  ChannelSession s;
  // Holding copies of the states from before and after the command lets undo and redo be compared
  // with the states themselves, not just with names or counts.
  const engine::DocState before = s.entry().state;
  ASSERT_THAT(s.run("channel.new", {{"fill", "white"}}), HasValue());
  const engine::DocState after = s.entry().state;
  EXPECT_EQ(s.entry().history.current_name, "New Channel");
  ASSERT_TRUE(engine::undo(s.engine));
  EXPECT_EQ(s.entry().state, before);
  ASSERT_TRUE(engine::redo(s.engine));
  EXPECT_EQ(s.entry().state, after);
  // Reading the first tile needs a surface that has one. The white fill provides it, whereas a
  // channel of zeros can have an empty tile map.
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
  // Three channels exist, so index 5 is out of range. Alpha names are case-sensitive, so "a"
  // doesn't find "A", and "red" names a colour channel. A blank name counts as missing after
  // trimming. A destination of 1.0 or -1 is also reported as missing, since it must be a
  // non-negative integer.
  for (const Case &c : cases) {
    ChannelSession s;
    s.add("A");
    s.add("B");
    s.add("C");
    // Adding C left it targeted, and a delete without `channel` would then remove C. Targeting the
    // composite takes away that fallback, so the first row gets its error.
    ASSERT_THAT(s.run("channel.target"), HasValue());
    const engine::DocState before = s.entry().state;
    EXPECT_EQ(answer_text(s.run(c.id, c.params)), c.answer) << c.id << " " << c.params;
    EXPECT_EQ(s.entry().state, before);
  }
  // Availability is decided before the parameters are read: with no alpha channels the answer
  // concerns the command, not the bad index 0.
  ChannelSession empty;
  EXPECT_THAT(empty.run("channel.delete", {{"channel", 0}}),
              HasErrorText("command `channel.delete` is not available right now: the document has "
                           "no alpha channels"));
}

TEST(ChannelCommands, DeleteKeepsTheTargetOnTheSameChannel) {
  ChannelSession s;
  for (const char *name : {"A", "B", "C"})
    s.add(name);
  // C sits at index 2. Deleting A at index 0 shifts it to index 1, and the stored target has to
  // move with it or it would point past the end.
  ASSERT_THAT(s.run("channel.target", {{"channel", "C"}}), HasValue());
  // A default-constructed JSON value is null, the answer of a command that has nothing to return.
  ASSERT_THAT(s.run("channel.delete", {{"channel", "A"}}), HasValue(json()));
  EXPECT_EQ(s.names(), (std::vector<std::string>{"B", "C"}));
  EXPECT_EQ(s.target(), (json{{"index", 1}, {"kind", "alpha"}}));
  EXPECT_EQ(s.entry().history.current_name, "Delete Channel");
  // Without "channel" the targeted channel goes, and the composite is targeted again.
  ASSERT_THAT(s.run("channel.delete"), HasValue());
  EXPECT_EQ(s.names(), (std::vector<std::string>{"B"}));
  EXPECT_EQ(s.target(), (json{{"kind", "composite"}}));
  // An empty list means that no colour channel is hidden. Deleting the channel that was shown
  // alone must bring the colours back.
  EXPECT_TRUE(s.entry().hidden_color_channels.empty());
  ASSERT_TRUE(engine::undo(s.engine));
  EXPECT_EQ(s.names(), (std::vector<std::string>{"B", "C"}));
}

TEST(ChannelCommands, RenameAndMove) {
  ChannelSession s;
  for (const char *name : {"A", "B", "C"})
    s.add(name);
  // Trimming covers the no-break space as well as the ordinary one, so "Mask" is what gets stored.
  ASSERT_THAT(s.run("channel.rename", {{"channel", 0}, {"name", "\u00a0 Mask "}}),
              HasValue(json()));
  // Duplicate names are allowed: a rename doesn't make the name unique the way the default names
  // of new channels are.
  ASSERT_THAT(s.run("channel.rename", {{"channel", 1}, {"name", "Mask"}}), HasValue());
  EXPECT_EQ(s.names(), (std::vector<std::string>{"Mask", "Mask", "C"}));
  EXPECT_EQ(s.entry().history.current_name, "Rename Channel");

  // Gives the second channel its own name back, so that the lookup by name on the next line has a
  // single match.
  ASSERT_THAT(s.run("channel.rename", {{"channel", 1}, {"name", "B"}}), HasValue());
  ASSERT_THAT(s.run("channel.target", {{"channel", "B"}}), HasValue());
  const std::size_t steps = s.entry().history.undo.size();
  // Moving index 1 to 1 succeeds and answers with the index, but must not add an undo step for an
  // unchanged order.
  ASSERT_THAT(s.run("channel.move", {{"channel", 1}, {"to", 1}}), HasValue(json{{"channel", 1}}));
  EXPECT_EQ(s.entry().history.undo.size(), steps) << "no step for a move onto itself";
  // A destination beyond the end is clamped to the last index: 99 becomes 2. Mask leaves index 0,
  // so the targeted B slides from 1 to 0, and its shown flag has to slide along with it.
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
  // Colour and mask names match loosely, as "red" and "Vector Mask" show, while alpha names need
  // the exact case. Colour index 3 is out of range for RGB, which has 0 to 2. A mask name that is
  // understood but has no mask on the layer gets its own error instead of the general one.
  for (const Case &c : cases) {
    ChannelSession s;
    s.add("Alpha 1");
    const auto r = s.run("channel.target", {{"channel", c.channel}});
    EXPECT_EQ(r ? (*r)["target"].dump() : r.error().display(), c.answer) << c.channel;
  }
  ChannelSession s;
  s.add("Alpha 1");
  // In RGB the colour slots start at 3, so slot 4 is position 4 - 3 = 1, green. Slot 6 is position
  // 3, just past the three colours, and reaches alpha 0. Slot 7 would need a second alpha channel.
  ASSERT_THAT(s.run("channel.target.slot4"), HasValue());
  EXPECT_EQ(s.target(), (json{{"index", 1}, {"kind", "color"}}));
  // Targeting one colour channel hides the other two, so red and blue are flagged and green is
  // not.
  EXPECT_EQ(s.entry().hidden_color_channels, (std::vector<bool>{true, false, true}));
  ASSERT_THAT(s.run("channel.target.slot6"), HasValue());
  EXPECT_EQ(s.target(), (json{{"index", 0}, {"kind", "alpha"}}));
  EXPECT_THAT(s.run("channel.target.slot7"),
              HasErrorText("command `channel.target.slot7` is not available right now: no channel "
                           "for Ctrl+7"));
  ASSERT_THAT(s.run("channel.target.composite"), HasValue());
  EXPECT_EQ(s.target(), (json{{"kind", "composite"}}));

  // Needs its own session: the earlier one has a "New Channel" edit in its history, so its undo
  // list could not be empty.
  ChannelSession clean;
  const std::uint64_t revision = clean.entry().revision;
  ASSERT_THAT(clean.run("channel.target", {{"channel", "blue"}}), HasValue());
  // The revision must rise for a view change too, and the clean revision has to rise with it;
  // otherwise the two would differ although nothing was edited.
  EXPECT_EQ(clean.entry().revision, revision + 1);
  EXPECT_EQ(clean.entry().clean_revision, clean.entry().revision) << "a view change is no edit";
  EXPECT_TRUE(clean.entry().history.undo.empty());

  ChannelSession gray(color::ColorMode::Grayscale);
  gray.add("Alpha 1");
  // A grayscale document's single colour channel takes no slot from 3 on, so slot 3 goes straight
  // to the first alpha channel. In RGB the same slot is red.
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
  // The mask is put in place by changing a copy and committing it, so the state the entry already
  // holds isn't altered behind its history.
  doc::Document next = s.doc();
  next.layers[0].mask = doc::new_mask();
  engine::commit_document_state(s.engine, std::move(next), "Mask");
  // The red is set before the mask is targeted, because that is when it is put aside. The white
  // seen afterwards isn't a grey version of it, which would be near 0.299, but the mask's own
  // foreground. Targeting the composite brings the red back.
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
  // B was shown alone after it was added. Returning to the composite shows the colours and leaves
  // neither alpha channel shown, which the hide-everything case below depends on.
  ASSERT_THAT(s.run("channel.target"), HasValue());
  // Reads the JSON because the entry's own list is empty when nothing is hidden, while the JSON
  // has an item per colour. The list is kept in a local variable so that it outlives the loop over
  // its member.
  const auto colors = [&] {
    std::vector<bool> out;
    const json list = engine::channel_list_json(s.entry());
    for (const auto &c : list["colors"])
      out.push_back(c["visible"].get<bool>());
    return out;
  };
  // Without `visible` the command toggles, so the visible red becomes hidden.
  ASSERT_THAT(s.run("channel.setVisible", {{"channel", "red"}}), HasValue());
  EXPECT_EQ(colors(), (std::vector<bool>{false, true, true}));
  ASSERT_THAT(s.run("channel.setVisible", {{"channel", "red"}, {"visible", 1}}), HasValue());
  EXPECT_EQ(colors(), (std::vector<bool>{true, true, true})) << "a number toggles";
  // Hiding every colour channel with nothing else shown shows them all again.
  ASSERT_THAT(s.run("channel.setVisible", {{"channel", "composite"}}), HasValue());
  EXPECT_EQ(colors(), (std::vector<bool>{true, true, true}));
  // With B shown there is something left to display, so hiding the composite now really leaves the
  // three colours hidden.
  ASSERT_THAT(s.run("channel.setVisible", {{"channel", 1}, {"visible", true}}), HasValue());
  ASSERT_THAT(s.run("channel.setVisible", {{"channel", "composite"}}), HasValue());
  EXPECT_EQ(colors(), (std::vector<bool>{false, false, false}));
  // The flag is stored on the entry although the document has no quick mask at this point, and the
  // target isn't disturbed.
  ASSERT_THAT(s.run("channel.setVisible", {{"channel", "quickMask"}, {"visible", false}}),
              HasValue());
  EXPECT_TRUE(s.entry().quick_mask_hidden);
  EXPECT_EQ(s.target(), (json{{"kind", "composite"}}));
  // With two alpha channels, index 3 is out of range, yet it gets the same answer as the layer
  // mask: a target without visibility. A boolean isn't a channel reference at all and gets the
  // other message.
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

// A red layer over the left half: the red channel is 1 there, the composite's luma 0.299.
void paint_left_half_red(ChannelSession &s) {
  // Changes a copy and commits it, so the paint is a history step of its own. The rectangle spans
  // columns 0 to 3, which puts the sample point (1, 1) inside and (6, 1) outside.
  doc::Document next = s.doc();
  engine_test::paint_into(next, next.layers[0].id,
                          {{"rect", {0, 0, 4, 8}}, {"color", {1, 0, 0, 1}}});
  engine::commit_document_state(s.engine, std::move(next), "Paint");
}

TEST(ChannelCommands, DuplicateSources) {
  struct Case {
    json params;
    std::string name;
    float left, right; // values at (1, 1) and (6, 1)
  };
  const Case cases[] = {
      {{{"channel", "Red"}}, "Red copy", 1, 0},
      {{{"channel", "Red"}, {"invert", true}}, "Red copy", 0, 1},
      {{{"channel", "Red"}, {"invert", 1}}, "Red copy", 1, 0},
      {{{"channel", "composite"}}, "RGB copy", 0.299f, 0},
      {{{"channel", "selection"}}, "RGB copy", 0, 0},
      {{{"channel", "transparency"}, {"name", "T"}}, "T", 1, 0},
      {{{"channel", "Wall"}}, "Wall copy", 1, 1},
  };
  // Transparent pixels count as 0 before inversion, so inverted red reads 0 on the left and 1 on
  // the right. An `invert` of 1 isn't a boolean and is ignored. With no selection, that source
  // gives zeros and takes the composite's copy name.
  for (const Case &c : cases) {
    ChannelSession s;
    paint_left_half_red(s);
    // Occupies index 0, so the copy lands at index 1 in each row, and also serves as the alpha
    // source for the last one.
    ASSERT_THAT(s.run("channel.new", {{"name", "Wall"}, {"fill", "white"}}), HasValue());
    ASSERT_THAT(s.run("channel.duplicate", c.params),
                HasValue(json{{"channel", 1}, {"document", 0}}))
        << c.params;
    const doc::Channel &copy = s.doc().channels.at(1);
    EXPECT_EQ(copy.name, c.name) << c.params;
    // One 8-bit step of tolerance covers rounding: 0.299 × 255 is about 76.2, and 76 / 255 is
    // 0.298.
    EXPECT_NEAR(channel_value(copy, 1, 1), c.left, 1.0 / 255) << c.params;
    EXPECT_NEAR(channel_value(copy, 6, 1), c.right, 1.0 / 255) << c.params;
    // The inverted row makes this check bite: inverting without regard to the canvas would turn
    // the zeros outside it into ones.
    EXPECT_EQ(channel_value(copy, 9, 9), 0) << "nothing outside the canvas, " << c.params;
    EXPECT_EQ(s.entry().history.current_name, "Duplicate Channel");
  }
}

TEST(ChannelCommands, DuplicateKeepsSpotsAndSharesTiles) {
  ChannelSession s;
  // The white fill gives the source a tile, which the comparison of first tiles below requires.
  ASSERT_THAT(s.run("channel.new", {{"fill", "white"}}), HasValue());
  ASSERT_THAT(s.run("channel.options", {{"channel", 0}, {"indicates", "spot"}, {"solidity", 40}}),
              HasValue());
  ASSERT_THAT(s.run("channel.duplicate", {{"channel", 0}}), HasValue());
  // Taken after the last command, so it refers to the channels of the state that holds the copy.
  const auto &channels = s.doc().channels;
  EXPECT_EQ(channels[1].spot, channels[0].spot);
  EXPECT_EQ(channels[1].surface.tiles.begin()->second, channels[0].surface.tiles.begin()->second);
  EXPECT_EQ(s.target(), (json{{"index", 0}, {"kind", "alpha"}})) << "the target stays";
}

TEST(ChannelCommands, DuplicateDestinations) {
  ChannelSession s;
  ASSERT_THAT(s.run("channel.new", {{"fill", "white"}, {"name", "W"}}), HasValue());
  doc::Document other = engine_test::small_document(8, 8);
  other.depth = color::SampleFormat::U16;
  engine::add_document(s.engine, std::move(other));
  engine::add_document(s.engine, engine_test::small_document(5, 5));
  // The commands act on the active document, so the source has to be active again after two more
  // were added. The order is then 0 for the source, 1 for the 16-bit document and 2 for the
  // smaller one.
  ASSERT_TRUE(engine::set_active_document(s.engine, 0));
  // A fractional document index is rounded, not cut off: 0.6 becomes 1. Cutting it to 0 would put
  // the copy back into the source.
  EXPECT_THAT(s.run("channel.duplicate", {{"channel", 0}, {"document", 0.6}}),
              HasValue(json{{"channel", 0}, {"document", 1}}));
  EXPECT_EQ(*s.engine.active_document, 0u);
  const doc::Channel &moved = s.engine.documents[1].state->channels.at(0);
  // The copy takes the destination's sample format, so its samples have to be converted. White is
  // exact in both formats and stays 1.
  EXPECT_EQ(moved.surface.format.sample, color::SampleFormat::U16);
  EXPECT_EQ(channel_value(moved, 2, 2), 1);
  EXPECT_THAT(s.run("channel.duplicate", {{"channel", 0}, {"document", 2}}),
              HasErrorText("invalid parameters for `channel.duplicate`: the destination document "
                           "must have the same size"));
  EXPECT_THAT(s.run("channel.duplicate", {{"channel", 0}, {"document", 7}}),
              HasErrorText("no open document 7"));
  EXPECT_THAT(s.run("channel.duplicate", {{"channel", 3}}),
              HasErrorText("invalid parameters for `channel.duplicate`: no alpha channel 3"));
  EXPECT_THAT(s.run("channel.duplicate", {{"channel", "quickMask"}}),
              HasErrorText("invalid parameters for `channel.duplicate`: not in Quick Mask mode"));
  EXPECT_THAT(s.run("channel.duplicate", {{"channel", "nothing"}}),
              HasErrorText("invalid parameters for `channel.duplicate`: missing or unknown "
                           "`channel`"));
  // Counted before the copy goes to a new document, because the source must not gain an undo step
  // from it.
  const std::size_t steps = s.entry().history.undo.size();
  ASSERT_THAT(s.run("channel.duplicate", {{"channel", "W"}, {"document", "new"}}),
              HasValue(json{{"document", 3}}));
  // Addresses the source by index, since the new document has become the active one and entry() no
  // longer means document 0.
  EXPECT_EQ(s.engine.documents[0].history.undo.size(), steps);
  // The copied channel becomes the Background layer of a grayscale document, which is why the
  // answer had no channel index.
  const doc::Document &made = *s.entry().state;
  EXPECT_EQ(made.mode, color::ColorMode::Grayscale);
  ASSERT_EQ(made.layers.size(), 1u);
  EXPECT_EQ(made.layers[0].name, "Background");
  EXPECT_TRUE(made.layers[0].locks.transparency && made.layers[0].locks.position);
  EXPECT_EQ(made.name, "W copy");
}

TEST(ChannelCommands, Options) {
  struct Case {
    json params;
    bool spot;
    float solidity, opacity;
  };
  // Channel 0 is an alpha channel at opacity 0.5, channel 1 a spot channel of solidity 0.2.
  const Case cases[] = {
      {{{"channel", 0}, {"indicates", "spot"}, {"opacity", 40}}, true, 0, 0.5f},
      {{{"channel", 1}, {"opacity", 40}}, true, 0.4f, 0.5f},
      {{{"channel", 1}, {"opacity", 40}, {"solidity", 70}}, true, 0.7f, 0.5f},
      {{{"channel", 1}, {"indicates", "masked"}}, false, 0, 0.5f},
      {{{"channel", 0}, {"opacity", 250}}, false, 0, 1},
      {{{"channel", 0}, {"opacity", -10}}, false, 0, 0},
      {{{"channel", 0}, {"opacity", "30"}}, false, 0, 0.5f},
  };
  for (const Case &c : cases) {
    ChannelSession s;
    s.add("A");
    s.add("S");
    ASSERT_THAT(s.run("channel.options", {{"channel", 1}, {"indicates", "spot"}, {"solidity", 20}}),
                HasValue());
    // A spot channel reads `opacity` as its solidity unless `solidity` is given too, so 40 gives
    // 0.4, but 40 with 70 gives 0.7. An alpha channel that becomes a spot in the same call starts
    // at solidity 0 and ignores the 40. Leaving spot mode drops the ink and keeps the opacity.
    ASSERT_THAT(s.run("channel.options", c.params), HasValue()) << c.params;
    // Each row needs a numeric `channel`: the lookup on a const JSON object doesn't tolerate a
    // missing key.
    const std::size_t index = c.params["channel"].get<std::size_t>();
    const doc::Channel &channel = s.doc().channels[index];
    EXPECT_EQ(channel.spot.has_value(), c.spot) << c.params;
    // The ink is optional, so it is read only when present. The solidity in rows without a spot is
    // a filler.
    if (channel.spot) {
      EXPECT_FLOAT_EQ(channel.spot->second, c.solidity) << c.params;
    }
    EXPECT_FLOAT_EQ(channel.opacity, c.opacity) << c.params;
    EXPECT_EQ(s.entry().history.current_name, "Channel Options");
  }
  ChannelSession s;
  s.add("A");
  // The name is trimmed to "B". A blank one is ignored here and the call still succeeds, whereas
  // the rename command refuses it.
  ASSERT_THAT(s.run("channel.options", {{"channel", "A"}, {"name", "  B  "}}), HasValue());
  ASSERT_THAT(s.run("channel.options", {{"channel", "B"}, {"name", "   "}}), HasValue());
  EXPECT_EQ(s.names(), (std::vector<std::string>{"B"}));
  // One snapshot serves the refusals that follow: if one of them changed the document, the
  // comparison at the end would fail.
  const engine::DocState before = s.entry().state;
  EXPECT_THAT(s.run("channel.options", {{"channel", 0}, {"indicates", "Spot"}}),
              HasErrorText("invalid parameters for `channel.options`: unknown `indicates` Spot"));
  EXPECT_THAT(s.run("channel.options", {{"channel", "red"}}),
              HasErrorText("invalid parameters for `channel.options`: `channel` must be an "
                           "alpha/spot channel or \"quickMask\""));
  EXPECT_THAT(s.run("channel.options", {{"channel", 5}}),
              HasErrorText("invalid parameters for `channel.options`: `channel` must be an "
                           "alpha/spot channel or \"quickMask\""));
  EXPECT_THAT(s.run("channel.options", {{"channel", "nobody"}}),
              HasErrorText("invalid parameters for `channel.options`: missing or unknown "
                           "`channel`"));
  EXPECT_THAT(s.run("channel.options", {{"channel", "quickMask"}, {"indicates", "spot"}}),
              HasErrorText("invalid parameters for `channel.options`: Quick Mask can't be a spot "
                           "channel"));
  EXPECT_EQ(s.entry().state, before);
}

TEST(ChannelCommands, QuickMaskOptionsKeepAnUntouchedMaskNeutral) {
  ChannelSession s;
  doc::Document next = s.doc();
  doc::Channel mask =
      engine::new_alpha_channel("Quick Mask", raster::new_surface(engine::channel_format(next)));
  // Fills the canvas with 1, the value an untouched mask has while it marks masked areas, and the
  // flag below records that nothing has been selected yet.
  raster::fill_rect(mask.surface, doc::canvas_rect(next), std::vector<float>{1.0f});
  next.quick_mask = mask;
  next.quick_mask_unselected = true;
  engine::commit_document_state(s.engine, std::move(next), "Quick Mask");
  ASSERT_THAT(s.run("channel.options", {{"channel", "quickMask"}, {"indicates", "selected"}}),
              HasValue());
  EXPECT_EQ(s.entry().history.current_name, "Quick Mask Options");
  EXPECT_EQ(s.doc().quick_mask->indicates, doc::ChannelIndicates::SelectedAreas);
  // Switching to selected areas turns the neutral value from 1 to 0. A surface of zeros needs no
  // tiles, so the check after this one expects the map to be empty instead of holding painted
  // zeros.
  EXPECT_EQ(channel_value(*s.doc().quick_mask, 3, 3), 0);
  EXPECT_TRUE(s.doc().quick_mask->surface.tiles.empty());
}

} // namespace

namespace {

TEST(ChannelCommands, QuickMaskOptionsAreKeptByTheEngineOutsideQuickMaskMode) {
  ChannelSession s;
  // With no quick mask in the document, the options go to the engine alone, so the undo count must
  // stay as it is.
  const std::size_t steps = s.entry().history.undo.size();
  ASSERT_THAT(
      s.run("channel.options", {{"channel", "quickMask"}, {"opacity", 30}, {"color", "#00ff00"}}),
      HasValue());
  EXPECT_EQ(s.entry().history.undo.size(), steps);
  EXPECT_FLOAT_EQ(s.engine.quick_mask_options.opacity, 0.3f);
  EXPECT_EQ(s.engine.quick_mask_options.color.c, (std::array<float, 4>{0, 1, 0, 0}));
  // A refused change leaves the kept options alone.
  EXPECT_THAT(s.run("channel.options", {{"channel", "quickMask"}, {"indicates", "spot"}}),
              HasErrorText("invalid parameters for `channel.options`: Quick Mask can't be a spot "
                           "channel"));
  EXPECT_FLOAT_EQ(s.engine.quick_mask_options.opacity, 0.3f);
  // The kept options, not the mask's own, are what a later change starts from.
  doc::Document next = s.doc();
  // This mask is made without the kept opacity and colour. Finding 0.3 and green on it later shows
  // that they came from the engine.
  next.quick_mask =
      engine::new_alpha_channel("Quick Mask", raster::new_surface(engine::channel_format(next)));
  engine::commit_document_state(s.engine, std::move(next), "Quick Mask");
  ASSERT_THAT(s.run("channel.options", {{"channel", "quickMask"}, {"indicates", "selected"}}),
              HasValue());
  EXPECT_FLOAT_EQ(s.doc().quick_mask->opacity, 0.3f);
  EXPECT_EQ(s.doc().quick_mask->color.c, (std::array<float, 4>{0, 1, 0, 0}));
  // A change made while a mask exists is written to both places: the mask and the engine's kept
  // options.
  EXPECT_EQ(s.engine.quick_mask_options.indicates, doc::ChannelIndicates::SelectedAreas);
}

} // namespace
