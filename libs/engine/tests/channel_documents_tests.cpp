// Spot channels and Split Channels, driven by id and JSON parameters: the documents they build
// are checked pixel by pixel against the closed forms of the ink and the composite.

#include "engine_fixture.hpp"

#include "engine/catalogue.hpp"
#include "engine/channel_list.hpp"
#include "engine/undo.hpp"

#include "raster/region.hpp"

#include <fmt/ranges.h>

#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>

namespace {

using nlohmann::json;
using testing_support::HasErrorText;
using testing_support::HasValue;

// Checks commands that turn channels into documents or selections and back: merging an ink into
// the image, splitting, saving and loading selections, and merging grayscale documents. A session
// starts with one document that is opaque on the left and empty on the right, so the points (1, 1)
// and (6, 1) tell painted from transparent results. State that is not under test is put in place
// by copying the document, changing it and committing it. Splitting and merging can close their
// sources, so document indices in the answers are those after closing.
struct SpotSession {
  engine::Engine engine = engine::engine_new(engine::command_catalogue());
  SpotSession() {
    doc::Document document = engine_test::small_document(8, 8);
    document.name = "photo";
    // Opaque mid grey over the left half, transparent on the right.
    engine_test::paint_into(document, document.layers[0].id,
                            {{"rect", {0, 0, 4, 8}}, {"color", {0.5, 0.5, 0.5, 1}}});
    // The name and the paint are in place before the document is added, so they belong to its
    // starting state, not to its history. Split later uses the name as a prefix.
    engine::add_document(engine, std::move(document));
  }
  engine::DocumentEntry &entry() { return *engine::active_entry(engine); }
  const doc::Document &doc() { return *entry().state; }
  engine::EngineResult<json> run(std::string_view id, json params = json::object()) {
    return engine::execute_and_wait(engine, id, std::move(params));
  }
  // Commits a selection of 1 over the canvas as its own history step. The fill stops at the canvas
  // edge, so pixels beyond it stay unselected.
  void select_all() {
    doc::Document next = doc();
    doc::Selection selection{raster::new_surface(engine_test::rgba8_grey()), 1, true};
    raster::fill_rect(selection.surface, doc::canvas_rect(next), std::vector<float>{1.0f});
    next.selection = std::move(selection);
    engine::commit_document_state(engine, std::move(next), "Select All");
  }
};

// Reads the bottom layer, which must exist and hold raster content; otherwise at() or std::get
// throws. The buffer takes its length from the format: four values for RGB with alpha, two for
// grayscale with alpha.
std::vector<float> spot_pixel(const doc::Document &document, int x, int y) {
  const auto &surface = std::get<doc::RasterContent>(document.layers.at(0).content).surface;
  std::vector<float> v(surface.format.samples_per_pixel());
  raster::read_pixel_f32(surface, x, y, v);
  return v;
}

TEST(SpotChannels, NewSpotChannel) {
  SpotSession s;
  s.select_all();
  ASSERT_THAT(s.run("channel.newSpot"), HasValue(json{{"channel", 0}}));
  const doc::Channel &spot = s.doc().channels.at(0);
  EXPECT_EQ(spot.name, "Spot Color 1");
  ASSERT_TRUE(spot.spot);
  EXPECT_EQ(spot.spot->first, (color::Color{color::ColorMode::Rgb, {1, 0, 0, 0}, 1}));
  EXPECT_EQ(spot.spot->second, 0);
  std::vector<float> v(1);
  raster::read_pixel_f32(spot.surface, 2, 2, v);
  EXPECT_EQ(v[0], 1) << "holds the selection";
  // The new spot channel is shown but the composite stays targeted, unlike a new alpha channel,
  // which takes the target.
  EXPECT_EQ(s.entry().shown_alpha_channels, (std::vector<bool>{true}));
  EXPECT_EQ(engine::channel_list_json(s.entry())["target"], (json{{"kind", "composite"}}));
  EXPECT_EQ(s.entry().history.current_name, "New Spot Channel");

  struct Case {
    json params;
    float solidity;
    float value;
  };
  const Case cases[] = {{{{"solidity", 150}}, 1, 1},
                        {{{"solidity", -5}}, 0, 1},
                        {{{"solidity", 35.5}}, 0.355f, 1},
                        {{{"fromSelection", false}}, 0, 0}};
  // Solidity is a percentage that keeps its fraction, 35.5 becoming 0.355, and is clamped to 0 and
  // 1 outside the range. The rows share one session, so the channels pile up and the newest is the
  // last one. The first row makes "Spot Color 2".
  for (const Case &c : cases) {
    ASSERT_THAT(s.run("channel.newSpot", c.params), HasValue()) << c.params;
    const doc::Channel &made = s.doc().channels.back();
    EXPECT_FLOAT_EQ(made.spot->second, c.solidity) << c.params;
    raster::read_pixel_f32(made.surface, 2, 2, v);
    EXPECT_EQ(v[0], c.value) << c.params;
  }
  EXPECT_EQ(s.doc().channels[1].name, "Spot Color 2");
}

TEST(SpotChannels, MergeSpotPrintsTheInk) {
  struct Case {
    float solidity;
    std::vector<float> left;  // over the grey
    std::vector<float> right; // over transparency, which the composite renders black
  };
  // Blue ink at full coverage: solidity 0 multiplies the composite, 1 covers it.
  const Case cases[] = {
      {0, {0, 0, 0.5f, 1}, {0, 0, 0, 1}},
      {1, {0, 0, 1, 1}, {0, 0, 1, 1}},
  };
  for (const Case &c : cases) {
    SpotSession s;
    s.select_all();
    // Puts the spot channel at index 1 between two alpha channels, so the checks below can show
    // that its removal leaves A in place and moves C from 2 to 1.
    ASSERT_THAT(s.run("channel.new", {{"name", "A"}}), HasValue());
    // The table holds a fraction and the command takes a percentage. With solidity 0, grey 0.5
    // times blue (0, 0, 1) gives (0, 0, 0.5), and black stays black. With solidity 1, both halves
    // become (0, 0, 1).
    ASSERT_THAT(s.run("channel.newSpot", {{"color", "#0000ff"}, {"solidity", c.solidity * 100}}),
                HasValue());
    ASSERT_THAT(s.run("channel.new", {{"name", "C"}}), HasValue());
    // Adding C targeted it, and a merge without `channel` would then refuse C as not being a spot
    // channel. With the composite targeted, the command finds the spot channel itself.
    ASSERT_THAT(s.run("channel.target"), HasValue());
    const engine::DocState before = s.entry().state;
    ASSERT_THAT(s.run("channel.mergeSpot"), HasValue(json()));
    const doc::Document &after = s.doc();
    ASSERT_EQ(after.layers.size(), 1u);
    EXPECT_EQ(after.layers[0].name, "Background");
    // The old layer is replaced, so the active layer id has to be that of the new Background.
    EXPECT_EQ(*s.entry().active_layer, after.layers[0].id);
    ASSERT_EQ(after.channels.size(), 2u);
    EXPECT_EQ(after.channels[1].name, "C");
    // Allows one and a half 8-bit steps, about 0.006, because the ink and the composite may each
    // round. The loop runs over the first argument, so the second must be at least as long.
    const auto near = [](const std::vector<float> &a, const std::vector<float> &b) {
      for (std::size_t i = 0; i < a.size(); ++i)
        if (std::abs(a[i] - b[i]) > 1.5f / 255)
          return false;
      return true;
    };
    EXPECT_TRUE(near(spot_pixel(after, 1, 1), c.left))
        << c.solidity << " " << testing::PrintToString(spot_pixel(after, 1, 1));
    EXPECT_TRUE(near(spot_pixel(after, 6, 1), c.right))
        << c.solidity << " " << fmt::format("{}", fmt::join(spot_pixel(after, 6, 1), ","));
    EXPECT_EQ(s.entry().history.current_name, "Merge Spot Channel");
    ASSERT_TRUE(engine::undo(s.engine));
    // One undo brings back the layer and the spot channel together.
    EXPECT_EQ(s.entry().state, before);
  }
}

TEST(SpotChannels, MergeSpotChoosesItsChannel) {
  SpotSession s;
  EXPECT_THAT(s.run("channel.mergeSpot"),
              HasErrorText("command `channel.mergeSpot` is not available right now: the document "
                           "has no spot channels"));
  ASSERT_THAT(s.run("channel.newSpot"), HasValue());
  ASSERT_THAT(s.run("channel.new"), HasValue()); // targets the new alpha channel
  EXPECT_THAT(s.run("channel.mergeSpot"),
              HasErrorText("invalid parameters for `channel.mergeSpot`: not a spot channel"));
  // Index 4 is checked against both channels, spot and alpha, hence the count of 2 in the message.
  EXPECT_THAT(s.run("channel.mergeSpot", {{"channel", 4}}),
              HasErrorText("invalid parameters for `channel.mergeSpot`: no alpha channel 4 "
                           "(document has 2)"));
  ASSERT_THAT(s.run("channel.mergeSpot", {{"channel", "Spot Color 1"}}), HasValue());
  EXPECT_EQ(s.doc().channels.size(), 1u);
}

TEST(SplitChannels, OneDocumentPerChannel) {
  SpotSession s;
  ASSERT_THAT(s.run("channel.new", {{"name", "Alpha 1"}, {"fill", "white"}}), HasValue());
  // The source is closed by default, so the new documents are numbered from 0. Three colours and
  // one alpha channel make four.
  ASSERT_THAT(s.run("channel.split"), HasValue(json{{"documents", {0, 1, 2, 3}}}));
  ASSERT_EQ(s.engine.documents.size(), 4u);
  const char *names[] = {"photo_R", "photo_G", "photo_B", "photo_Alpha 1"};
  for (std::size_t i = 0; i < 4; ++i) {
    const doc::Document &made = *s.engine.documents[i].state;
    EXPECT_EQ(made.name, names[i]);
    EXPECT_EQ(made.mode, color::ColorMode::Grayscale);
    ASSERT_EQ(made.layers.size(), 1u);
    EXPECT_EQ(made.layers[0].name, "Background");
    EXPECT_EQ(s.engine.documents[i].history.current_name, "Open");
    const std::vector<float> left = spot_pixel(made, 1, 1);
    // The first three documents carry the grey 0.5 of the colour channels, and the fourth the
    // white alpha channel. The second sample of each is the opacity of the new layer.
    EXPECT_NEAR(left[0], i < 3 ? 0.5f : 1.0f, 1.0 / 255) << names[i];
    EXPECT_EQ(left[1], 1) << "opaque";
  }
  EXPECT_EQ(*s.engine.active_document, 3u);

  // With the source kept at index 0 the new documents start at 1, and there are three because this
  // session has no alpha channel.
  SpotSession kept;
  ASSERT_THAT(kept.run("channel.split", {{"closeOriginal", false}}),
              HasValue(json{{"documents", {1, 2, 3}}}));
  EXPECT_EQ(kept.engine.documents[0].state->name, "photo");

  SpotSession lab;
  doc::Document next = lab.doc();
  // Changes the mode label without converting pixels, which is enough because just the names are
  // checked.
  next.mode = color::ColorMode::Lab;
  engine::commit_document_state(lab.engine, std::move(next), "Lab");
  // The string "no" isn't a boolean, so the default applies and the source is closed: "photo" is
  // missing from the names.
  ASSERT_THAT(lab.run("channel.split", {{"closeOriginal", "no"}}), HasValue());
  std::vector<std::string> lab_names;
  for (const auto &entry : lab.engine.documents)
    lab_names.push_back(entry.state->name);
  EXPECT_EQ(lab_names, (std::vector<std::string>{"photo_L", "photo_A", "photo_B"}));
}

TEST(SplitChannels, AGrayDocumentNeedsAnotherChannel) {
  SpotSession s;
  doc::Document next = s.doc();
  next.mode = color::ColorMode::Grayscale;
  engine::commit_document_state(s.engine, std::move(next), "Gray");
  // The layer's transparency doesn't count as a channel to split, so a lone gray channel makes the
  // command unavailable.
  EXPECT_THAT(s.run("channel.split"),
              HasErrorText("command `channel.split` is not available right now: only one channel "
                           "to split"));
}

// A document without a selection reads as 0, the same as an unselected pixel. Where the difference
// matters, the load test also compares the `selected` answer.
float selection_at(const doc::Document &document, int x, int y) {
  if (!document.selection)
    return 0;
  std::vector<float> v(1);
  raster::read_pixel_f32(document.selection->surface, x, y, v);
  return v[0];
}

TEST(SelectionChannels, SaveSelection) {
  SpotSession s;
  s.select_all();
  // The answer carries the trimmed name, as stored.
  ASSERT_THAT(s.run("select.saveSelection", {{"name", "  Keep  "}}),
              HasValue(json{{"channel", 0}, {"document", 0}, {"name", "Keep"}}));
  EXPECT_EQ(s.entry().history.current_name, "Save Selection");
  std::vector<float> v(1);
  raster::read_pixel_f32(s.doc().channels[0].surface, 7, 7, v);
  EXPECT_EQ(v[0], 1);
  // "new" with an existing channel still makes a new one; "intersect" combines.
  ASSERT_THAT(s.run("select.saveSelection", {{"channel", 0}, {"operation", "new"}}),
              HasValue(json{{"channel", 1}, {"document", 0}, {"name", "Alpha 1"}}));
  // The new channel is black and the selection is full, so adding gives 0 + 1 = 1 and reuses index
  // 2 instead of making another channel.
  ASSERT_THAT(s.run("channel.new", {{"name", "Half"}}), HasValue());
  ASSERT_THAT(s.run("select.saveSelection", {{"channel", "Half"}, {"operation", "add"}}),
              HasValue(json{{"channel", 2}, {"document", 0}, {"name", "Half"}}));
  raster::read_pixel_f32(s.doc().channels[2].surface, 3, 3, v);
  EXPECT_EQ(v[0], 1);
  // The keyword is "new" in lower case. "New" is taken as a channel name and finds nothing, just
  // as "Add" isn't an operation.
  EXPECT_THAT(s.run("select.saveSelection", {{"channel", "New"}}),
              HasErrorText("invalid parameters for `select.saveSelection`: `channel` must be "
                           "\"new\" or an existing alpha channel"));
  EXPECT_THAT(s.run("select.saveSelection", {{"operation", "Add"}}),
              HasErrorText("invalid parameters for `select.saveSelection`: unknown operation "
                           "`Add`"));

  engine::add_document(s.engine, engine_test::small_document(4, 4));
  ASSERT_TRUE(engine::set_active_document(s.engine, 0));
  EXPECT_THAT(s.run("select.saveSelection", {{"document", 1}}),
              HasErrorText("invalid parameters for `select.saveSelection`: the destination "
                           "document must have the same size"));
  EXPECT_EQ(*s.engine.active_document, 0u);
}

TEST(SelectionChannels, LoadSelection) {
  struct Case {
    json params;
    std::string step;
    bool selected;
    float left, right; // selection at (1, 1) and (6, 1)
  };
  // The layer is mid grey on the left half and transparent on the right.
  const Case cases[] = {
      {{{"channel", "transparency"}}, "Load Transparency", true, 1, 0},
      {{{"channel", "transparency"}, {"invert", true}}, "Load Transparency", true, 0, 1},
      {{{"channel", "Black"}}, "Load Selection", false, 0, 0},
      {{{"channel", "Black"}, {"operation", "add"}}, "Load Selection", true, 1, 1},
      {{{"channel", "transparency"}, {"operation", "subtract"}}, "Load Transparency", true, 0, 1},
      {{{"channel", "transparency"}, {"operation", "intersect"}}, "Load Transparency", true, 1, 0},
      {{{"channel", "targeted"}, {"operation", "replace"}}, "Load Selection", true, 1, 1},
  };
  // Each row starts from a full selection, and loading replaces it unless an operation is given.
  // Subtracting the layer's transparency gives 1 - 1 = 0 on the left and 1 - 0 = 1 on the right.
  // Replacing with the black channel selects nothing, so `selected` is false. The step name
  // depends on the source, not on the operation.
  for (const Case &c : cases) {
    SpotSession s;
    s.select_all();
    ASSERT_THAT(s.run("channel.new", {{"name", "Black"}}), HasValue());
    ASSERT_THAT(s.run("channel.target", {{"channel", "Black"}}), HasValue());
    // The white channel is added last and so becomes the target. Without it "targeted" would mean
    // Black and the selection would end up empty.
    if (c.params["channel"] == "targeted") {
      ASSERT_THAT(s.run("channel.new", {{"fill", "white"}}), HasValue());
    }
    ASSERT_THAT(s.run("select.loadSelection", c.params), HasValue(json{{"selected", c.selected}}))
        << c.params;
    EXPECT_EQ(s.entry().history.current_name, c.step) << c.params;
    EXPECT_EQ(selection_at(s.doc(), 1, 1), c.left) << c.params;
    EXPECT_EQ(selection_at(s.doc(), 6, 1), c.right) << c.params;
  }
  SpotSession s;
  EXPECT_THAT(s.run("select.loadSelection"),
              HasErrorText("invalid parameters for `select.loadSelection`: missing `channel`"));
  EXPECT_THAT(s.run("select.loadSelection", {{"channel", "nothing"}}),
              HasErrorText("invalid parameters for `select.loadSelection`: unknown `channel`"));
  // The missing mask is reported for the layer by name, without the usual prefix about parameters.
  EXPECT_THAT(s.run("select.loadSelection", {{"channel", "mask"}}),
              HasErrorText("layer \"Layer 1\" has no mask"));
  EXPECT_THAT(s.run("select.loadSelection", {{"channel", "red"}, {"layer", "Nobody"}}),
              HasErrorText("invalid parameters for `select.loadSelection`: no source layer named "
                           "\"Nobody\""));
}

// An engine holding grayscale documents of the given sizes, each one flat grey value.
engine::Engine gray_documents(std::vector<std::pair<std::uint32_t, float>> documents) {
  engine::Engine engine = engine::engine_new(engine::command_catalogue());
  // Numbers the names g0, g1 and so on in the order given, so an error text can be matched to a
  // document.
  int n = 0;
  for (const auto &[side, value] : documents) {
    doc::Document d = doc::new_document(fmt::format("g{}", n++), side, side,
                                        color::ColorMode::Grayscale, color::SampleFormat::U8);
    const color::PixelFormat format{color::ColorMode::Grayscale, color::SampleFormat::U8, true};
    doc::Layer layer =
        doc::new_layer("Background", doc::RasterContent{raster::new_surface(format)});
    // The second sample is the opacity, making the layer opaque. The value is stored with 8 bits,
    // so readers have to allow for rounding.
    raster::fill_rect(std::get<doc::RasterContent>(layer.content).surface, doc::canvas_rect(d),
                      std::vector<float>{value, 1});
    d.layers.push_back(std::move(layer));
    engine::add_document(engine, std::move(d));
  }
  (void)engine::set_active_document(engine, 0); // the first document exists
  return engine;
}

TEST(MergeChannels, ColourChannelsFromGrayDocuments) {
  // The fourth document is 5 by 5 and doesn't fit the active one, so the default choice is the
  // first three. Once they are closed it moves to index 0, and the merged document gets index 1.
  engine::Engine engine = gray_documents({{4, 0.2f}, {4, 0.6f}, {4, 1.0f}, {5, 0}});
  ASSERT_THAT(engine::execute_and_wait(engine, "channel.merge", json::object()),
              HasValue(json{{"document", 1}}));
  ASSERT_EQ(engine.documents.size(), 2u) << "the three merged documents are closed";
  const doc::Document &merged = *engine::active_entry(engine)->state;
  EXPECT_EQ(merged.name, "Untitled");
  EXPECT_EQ(merged.mode, color::ColorMode::Rgb);
  const std::vector<float> pixel = spot_pixel(merged, 2, 2);
  // The documents fill red, green and blue in index order: 0.2, 0.6 and 1.0.
  EXPECT_NEAR(pixel[0], 0.2f, 1.0 / 255);
  EXPECT_NEAR(pixel[1], 0.6f, 1.0 / 255);
  EXPECT_NEAR(pixel[2], 1.0f, 1.0 / 255);
  EXPECT_EQ(pixel[3], 1);
  EXPECT_TRUE(merged.layers[0].locks.transparency && merged.layers[0].locks.position);
}

TEST(MergeChannels, Refusals) {
  struct Case {
    json params;
    std::string answer;
  };
  const Case cases[] = {
      {{{"mode", "RGB"}}, "invalid parameters for `channel.merge`: unknown mode `RGB`"},
      {{{"documents", {0, 0, 1}}},
       "invalid parameters for `channel.merge`: document 0 is listed more than once"},
      {{{"documents", {0, 1.0, 2}}}, "invalid parameters for `channel.merge`: bad document index"},
      {{{"documents", {0, 1, 3}}},
       "invalid parameters for `channel.merge`: \"g3\" is not a grayscale document of the same "
       "size"},
      {{{"mode", "cmyk"}},
       "invalid parameters for `channel.merge`: Cmyk needs 4 grayscale "
       "documents, got 3"},
  };
  // The mode is written in lower case, so "RGB" is unknown. Document indices must be integers, and
  // 1.0 is refused although it is whole. Without a list, "cmyk" finds the three documents of equal
  // size and needs four.
  for (const Case &c : cases) {
    engine::Engine engine = gray_documents({{4, 0.2f}, {4, 0.6f}, {4, 1.0f}, {5, 0}});
    const auto r = engine::execute_and_wait(engine, "channel.merge", c.params);
    EXPECT_EQ(r ? r->dump() : r.error().display(), c.answer) << c.params;
    // A refusal must come before any source is closed, so the four documents are still open.
    EXPECT_EQ(engine.documents.size(), 4u);
  }
  // Two grayscale documents are open, but with sides of 4 and 5 they don't match, so the command
  // is refused before it looks at parameters.
  engine::Engine one = gray_documents({{4, 0.2f}, {5, 0.6f}});
  EXPECT_THAT(engine::execute_and_wait(one, "channel.merge", json::object()),
              HasErrorText("command `channel.merge` is not available right now: Merge Channels "
                           "needs at least two open grayscale documents of the same size"));
}

} // namespace
