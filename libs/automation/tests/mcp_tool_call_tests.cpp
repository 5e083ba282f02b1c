/*
 * Sends tool calls to headless servers and compares the answers, mostly word for word, from
 * malformed requests through document editing, path and command limits, batches and jobs to layer
 * export. Fixture tests start with one small PNG in a readable directory and an empty writable
 * one. The open documents live in the server, so a test keeps one server for its whole sequence of
 * calls, and later lines depend on the documents opened earlier. Two tests near the end call the
 * export helpers directly.
 */
#include "mcp/export_layers.hpp"
#include "mcp_test_support.hpp"

#include "codecs/flat_image.hpp"
#include "codecs/save.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using mcp_test::call;
using mcp_test::is_error;
using mcp_test::Json;
using mcp_test::text_of;
using mcp_test::value_of;

struct McpRootsFixture : ::testing::Test {
  mcp_test::TempDir in{"sorvanta-mcp-in"};
  mcp_test::TempDir out{"sorvanta-mcp-out"};

  void SetUp() override {
    // 4 × 3 pixels with 4 samples each need the 48 bytes given here. Alpha is 180 too, so the
    // image is partly transparent.
    auto image =
        codecs::new_flat_image(4, 3, codecs::ChannelLayout::Rgba,
                               {codecs::SampleType::U8, std::vector<std::uint8_t>(48, 180)});
    // A fatal failure in `SetUp` keeps the test body from running, so no test meets a missing
    // input file.
    ASSERT_TRUE(image);
    auto bytes = codecs::save_image(*image, codecs::ImageFormat::Png, {});
    ASSERT_TRUE(bytes);
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // a test opens the file.
    std::ofstream((in.path / "a.png").string(), std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes->data()),
               static_cast<std::streamsize>(bytes->size()));
  }
  // Each call builds a new server with an empty session; documents opened on one are not seen by
  // another.
  automation::McpServer server() const {
    return mcp_test::headless_server(in.path.string(), out.path.string());
  }
};

// These mistakes are answered as JSON-RPC errors and never become a tool result. Badly shaped
// arguments of `command_run` and `command_batch` belong here, unlike those of the tools in the
// next test.
TEST(McpToolCall, ProtocolLevelRefusals) {
  const auto server = mcp_test::headless_server();
  EXPECT_EQ(text_of(call(server, "no_such_tool")), "rpc error: tool not found");
  EXPECT_EQ(text_of(call(server, "session_list", Json{{"x", 1}})),
            "rpc error: unknown argument `x` for session_list");
  // Two unknown arguments are sent, and `indx` is the one named: JSON objects are kept in key
  // order, so it comes before `zeta`.
  EXPECT_EQ(text_of(call(server, "doc_inspect", Json{{"zeta", 1}, {"indx", 0}})),
            "rpc error: unknown argument `indx` for doc_inspect");
  EXPECT_EQ(text_of(call(server, "command_batch", Json{{"steps", {Json::object()}}})),
            "rpc error: missing field `id`");
  EXPECT_EQ(text_of(call(server, "command_run", Json{{"id", 5}})),
            "rpc error: invalid type: integer `5`, expected a string");
  // Goes through `request` because the error code matters here and `call` would drop it.
  auto not_object =
      mcp_test::request(server, "tools/call", Json{{"arguments", 3}, {"name", "session_list"}});
  ASSERT_FALSE(not_object);
  EXPECT_EQ(not_object.error().code, automation::kInvalidParams);
}

// The counterpart of the test above: the request itself succeeds, and the failure is carried in a
// tool result with its error flag set. The first row has no `arguments` at all, which reads like
// an empty object and so reports the missing `path`.
TEST(McpToolCall, ParameterErrorsAreToolErrors) {
  const auto server = mcp_test::headless_server();
  const std::pair<Json, const char *> cases[] = {
      {Json{{"name", "doc_open"}}, "failed to deserialize parameters: missing field `path`"},
      {Json{{"name", "doc_select"}, {"arguments", {{"index", -1}}}},
       "failed to deserialize parameters: invalid value: integer `-1`, expected usize"},
      {Json{{"name", "doc_new"}, {"arguments", {{"width", 1.5}}}},
       "failed to deserialize parameters: invalid type: floating point `1.5`, expected u32"},
      {Json{{"name", "doc_save"}, {"arguments", {{"quality", 256}}}},
       "failed to deserialize parameters: invalid value: integer `256`, expected u8"},
  };
  for (const auto &[params, text] : cases) {
    auto result = mcp_test::request(server, "tools/call", params);
    ASSERT_TRUE(result) << params.dump();
    EXPECT_TRUE(is_error(*result));
    EXPECT_EQ(text_of(*result), text);
  }
}

TEST(McpToolCall, ToolResultShapes) {
  // The value is serialised into a text item with sorted keys, so "a" comes before "b" although it
  // was given second.
  const Json ok = automation::json_result(Json{{"b", {1, 2}}, {"a", true}});
  EXPECT_EQ(ok, Json::parse(R"({"content": [{"text": "{\"a\":true,\"b\":[1,2]}", "type": "text"}],
                                "isError": false, "resultType": "complete"})"));
  EXPECT_EQ(text_of(automation::tool_error("")), "");
  // A value too large for the budget becomes a tool error; so does a too-large error text.
  const Json big = std::string(automation::kResponseBudget, 'x');
  // The string alone uses up the whole budget, so its quotes and the surrounding result push it
  // over. The message warns that the operation may have completed because the size is known just
  // after the work is done.
  const Json failed = automation::json_result(big);
  EXPECT_TRUE(is_error(failed));
  EXPECT_TRUE(text_of(failed).ends_with("; operation may have completed"));
  EXPECT_EQ(text_of(automation::tool_error(std::string(automation::kResponseBudget, 'y'))),
            "response budget exceeded; operation may have completed");
}

// One session from an empty list to a preview. The order matters: the indices used further down
// rely on two documents being open and on the first being closed later.
TEST_F(McpRootsFixture, DocumentRoundTrip) {
  const auto s = server();
  const Json empty = value_of(call(s, "session_list"));
  EXPECT_EQ(empty["active"], nullptr);
  EXPECT_EQ(empty["documents"], Json::array());

  const Json opened = call(s, "doc_open", Json{{"path", "a.png"}});
  ASSERT_FALSE(is_error(opened)) << text_of(opened);
  EXPECT_EQ(value_of(opened)["width"], 4);
  // An absolute path is accepted when it lies inside the read root. Opening the same file again
  // adds a second document instead of returning the first.
  ASSERT_FALSE(is_error(call(s, "doc_open", Json{{"path", (in.path / "a.png").string()}})));

  const Json edited = call(s, "command_run", Json{{"id", "channel.new"}});
  EXPECT_FALSE(is_error(edited)) << text_of(edited);
  EXPECT_EQ(value_of(call(s, "session_list"))["documents"].size(), 2u);

  const Json saved = call(s, "doc_save", Json{{"path", "out.png"}});
  EXPECT_FALSE(is_error(saved)) << text_of(saved);
  // The relative name is resolved against the write root, not against the directory the image was
  // read from.
  EXPECT_TRUE(std::filesystem::exists(out.path / "out.png"));

  // With two documents the valid indices are 0 and 1, so 2 is the first one out of range.
  EXPECT_EQ(text_of(call(s, "doc_select", Json{{"index", 2}})), "no document at index 2");
  EXPECT_EQ(value_of(call(s, "doc_select", Json{{"index", 0}}))["active"], 0);
  EXPECT_EQ(value_of(call(s, "doc_inspect", Json{{"index", 1}}))["width"], 4);
  const Json closed = value_of(call(s, "doc_close", Json{{"index", 0}}));
  EXPECT_EQ(closed["documents"].size(), 1u);
  // Closing index 0 moves the remaining document from 1 down to 0, so an index kept by a client is
  // stale after a close.
  EXPECT_EQ(closed["documents"][0]["index"], 0);

  const Json preview = call(s, "render_preview", Json{{"max_side", 4}});
  ASSERT_FALSE(is_error(preview)) << text_of(preview);
  EXPECT_EQ(preview["content"][0]["type"], "image");
  EXPECT_EQ(preview["content"][0]["mimeType"], "image/png");
  EXPECT_EQ(text_of(preview), "flattened preview (max side 4)");
  EXPECT_EQ(text_of(call(s, "doc_render_preview", Json{{"max_side", 4000}})),
            "automation preview side exceeds 2048 pixels");
}

TEST_F(McpRootsFixture, PathsOutsideTheRootsAreRefused) {
  const auto s = server();
  // The refusals depend on the form of the path: the backslash is rejected even though no such
  // file exists, and the absolute path because it lies outside the root.
  const std::pair<std::string, std::string> opens[] = {
      {"../a.png", "automation path rejected: parent traversal is not allowed: `../a.png`"},
      {"sub\\a.png",
       "automation path rejected: alternate separators are not allowed; use `/`: `sub\\a.png`"},
      {"/etc/passwd", "automation path rejected: absolute paths must be inside the automation "
                      "root: `/etc/passwd`"},
  };
  for (const auto &[path, text] : opens)
    EXPECT_EQ(text_of(call(s, "doc_open", Json{{"path", path}})), text);
  ASSERT_FALSE(is_error(call(s, "doc_open", Json{{"path", "a.png"}})));
  EXPECT_TRUE(text_of(call(s, "doc_save", Json{{"path", "../escape.png"}}))
                  .starts_with("automation path rejected: parent traversal is not allowed"));
  // The refusal must come before any writing, so the test also looks at the place where the file
  // would have landed.
  EXPECT_FALSE(std::filesystem::exists(out.path.parent_path() / "escape.png"));
  // Commands that would reach files with the process's own rights are refused.
  EXPECT_TRUE(text_of(call(s, "command_run",
                           Json{{"id", "file.open"}, {"params", {{"path", "/etc/passwd"}}}}))
                  .find("ambient filesystem paths") != std::string::npos);

  EXPECT_EQ(text_of(call(mcp_test::headless_server(), "doc_open", Json{{"path", "a.png"}})),
            "automation filesystem access is not granted: read authority is absent");
  // The two authorities are independent: with a read root alone, opening works while saving and
  // layer export are both refused.
  const auto read_only = mcp_test::headless_server(in.path.string());
  ASSERT_FALSE(is_error(call(read_only, "doc_open", Json{{"path", "a.png"}})));
  EXPECT_EQ(text_of(call(read_only, "doc_save", Json{{"path", "x.png"}})),
            "automation filesystem access is not granted: write authority is absent");
  EXPECT_EQ(text_of(call(read_only, "doc_export_layers", Json{{"dir", "layers"}})),
            "automation filesystem access is not granted: write authority is absent");
}

// Shows which complaint wins when several apply. This server has neither a document nor a write
// root, yet a bad option is reported first, `tgaBits` ahead of `dpxBits`, and the missing document
// comes before the missing write authority.
TEST(McpToolCall, SaveOptionChecks) {
  const auto s = mcp_test::headless_server();
  EXPECT_EQ(text_of(call(s, "doc_export")), "doc_export needs `path`");
  EXPECT_EQ(text_of(call(s, "doc_save", Json{{"tgaBits", 16}, {"dpxBits", 9}})),
            "`tgaBits` must be 24 or 32, got 16");
  EXPECT_EQ(text_of(call(s, "doc_save", Json{{"dpxBits", 9}})),
            "`dpxBits` must be 8, 10, 12 or 16, got 9");
  EXPECT_EQ(text_of(call(s, "doc_save")), "no document open");
}

TEST_F(McpRootsFixture, CommandsUnderAnAllowList) {
  auto s = server();
  auto list = automation::parse_command_allowlist("channel.*\n");
  // Set on the server before its first call; the list limits which commands may run, while
  // `doc_open` below still works under it.
  s.allow_list = std::make_shared<const automation::CommandAllowlist>(std::move(*list));
  EXPECT_EQ(text_of(call(s, "command_run", Json{{"id", "select.all"}})),
            "command `select.all` is not allowed by `--commands`");
  // The list is consulted before the command's own checks, so the missing `dir` is not what gets
  // reported.
  EXPECT_EQ(text_of(call(s, "command_run", Json{{"id", "file.export.renderVideo"}})),
            "command `file.export.renderVideo` is not allowed by `--commands`");
  // The listing is filtered as well, and the emptiness check keeps the loop below from passing
  // without having looked at anything.
  const Json listed = value_of(call(s, "command_list"));
  ASSERT_FALSE(listed.empty());
  for (const auto &entry : listed)
    EXPECT_TRUE(entry["id"].get<std::string>().starts_with("channel.")) << entry["id"];
  // doc_new runs file.new whatever the list says.
  EXPECT_NE(text_of(call(s, "doc_new", Json{{"width", 10}, {"height", 10}})),
            "command `file.new` is not allowed by `--commands`");
  ASSERT_FALSE(is_error(call(s, "doc_open", Json{{"path", "a.png"}})));

  // With `stop_on_error` off, a forbidden command counts as one failed step and the third still
  // runs, giving 2 completed and 1 failed. Results keep the order of the steps, so the message
  // sits at index 1.
  const Json batch = value_of(call(
      s, "command_batch",
      Json{{"steps", {{{"id", "channel.new"}}, {{"id", "select.all"}}, {{"id", "channel.new"}}}},
           {"stop_on_error", false}}));
  EXPECT_EQ(batch["completed"], 2);
  EXPECT_EQ(batch["failed"], 1);
  EXPECT_EQ(batch["results"][1]["error"], "command `select.all` is not allowed by `--commands`");
}

TEST_F(McpRootsFixture, BatchesAndJobs) {
  const auto s = server();
  EXPECT_EQ(value_of(call(s, "command_batch", Json{{"steps", Json::array()}})),
            Json::parse(R"({"completed": 0, "failed": 0, "results": []})"));
  ASSERT_FALSE(is_error(call(s, "doc_open", Json{{"path", "a.png"}})));
  // Without `stop_on_error` the batch ends at the first failure: the results hold the step that
  // worked and the one that failed, and nothing for the third.
  const Json stopped = value_of(call(
      s, "command_batch",
      Json{{"steps", {{{"id", "channel.new"}}, {{"id", "no.such"}}, {{"id", "channel.new"}}}}}));
  EXPECT_EQ(stopped["completed"], 1);
  EXPECT_EQ(stopped["failed"], 1);
  EXPECT_EQ(stopped["results"].size(), 2u);
  Json many = Json::array();
  // 257 is one above the maximum. The whole batch is refused, instead of the first 256 steps being
  // run.
  for (int i = 0; i < 257; ++i)
    many.push_back(Json{{"id", "channel.new"}});
  EXPECT_EQ(text_of(call(s, "command_batch", Json{{"steps", many}})),
            "batch contains 257 steps; maximum is 256");

  EXPECT_EQ(value_of(call(s, "jobs_list")), (Json{{"jobs", Json::array()}}));
  // Without a job number, having nothing to cancel is a success with a count of 0; naming a job
  // that is not running is an error. A negative number fails earlier, when the arguments are read.
  EXPECT_EQ(value_of(call(s, "jobs_cancel")), (Json{{"cancelled", 0}}));
  EXPECT_EQ(text_of(call(s, "jobs_cancel", Json{{"job", 7}})), "no running job 7");
  EXPECT_EQ(text_of(call(s, "jobs_cancel", Json{{"job", -7}})),
            "failed to deserialize parameters: invalid value: integer `-7`, expected u64");
}

// The tools exist in headless mode as well, so the caller gets an explanation that names the tool
// instead of "tool not found".
TEST(McpToolCall, GuiToolsNeedTheBridge) {
  const auto s = mcp_test::headless_server();
  for (const char *tool : {"ui_inspect", "ui_screenshot", "control_call"}) {
    const Json args =
        std::string_view(tool) == "control_call" ? Json{{"method", "x"}} : Json::object();
    EXPECT_TRUE(
        text_of(call(s, tool, args))
            .starts_with(fmt::format("`{}` drives the live GUI and needs bridge mode", tool)));
  }
  EXPECT_TRUE(text_of(call(s, "ui_set", Json{{"fields", Json::object()}})).starts_with("`ui_set`"));
}

} // namespace

namespace {

TEST(McpExportLayers, SanitisedNames) {
  // Characters such as `/`, `:` and `*` each become an underscore, and spaces and dots are trimmed
  // from both ends. If nothing is left, as with " .. ", the name is "layer". Inner spaces and
  // non-ASCII letters stay.
  const std::pair<const char *, const char *> cases[] = {{"Sky / Clouds", "Sky _ Clouds"},
                                                         {" .. ", "layer"},
                                                         {"", "layer"},
                                                         {"a:b*c", "a_b_c"},
                                                         {".hidden.", "hidden"},
                                                         {"Ébauche 2", "Ébauche 2"}};
  for (const auto &[name, sanitised] : cases)
    EXPECT_EQ(automation::sanitised_export_name(name), sanitised) << name;
}

TEST(McpExportLayers, QualityMapsOntoTheEncodersScale) {
  // The scale from 0 to 12 is stretched over 1 to 100, and values outside it are clamped. The rows
  // fit 1 + quality × 99 / 12, rounded: 6 gives 50.5 and so 51, and 1 gives 9.25 and so 9.
  const std::pair<double, int> cases[] = {{0, 1},  {6, 51}, {12, 100}, {13, 100},
                                          {-1, 1}, {1, 9},  {0.5, 5},  {11.9, 99}};
  for (const auto &[quality, encoder] : cases)
    EXPECT_EQ(automation::layer_export_quality(quality), encoder) << quality;
}

TEST_F(McpRootsFixture, ExportLayersWritesNewFilesOnly) {
  const auto s = server();
  ASSERT_FALSE(is_error(call(s, "doc_open", Json{{"path", "a.png"}})));
  const Json layers = value_of(call(s, "doc_inspect"))["layers"];
  ASSERT_EQ(layers.size(), 1u);
  // The expected name joins the document's base name, a four-digit layer number and the cleaned
  // layer name. The layer name is read from the server so that the test does not depend on what an
  // opened PNG calls its layer.
  const std::string expected = fmt::format(
      "a_0000_{}.jpg", automation::sanitised_export_name(layers[0]["name"].get<std::string>()));

  // ".JPG" works like "jpg": the leading dot is dropped and the case lowered. The nested directory
  // x/y does not exist yet and is created on the way.
  const Json exported = call(s, "doc_export_layers", Json{{"dir", "x/y"}, {"format", ".JPG"}});
  ASSERT_FALSE(is_error(exported)) << text_of(exported);
  EXPECT_EQ(value_of(exported), (Json{{"count", 1}, {"files", {"x/y/" + expected}}}));
  EXPECT_TRUE(std::filesystem::is_regular_file(out.path / "x" / "y" / expected));

  // A second run meets the file it wrote before and leaves nothing new behind.
  const std::string again =
      text_of(call(s, "doc_export_layers", Json{{"dir", "x/y"}, {"format", "jpg"}}));
  EXPECT_TRUE(
      again.starts_with("I/O: automation create export `" + expected + "` failed (AlreadyExists)"))
      << again;
  // Counts entries of any name, so a leftover partial file would show up here too.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out.path / "x" / "y"), {}), 1);

  // The write root itself is refused as a target: once the root is taken off the absolute path,
  // nothing remains.
  EXPECT_EQ(text_of(call(s, "doc_export_layers", Json{{"dir", out.path.string()}})),
            "automation path rejected: path is empty: ``");
  EXPECT_EQ(text_of(call(s, "doc_export_layers", Json{{"dir", "x/../.."}})),
            "automation path rejected: parent traversal is not allowed: `x/../..`");
  // The format ends up as the file extension, so its slash would turn the name into a path with a
  // directory in it. The check on the finished file name catches this.
  EXPECT_EQ(text_of(call(s, "doc_export_layers", Json{{"dir", "z"}, {"format", "a/b"}})),
            fmt::format("automation path rejected: export filename must be a single component: "
                        "`a_0000_{}.a/b`",
                        automation::sanitised_export_name(layers[0]["name"].get<std::string>())));
  EXPECT_EQ(text_of(call(s, "doc_export_layers", Json{{"dir", "z"}, {"index", 3}})),
            "no document at index 3");
}

} // namespace
