// The scoped file operations of the headless session (placing, the data-set export and import)
// through the session, the control protocol and the MCP tools: document choice, access, paths,
// the export's planned names and collisions, and what the engine's placing, data-set
// application and import make of the files read.

#include "automation/automation_roots.hpp"
#include "automation/control_server.hpp"
#include "automation/data_set_naming.hpp"
#include "automation/headless_data_sets.hpp"
#include "automation/headless_place.hpp"
#include "mcp_test_support.hpp"
#include "support/expected_matchers.hpp"

#include "codecs/flat_image.hpp"
#include "codecs/save.hpp"
#include "format/open_bundle.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace {

namespace fs = std::filesystem;
using mcp_test::call;
using mcp_test::is_error;
using mcp_test::Json;
using mcp_test::text_of;
using testing_support::HasErrorText;
using testing_support::HasValue;

// The one layer a placement added on top of the active document.
const doc::Layer &placed_layer_of(const automation::HeadlessSession &session) {
  // Needs an active document with at least one layer. The reference points into the document's
  // current state, so fetch it again after each operation that may replace that state.
  return session.engine.documents[*session.engine.active_document].state->layers.back();
}

// Returns a readable marker when the layer is no embedded smart object, so a failed comparison
// says what was wrong instead of dereferencing null.
std::string embedded_name_of(const doc::Layer &layer) {
  const auto *smart = std::get_if<doc::SmartContent>(&layer.content);
  const auto *source = smart ? std::get_if<doc::EmbeddedSource>(&smart->source) : nullptr;
  return source ? source->file_name : std::string("(not an embedded smart object)");
}

// Binary mode and an explicit length keep each byte as given, which the invalid UTF-8 file needs.
// The stream is a temporary, so it is closed, and the file complete, when the statement ends.
void write_file(const fs::path &path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// 4 x 3 pixels of four channels make the 48 samples. The bounds expected of placements below
// follow from this size.
void write_png(const fs::path &path) {
  auto image = codecs::new_flat_image(4, 3, codecs::ChannelLayout::Rgba,
                                      {codecs::SampleType::U8, std::vector<std::uint8_t>(48, 90)});
  auto bytes = codecs::save_image(*image, codecs::ImageFormat::Png, {});
  write_file(path, {reinterpret_cast<const char *>(bytes->data()), bytes->size()});
}

// Reading and writing get separate folders, so a file written to the wrong side is not found where
// the tests look for it.
struct ScopedOpsFixture : ::testing::Test {
  mcp_test::TempDir in{"sorvanta-scoped-in"};
  mcp_test::TempDir out{"sorvanta-scoped-out"};

  void SetUp() override {
    fs::create_directories(in.path / "art");
    write_png(in.path / "art" / "logo.png");
    write_png(in.path / "a.png");
  }
  // The read root comes first and the write root second; a session that may only read passes no
  // second root.
  automation::HeadlessSession rooted_session() const {
    auto roots = automation::AutomationRoots::open(in.path.string(), out.path.string());
    return automation::new_headless_session(automation::FileAccess::rooted(
        std::make_shared<const automation::AutomationRoots>(std::move(*roots))));
  }
  // A session with a.png open twice, the first given the named data sets.
  automation::HeadlessSession session_with_sets(const std::vector<std::string> &names,
                                                std::string document_name = "flyer.psd") const {
    auto session = rooted_session();
    EXPECT_THAT(automation::headless_open(session, "a.png"), HasValue());
    // The second copy has no data sets added, so a test can tell by the outcome which of the two
    // documents an index chose.
    EXPECT_THAT(automation::headless_open(session, "a.png"), HasValue());
    // A document's state is shared and const, so an edit is made on a copy, which then replaces
    // the pointer as a whole.
    doc::Document copy = *session.engine.documents[0].state;
    copy.name = std::move(document_name);
    for (const std::string &name : names)
      copy.variables.data_sets.json().push_back(Json{{"name", name}, {"values", Json::array()}});
    session.engine.documents[0].state = std::make_shared<const doc::Document>(std::move(copy));
    return session;
  }
};

TEST(ScopedFileOps, PlaceNameHintIsThePathsLastComponent) {
  // A backslash also separates components here, although a path holding one is refused when it is
  // read. Where the last component is `..` or empty there is no name to take, so the whole path is
  // returned.
  const std::pair<const char *, const char *> cases[] = {
      {"art/logo.png", "logo.png"},
      {"/in/x.png", "x.png"},
      {"a\\b.png", "b.png"},
      {"x/..", "x/.."},
      {"dir/", "dir/"},
      {"plain.png", "plain.png"},
  };
  for (const auto &[path, hint] : cases)
    EXPECT_EQ(automation::place_name_hint(path), hint) << path;
}

TEST_F(ScopedOpsFixture, PlacingChoosesTheDocumentChecksAccessAndReadsBeneathTheRoot) {
  auto session = rooted_session();
  // The file exists, so this error shows that a missing document is reported without regard to the
  // path.
  EXPECT_THAT(automation::headless_place(session, std::nullopt, "a.png", Json::object()),
              HasErrorText("no document open"));
  ASSERT_THAT(automation::headless_open(session, "a.png"), HasValue());
  ASSERT_THAT(automation::headless_open(session, "a.png"), HasValue());
  // With two documents open, 2 is one past the last index; it is refused and not clamped.
  EXPECT_THAT(automation::headless_place(session, 2, "a.png", Json::object()),
              HasErrorText("no document at index 2"));
  EXPECT_THAT(automation::headless_place(session, std::nullopt, "../secret.png", {}),
              HasErrorText("automation path rejected: parent traversal is not allowed: "
                           "`../secret.png`"));
  EXPECT_THAT(automation::headless_place(session, std::nullopt, "missing.png", {}),
              testing_support::HasErrorContaining("missing.png"));
  // 4 x 3 on a 4 x 3 canvas at half size, centred on (2, 1.5): left 1, top 0.75 rounded to 1.
  auto placed = automation::headless_place(session, 0, "art/logo.png", Json{{"scale", 50}});
  ASSERT_THAT(placed, HasValue());
  // The index passed in also becomes the active document, which later calls without an index then
  // use.
  EXPECT_EQ(session.engine.active_document, 0u);
  EXPECT_EQ((*placed)["scale"], 50.0);
  // Half size is 2 x 1.5. Only the top left corner is rounded and the size is added to it
  // afterwards: 1 + 2 = 3 and 1 + 1.5 = 2.5, so the bottom edge may stay fractional.
  EXPECT_EQ((*placed)["bounds"], Json::parse("[1.0, 1.0, 3.0, 2.5]"));
  EXPECT_EQ((*placed)["smartObject"], true);
  EXPECT_EQ((*placed)["layer"], placed_layer_of(session).id);
  EXPECT_EQ(embedded_name_of(placed_layer_of(session)), "logo.png");
  // An absolute path is accepted because it lies beneath the read root. Centred on (0, 0) at full
  // size, the left edge is -2 and the top is -1.5, rounded to -2, so the bottom is -2 + 3 = 1.
  placed =
      automation::headless_place(session, std::nullopt, (in.path / "art" / "logo.png").string(),
                                 Json{{"center", {0, 0}}, {"smartObject", false}});
  ASSERT_THAT(placed, HasValue());
  // Comparing the text also fixes the order of the keys and the form of the numbers, such as
  // 100.0.
  EXPECT_EQ(placed->dump(), R"({"bounds":[-2.0,-2.0,2.0,1.0],"layer":)" +
                                std::to_string(placed_layer_of(session).id) +
                                R"(,"scale":100.0,"smartObject":false})");
  // One layer comes from the opened image and two from the placements.
  EXPECT_EQ(session.engine.documents[0].state->layers.size(), 3u);
  write_file(in.path / "junk.png", "not an image");
  EXPECT_THAT(automation::headless_place(session, 0, "junk.png", {}),
              testing_support::HasErrorContaining("junk.png: "));
  // A file that cannot be decoded must leave the document as it was, so the count is still three.
  EXPECT_EQ(session.engine.documents[0].state->layers.size(), 3u);

  // Unrestricted access runs the engine's command, which reads the path itself.
  auto open = automation::new_headless_session(automation::FileAccess::unrestricted());
  ASSERT_THAT(automation::headless_open(open, (in.path / "a.png").string()), HasValue());
  ASSERT_THAT(
      automation::headless_place(open, std::nullopt, (in.path / "art" / "logo.png").string(), {}),
      HasValue());
  EXPECT_EQ(embedded_name_of(placed_layer_of(open)), "logo.png");

  auto refused = automation::new_headless_session(automation::FileAccess::not_granted());
  // Moves the open documents into a session without access, so session must not be used for them
  // after this. The active document starts at 0 to make the switch to 1 visible.
  refused.engine.documents = std::move(session.engine.documents);
  refused.engine.active_document = 0;
  EXPECT_THAT(
      automation::headless_place(refused, 1, "a.png", {}),
      HasErrorText("automation filesystem access is not granted: read authority is absent"));
  EXPECT_EQ(refused.engine.active_document, 1u); // chosen before the refusal
}

TEST(ScopedFileOps, DataSetNamesAreSanitisedNumberedAndCollideIgnoringCase) {
  struct Case {
    const char *naming, *set, *document, *format, *file;
  };
  // Each row is expanded as set number 2, which {index} pads to `002`. Characters such as spaces
  // and `!` in a set name become underscores, while the space written in the pattern `set {index}`
  // stays, and so does an accented letter. {document} loses only its last extension: `a.b.psd`
  // gives `a.b`, and `.psd` gives nothing. The format is used as the extension with its case
  // unchanged.
  const Case cases[] = {
      {"{name}", "Red Sale", "flyer.psd", "png", "Red_Sale.png"},
      {"{document}-{index}-{name}", "Blue Sale", "flyer.psd", "png", "flyer-002-Blue_Sale.png"},
      {"{document}", "x", "a.b.psd", "png", "a.b.png"},
      {"{document}", "x", ".psd", "png", ".png"},
      {"{document}", "x", "noext", "PNG", "noext.PNG"},
      {"{name}", "!!!", "d", "png", "___.png"},
      {"{name}{name}", "Caf\xC3\xA9-1", "d", "png", "Caf\xC3\xA9-1Caf\xC3\xA9-1.png"},
      {"set {index}", "x", "d", "tif", "set 002.tif"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(automation::data_set_file_name(c.naming, c.set, 2, c.document, c.format), c.file)
        << c.naming << " " << c.set;
  EXPECT_EQ(automation::collision_key("A.PNG"), automation::collision_key("a.png"));
  // Case is folded beyond ASCII too: these are the capital and small forms of one accented letter,
  // which a file system that ignores case can treat as the same name.
  EXPECT_EQ(automation::collision_key("\xC3\x89.png"), automation::collision_key("\xC3\xA9.png"));
}

TEST(ScopedFileOps, DataSetExportPlansEveryNameFirst) {
  const Json sets = Json::array({Json{{"name", "Red Sale"}}, Json{{"name", "Blue Sale"}}});
  // Dereferences the plan, so each use must come after a check that the plan holds a value.
  const auto names = [](const auto &plan) {
    std::vector<std::string> files;
    for (const auto &planned : *plan)
      files.push_back(planned.file_name);
    return files;
  };
  // Without parameters each set is exported in order, named by its own name with the extension
  // `png`.
  auto plan = automation::plan_data_set_export(sets, "flyer.psd", Json::object());
  ASSERT_THAT(plan, HasValue());
  EXPECT_EQ(names(plan), (std::vector<std::string>{"Red_Sale.png", "Blue_Sale.png"}));
  // Entries that are not strings or match no set are skipped, and a repeated name is planned once.
  // A `naming` that is not a string falls back to the default pattern.
  plan = automation::plan_data_set_export(
      sets, "flyer.psd", Json{{"dataSets", {"Blue Sale", 7, "Green", "Blue Sale"}}, {"naming", 3}});
  ASSERT_THAT(plan, HasValue());
  EXPECT_EQ(names(plan), (std::vector<std::string>{"Blue_Sale.png"}));
  // position is the place in the document's full list, so Blue Sale keeps 1 although it is the
  // only set planned.
  EXPECT_EQ(plan->front().position, 1u);
  // {index} counts the chosen sets from 1, not their places in the document: Blue Sale is second
  // in the list, yet it gets `001`.
  EXPECT_EQ(automation::plan_data_set_export(
                sets, "f", Json{{"dataSets", {"Blue Sale"}}, {"naming", "{index}"}})
                ->front()
                .file_name,
            "001.png");

  const char *nothing =
      "invalid parameters for `file.export.dataSetsAsFiles`: no data sets to export";
  // An empty list selects nothing and is an error, unlike a missing `dataSets`, which selects the
  // whole list.
  EXPECT_THAT(automation::plan_data_set_export(sets, "f", Json{{"dataSets", Json::array()}}),
              HasErrorText(nothing));
  EXPECT_THAT(automation::plan_data_set_export(Json::array(), "f", Json::object()),
              HasErrorText(nothing));
  // `A.png` and `a.png` differ only in case and so count as one output. Adding {index} gives
  // `001_A.png` and `002_a.png`, which no longer collide.
  const Json twins = Json::array({Json{{"name", "A"}}, Json{{"name", "a"}}});
  EXPECT_THAT(automation::plan_data_set_export(twins, "f", Json::object()),
              HasErrorText("invalid parameters for `file.export.dataSetsAsFiles`: data sets `A` "
                           "and `a` resolve to the same output `a.png`; include {index} in "
                           "`naming` to use distinct filenames"));
  EXPECT_THAT(automation::plan_data_set_export(twins, "f", Json{{"naming", "{index}_{name}"}}),
              HasValue());
}

TEST_F(ScopedOpsFixture, DataSetExportPlansFirstThenWritesBeneathTheWriteRoot) {
  // The two names collide under the default pattern, so an export of this document succeeds only
  // with a pattern that holds {index}.
  auto session = session_with_sets({"A", "a"});
  EXPECT_THAT(automation::headless_export_data_sets(session, 0, "sets", Json::object()),
              testing_support::HasErrorContaining("resolve to the same output `a.png`"));
  EXPECT_TRUE(fs::is_empty(out.path / "sets")); // the folder is made, no file is left in it
  EXPECT_THAT(automation::headless_export_data_sets(session, 1, "sets", Json::object()),
              testing_support::HasErrorContaining("no data sets to export"));
  // The chosen document stays active even though the export failed.
  EXPECT_EQ(session.engine.active_document, 1u);
  EXPECT_THAT(automation::headless_export_data_sets(session, 0, "../up", Json::object()),
              HasErrorText("automation path rejected: parent traversal is not allowed: `../up`"));
  // The reply lists paths relative to the write root, with the folder in front, in the order of
  // the sets.
  EXPECT_THAT(
      automation::headless_export_data_sets(session, 0, "sets", Json{{"naming", "{index}"}}),
      HasValue(Json{{"count", 2}, {"files", {"sets/001.png", "sets/002.png"}}}));
  EXPECT_TRUE(fs::is_regular_file(out.path / "sets" / "002.png"));
  // A second export meets its own files and leaves the folder as it was.
  EXPECT_THAT(
      automation::headless_export_data_sets(session, 0, "sets", Json{{"naming", "{index}"}}),
      testing_support::HasErrorContaining("AlreadyExists"));
  // The refused repeat must neither leave a partial file nor remove the earlier ones.
  EXPECT_EQ(std::distance(fs::directory_iterator(out.path / "sets"), fs::directory_iterator()), 2);

  auto read_only = automation::AutomationRoots::open(in.path.string(), std::nullopt);
  session.access = automation::FileAccess::rooted(
      std::make_shared<const automation::AutomationRoots>(std::move(*read_only)));
  // The default pattern would also collide here, so this message shows that write access is
  // checked before the names are planned.
  EXPECT_THAT(automation::headless_export_data_sets(session, 0, "sets", Json::object()),
              HasErrorText("automation filesystem access is not granted: write authority is "
                           "absent"));
}

TEST_F(ScopedOpsFixture, AVelmarDataSetExportNamesEachBundleAfterItsFile) {
  auto session = session_with_sets({"Red Sale", "Blue"});
  ASSERT_THAT(automation::headless_export_data_sets(
                  session, 0, "sets", Json{{"format", "velmar"}, {"naming", "{document}-{name}"}}),
              HasValue());
  for (const char *file : {"flyer-Red_Sale.velmar", "flyer-Blue.velmar"}) {
    auto reopened = format::open_bundle(out.path / "sets" / file);
    ASSERT_THAT(reopened, HasValue()) << file;
    // The bundle holds the name of its own file, extension included, and not the source document's
    // `flyer.psd`. Reopening it from disk checks what was really written.
    EXPECT_EQ(reopened->name, file);
  }
}

TEST_F(ScopedOpsFixture, DataSetImagesAreReadBeneathTheReadRootOnly) {
  auto session = session_with_sets({});
  doc::Document copy = *session.engine.documents[0].state;
  const std::uint64_t layer = copy.layers.front().id;
  // The definition ties the variable `photo` to a layer by id, and each data set then gives that
  // variable a path by name. The id must come from this document, so it is read from the copy
  // first.
  copy.variables.defs.json() =
      Json::array({Json{{"name", "photo"}, {"layer", layer}, {"type", "pixelReplacement"}}});
  const auto set = [](const char *name, std::string path) {
    return Json{{"name", name},
                {"values", {{{"variable", "photo"}, {"kind", "pixels"}, {"value", path}}}}};
  };
  // The sets are put straight into the state with no import step, so it is the export that meets
  // and judges each image path.
  copy.variables.data_sets.json() = Json::array({set("inside", "art/logo.png")});
  // copy is copied here and not moved, because the cases below change its data sets and install it
  // again.
  session.engine.documents[0].state = std::make_shared<const doc::Document>(copy);
  EXPECT_THAT(automation::headless_export_data_sets(session, 0, "inside", Json::object()),
              HasValue(Json{{"count", 1}, {"files", {"inside/inside.png"}}}));

  copy.variables.data_sets.json() = Json::array({set("escape", "../outside.png")});
  session.engine.documents[0].state = std::make_shared<const doc::Document>(copy);
  EXPECT_THAT(automation::headless_export_data_sets(session, 0, "escape", Json::object()),
              HasErrorText("automation path rejected: parent traversal is not allowed: "
                           "`../outside.png`"));
  // The path is absolute and outside the read root, so it is refused by the root rule whether or
  // not such a file exists.
  copy.variables.data_sets.json() = Json::array({set("absolute", "/etc/hostname")});
  session.engine.documents[0].state = std::make_shared<const doc::Document>(copy);
  EXPECT_THAT(automation::headless_export_data_sets(session, 0, "absolute", Json::object()),
              testing_support::HasErrorContaining("absolute paths must be inside the automation "
                                                  "root"));
  // As with a name collision, the refused export has made its folder but left no file in it.
  EXPECT_TRUE(fs::is_empty(out.path / "escape"));
}

TEST_F(ScopedOpsFixture, DataSetImportReadsUtf8TextBeneathTheReadRoot) {
  auto session = session_with_sets({});
  write_file(in.path / "sets.csv", "name,title\nRed,Sale\n");
  // The header line takes 5 bytes and `Caf` takes 3, so the lone byte 0xE9 stands at index 8, the
  // position the error reports.
  write_file(in.path / "latin1.csv", "name\nCaf\xE9\n");
  EXPECT_THAT(automation::headless_import_data_sets(session, 0, "latin1.csv", Json::object()),
              HasErrorText("automation read `latin1.csv` is not valid UTF-8: invalid utf-8 "
                           "sequence from index 8"));
  EXPECT_THAT(automation::headless_import_data_sets(session, 0, "sets.csv", Json::object()),
              HasValue(Json{{"imported", 1}}));
  // The `name` column names the set; the other column becomes a text value whose variable is the
  // column's header.
  EXPECT_EQ(session.engine.documents[0].state->variables.data_sets.json(),
            Json::parse(R"([{"name": "Red", "values": [{"kind": "text", "value": "Sale",
                                                        "variable": "title"}]}])"));
  EXPECT_THAT(automation::headless_import_data_sets(session, 5, "sets.csv", Json::object()),
              HasErrorText("no document at index 5"));
  session.access = automation::FileAccess::not_granted();
  // The file is the one with bad UTF-8, so getting the access error shows that access is checked
  // before the content. The document is chosen earlier still, as the active index below confirms.
  EXPECT_THAT(automation::headless_import_data_sets(session, 1, "latin1.csv", Json::object()),
              HasErrorText("automation filesystem access is not granted: read authority is "
                           "absent"));
  EXPECT_EQ(session.engine.active_document, 1u);
}

TEST_F(ScopedOpsFixture, ControlMethodsAndMcpToolsReachTheOperations) {
  automation::SharedSession shared;
  shared.session = rooted_session();
  // Sends one request line to the shared session and parses the reply, so the steps below build on
  // each other: a document opened by one request is there for the next.
  const auto answer = [&](std::string_view line) {
    return Json::parse(automation::handle_request_line(shared, line));
  };
  // The missing parameter is reported first, although no document is open either; with a path
  // given, the next request gets that second error.
  EXPECT_EQ(answer(R"({"method":"doc.place"})")["error"], "doc.place needs `path`");
  EXPECT_EQ(answer(R"({"method":"doc.place","params":{"path":"a.png"}})")["error"],
            "no document open");
  ASSERT_TRUE(answer(R"({"method":"doc.open","params":{"path":"a.png"}})")["ok"]);
  const Json reply = answer(R"({"method":"doc.place","params":{"path":"art/logo.png"}})");
  EXPECT_EQ(reply["ok"], true) << reply;
  EXPECT_EQ(reply["result"]["smartObject"], true) << reply;
  EXPECT_EQ(answer(R"({"method":"doc.exportDataSets","params":{"dir":"d"}})")["error"],
            "invalid parameters for `file.export.dataSetsAsFiles`: no data sets to export");
  // The conversion to a string throws if the reply has no error text, so an import that wrongly
  // succeeded could not pass unnoticed.
  const std::string missing =
      answer(R"({"method":"doc.importDataSets","params":{"path":"none.csv","index":0}})")["error"];
  EXPECT_NE(missing.find("none.csv"), std::string::npos) << missing;

  // This server has a session of its own: the document opened through the control protocol is not
  // in it, so its first placement finds none open.
  const auto server = mcp_test::headless_server(in.path.string(), out.path.string());
  EXPECT_EQ(text_of(call(server, "doc_place", Json{{"path", "a.png"}})), "no document open");
  ASSERT_FALSE(is_error(call(server, "doc_open", Json{{"path", "a.png"}})));
  // The placing options stand beside `path` in the arguments and reach the engine, as the returned
  // scale shows.
  const Json placed = call(server, "doc_place", Json{{"path", "art/logo.png"}, {"scale", 50}});
  EXPECT_FALSE(is_error(placed)) << placed;
  EXPECT_EQ(mcp_test::value_of(placed)["scale"], 50.0) << placed;
  // The name hint would accept the backslash, but the path rules refuse it when the file is to be
  // read.
  EXPECT_TRUE(is_error(call(server, "doc_place", Json{{"path", "art\\logo.png"}})));
  EXPECT_EQ(text_of(call(server, "doc_export_data_sets", Json{{"dir", "d"}})),
            "invalid parameters for `file.export.dataSetsAsFiles`: no data sets to export");
  // Path errors come back as the tool's text with the same wording as a direct call gives.
  EXPECT_EQ(text_of(call(server, "doc_import_data_sets", Json{{"path", "../x.csv"}})),
            "automation path rejected: parent traversal is not allowed: `../x.csv`");
}

} // namespace
