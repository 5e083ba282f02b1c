/*
 * Builds engines in memory and checks the JSON that describes a session or a single document.
 * Session output lists the open documents and the colours; document output is made from one entry,
 * reached either directly or through the command that picks by index. Some checks compare dumped
 * text instead of values, because key order and the printed form of floats are part of what is
 * expected. Null and all-zero bounds mean different things here, and several tests depend on that
 * difference.
 */
#include "engine/inspect.hpp"

#include "engine/catalogue.hpp"

#include "engine_fixture.hpp"

#include <gtest/gtest.h>

namespace {

using nlohmann::json;

TEST(InspectSession, EmptyEngineStillWritesTheColours) {
  engine::Engine engine = engine::engine_new(engine::command_catalogue());
  EXPECT_EQ(
      engine_test::value_of(engine::execute_and_wait(engine, "session.inspect", {})).dump(),
      R"({"active":null,"background":[1.0,1.0,1.0,1.0],"documents":[],"foreground":[0.0,0.0,0.0,1.0]})");
}

// The document added last becomes the active one, hence index 1. A float is widened to double
// before it is printed, so 0.3f appears as 0.30000001192092896 and not as 0.3.
TEST(InspectSession, ListsDocumentsInOrder) {
  engine::Engine engine = engine::engine_new(engine::command_catalogue());
  engine.foreground = {0.3f, 0, 0, 1};
  engine::add_document(engine, engine_test::small_document(4, 3, 0), std::string("/tmp/a.psd"));
  engine::add_document(engine, engine_test::small_document(8, 9, 0));
  // Moves the second document's revision on by hand, with no save; it must then report dirty,
  // while the first, still at revision 1, reports clean.
  engine.documents[1].revision = 5;
  const json session = engine::inspect_session(engine);
  EXPECT_EQ(session["active"], 1);
  EXPECT_EQ(session["foreground"][0].dump(), "0.30000001192092896");
  ASSERT_EQ(session["documents"].size(), 2u);
  EXPECT_EQ(
      session["documents"][0].dump(),
      R"({"dirty":false,"height":3,"index":0,"name":"Untitled","path":"/tmp/a.psd","revision":1,"width":4})");
  EXPECT_EQ(session["documents"][1]["path"], nullptr);
  EXPECT_EQ(session["documents"][1]["dirty"], true);
}

TEST(InspectDocument, EmptyDocumentHasEveryKey) {
  engine::Engine engine = engine::engine_new(engine::command_catalogue());
  engine::add_document(engine, engine_test::small_document(4, 3, 0));
  const json described = engine::inspect_document(*engine::active_entry(engine));
  // The exact count makes the test fail when a key is added or dropped, even one that no line
  // below names.
  EXPECT_EQ(described.size(), 28u);
  EXPECT_EQ(described["layers"], json::array());
  EXPECT_EQ(described["activeLayer"], nullptr);
  EXPECT_EQ(described["selectedLayers"], json::array());
  EXPECT_EQ(described["hasSelection"], false);
  EXPECT_EQ(described["selectionBounds"], nullptr);
  EXPECT_EQ(described["path"], nullptr);
  EXPECT_EQ(described["mode"], "Rgb");
  EXPECT_EQ(described["depth"], 8);
  EXPECT_EQ(described["variables"], nullptr);
  EXPECT_EQ(described["measurement"]["scale"], "1 pixels = 1.0000 pixels");
  // Keys come out sorted by byte value, where capitals precede small letters: "layerComps", then
  // "layerMaskView", then "layers".
  const std::string text = described.dump();
  EXPECT_LT(text.find("\"activeLayer\""), text.find("\"canRedo\""));
  // The channel listing has a "layerMaskView" of its own; the document's is the last one.
  EXPECT_LT(text.find("\"layerComps\""), text.rfind("\"layerMaskView\""));
  EXPECT_LT(text.rfind("\"layerMaskView\""), text.find("\"layers\""));
}

doc::SmartContent smart_contents(std::string id) {
  doc::SmartContent contents;
  contents.contents_id = std::move(id);
  return contents;
}

TEST(InspectDocument, LayersTopDownWithTheirKeys) {
  engine::Engine engine = engine::engine_new(engine::command_catalogue());
  doc::Document document = engine_test::small_document(16, 16, 0);
  doc::Layer a = engine_test::pixel_layer("A");
  raster::fill_rect(engine_test::surface_of(a), geom::IntRect{2, 3, 6, 5},
                    std::vector<float>{1, 0, 0, 1});
  a.opacity = 0.3f;
  // Bit 1 stands for the second channel, so the "channels" list below has false at index 1 and
  // true elsewhere.
  a.excluded_channels = 0b10;
  // This layer, nested in the group, shares the contents id "c" with the top-level one. Both must
  // report 2 instances, so the count has to cover the whole tree and not just one level.
  doc::Layer smart_inner = doc::new_layer("S1", smart_contents("c"));
  doc::Layer group = doc::new_layer("G", doc::GroupContent{});
  doc::children_of(group)->push_back(std::move(smart_inner));
  doc::Layer smart_top = doc::new_layer("S2", smart_contents("c"));
  // The id is read now because the layer is moved into the document below.
  const std::uint64_t top_id = smart_top.id;
  // The document stores layers from bottom to top, while the description lists them from the top
  // down, so A, pushed first, is expected at index 2.
  document.layers.push_back(std::move(a));
  document.layers.push_back(std::move(group));
  document.layers.push_back(std::move(smart_top));
  document.measurement.scale = {10, 2.5, "mm"};
  engine::add_document(engine, std::move(document));

  const json described = engine::inspect_document(*engine::active_entry(engine));
  const json &layers = described["layers"];
  ASSERT_EQ(layers.size(), 3u);
  EXPECT_EQ(layers[0]["name"], "S2");
  EXPECT_EQ(layers[1]["name"], "G");
  EXPECT_EQ(layers[2]["name"], "A");
  EXPECT_EQ(described["activeLayer"], top_id);
  EXPECT_EQ(layers[0]["selected"], true);
  EXPECT_EQ(layers[2]["selected"], false);

  EXPECT_EQ(layers[0]["smartContents"], json({{"id", "c"}, {"instances", 2}}));
  EXPECT_EQ(layers[1]["children"][0]["smartContents"]["instances"], 2);
  EXPECT_EQ(layers[1]["bounds"], nullptr);
  EXPECT_EQ(layers[1]["expanded"], false);

  const json &pixels = layers[2];
  EXPECT_EQ(pixels["kind"], "Pixel");
  EXPECT_EQ(pixels["blend"], "Normal");
  EXPECT_EQ(pixels["labelColor"], "none");
  // The painted rectangle has edges 2, 3, 6, 5; the description gives position and size, so the
  // last two numbers are 6 - 2 = 4 and 5 - 3 = 2.
  EXPECT_EQ(pixels["bounds"], json::array({2, 3, 4, 2}));
  EXPECT_EQ(pixels["opacity"].dump(), "0.30000001192092896");
  EXPECT_EQ(pixels["channels"], json::array({true, false, true, true}));
  // These keys are left out while the layer has nothing to report for them, unlike the document's
  // own keys, which stay present as null.
  for (const char *absent : {"advancedBlending", "blendIf", "effects", "video"})
    EXPECT_FALSE(pixels.contains(absent)) << absent;
  EXPECT_EQ(described["measurement"]["scale"], "10 pixels = 2.5000 mm");
}

// A selection that exists but covers nothing still counts as a selection and has zero bounds; null
// is kept for a document without one. An unpainted pixel layer has zero bounds too, whereas a
// group has null.
TEST(InspectDocument, UnpaintedLayerAndEmptySelection) {
  engine::Engine engine = engine::engine_new(engine::command_catalogue());
  doc::Document document = engine_test::small_document(8, 8, 1);
  document.selection = doc::Selection{raster::new_surface(
      color::PixelFormat{color::ColorMode::Grayscale, color::SampleFormat::U8, false})};
  engine::add_document(engine, std::move(document));
  const json described = engine::inspect_document(*engine::active_entry(engine));
  EXPECT_EQ(described["hasSelection"], true);
  EXPECT_EQ(described["selectionBounds"], json::array({0, 0, 0, 0}));
  EXPECT_EQ(described["layers"][0]["bounds"], json::array({0, 0, 0, 0}));
}

// Of three ranges only index 1 differs from the default, so one entry is written. Each list holds
// the black pair and then the white pair: {10, 20} becomes [10,20,255,255].
TEST(InspectDocument, BlendIfListsOnlyChangedChannels) {
  doc::BlendIf blend_if;
  blend_if.ranges.resize(3);
  blend_if.ranges[1].underlying.black = {10, 20};
  EXPECT_EQ(engine::blend_if_entries(blend_if).dump(),
            R"([{"channel":1,"thisLayer":[0,0,255,255],"underlying":[10,20,255,255]}])");
}

TEST(InspectDocument, CommandPicksByIndex) {
  engine::Engine engine = engine::engine_new(engine::command_catalogue());
  // With no document open the command succeeds and puts the error inside its value, in contrast to
  // an index out of range, which fails the call.
  EXPECT_EQ(engine_test::value_of(engine::run_document_inspect(engine, {})),
            json({{"error", "no active document"}}));
  engine::add_document(engine, engine_test::small_document(4, 4, 0));
  engine::add_document(engine, engine_test::small_document(6, 6, 0));
  EXPECT_EQ((*engine::run_document_inspect(engine, json::object({{"document", 0}})))["width"], 4);
  EXPECT_EQ((*engine::run_document_inspect(engine, {}))["width"], 6);
  EXPECT_FALSE(engine::run_document_inspect(engine, json::object({{"document", 2}})));
}

} // namespace
