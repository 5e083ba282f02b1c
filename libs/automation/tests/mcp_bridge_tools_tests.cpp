/*
 * Drives the MCP tools in bridge mode against a FakeBridge that takes the editor's place. A tool
 * call goes through the server, is recorded in `sent` if it is forwarded, and is answered by
 * `reply` where a test sets one; the server then turns that answer into the tool's result. The
 * tests look at both ends of this path: the exact request that leaves, and what becomes of
 * replies, errors and PNG data. Refused calls must leave `sent` empty. Each test gets a new editor
 * and server, so `sent` counts only the calls of that test.
 */
#include "mcp/png_fit.hpp"
#include "mcp_test_support.hpp"

#include "automation/headless_render.hpp"
#include "codecs/decode.hpp"
#include "codecs/flat_image.hpp"
#include "codecs/save.hpp"

#include <gtest/gtest.h>

namespace {

using mcp_test::call;
using mcp_test::FakeBridge;
using mcp_test::is_error;
using mcp_test::Json;
using mcp_test::text_of;
using mcp_test::value_of;

// `editor` must be declared before `server`, because members are initialized in that order and the
// server is built from it. Sharing the pointer lets a test read what the server sent and change
// the reply between calls.
struct McpBridgeFixture : ::testing::Test {
  std::shared_ptr<FakeBridge> editor = std::make_shared<FakeBridge>();
  automation::McpServer server = mcp_test::bridge_server(editor);

  // Replaces the server's list for the calls that follow. The patterns must be valid, since the
  // parsed list is taken out without a look at the error.
  void allow(const char *patterns) {
    auto list = automation::parse_command_allowlist(patterns);
    server.allow_list = std::make_shared<const automation::CommandAllowlist>(std::move(*list));
  }
};

TEST(McpBridgeServer, AddressAndTokenChecks) {
  // Ignores its arguments and cannot fail, so a refusal below comes from the address and token
  // checks and not from a connection.
  const auto make = [](std::string, std::string) -> std::shared_ptr<automation::McpBridge> {
    return std::make_shared<FakeBridge>();
  };
  const std::string token(64, 'F');
  // An IPv6 address passes with or without brackets, and the port may be left out.
  for (const char *address : {"127.0.0.1:1", "localhost:1", "[::1]:1", "::1:1", "localhost"})
    EXPECT_TRUE(automation::mcp_server_bridge(address, token, make)) << address;
  EXPECT_EQ(automation::mcp_server_bridge("10.0.0.1:1", token, make).error(),
            "bridge address must be loopback, got `10.0.0.1:1`");
  // One character short here; the next check has the right length but a letter outside the
  // hexadecimal digits.
  EXPECT_EQ(automation::mcp_server_bridge("127.0.0.1:1", std::string(63, 'a'), make).error(),
            "control token must contain exactly 64 hexadecimal characters");
  EXPECT_FALSE(automation::mcp_server_bridge("127.0.0.1:1", std::string(64, 'g'), make));
}

TEST_F(McpBridgeFixture, RequestsAreForwarded) {
  // Null `modifiers` and `button` count as not given: the request carries `events` alone.
  ASSERT_FALSE(is_error(
      call(server, "ui_pointer",
           Json{{"events", {{{"x", 1}, {"y", 2}}}}, {"modifiers", nullptr}, {"button", nullptr}})));
  // The content of `fields` becomes the params themselves, without the wrapper.
  ASSERT_FALSE(is_error(call(server, "ui_set", Json{{"fields", {{"zoom", 2}}}})));
  // Sent as the command `file.placeEmbedded` with the path untouched, backslash included; `index`
  // does not reach the editor.
  ASSERT_FALSE(is_error(call(server, "doc_place", Json{{"path", "..\\x.png"}, {"index", 3}})));
  ASSERT_FALSE(is_error(call(server, "command_run", Json{{"id", "layer.new.layer"}})));
  ASSERT_FALSE(is_error(call(server, "doc_inspect")));
  ASSERT_EQ(editor->sent.size(), 5u);
  EXPECT_EQ(editor->sent[0].method, "ui.pointer");
  EXPECT_EQ(editor->sent[0].params, Json::parse(R"({"events": [{"x": 1, "y": 2}]})"));
  EXPECT_EQ(editor->sent[1].params, (Json{{"zoom", 2}}));
  EXPECT_EQ(editor->sent[2].params,
            Json::parse(R"({"command": "file.placeEmbedded", "params": {"path": "..\\x.png"},
                            "wait": true})"));
  EXPECT_EQ(editor->sent[3].params,
            Json::parse(R"({"command": "layer.new.layer", "params": {}, "wait": true})"));
  EXPECT_FALSE(editor->sent[3].read);
  // An inspection is marked as a read and has no `wait` member, while the command before it waits
  // and is not a read.
  EXPECT_EQ(editor->sent[4].params,
            Json::parse(R"({"command": "document.inspect", "params": {}})"));
  EXPECT_TRUE(editor->sent[4].read);
  // In bridge mode bad command_run arguments are a tool error, not a JSON-RPC error.
  EXPECT_EQ(text_of(call(server, "command_run", Json{{"id", 5}})),
            "failed to deserialize parameters: invalid type: integer `5`, expected a string");
}

TEST_F(McpBridgeFixture, RefusalsSendNothing) {
  // An index of 0 is refused like any other here: what counts is that the argument is given, not
  // its value.
  EXPECT_EQ(text_of(call(server, "doc_select", Json{{"index", 0}})),
            "`doc_select` is only available in headless mode (in the GUI use the window/tab UI "
            "or control_call)");
  EXPECT_EQ(text_of(call(server, "doc_save", Json{{"format", "png"}, {"index", 0}})),
            "bridge mode saves with the app's current settings; `format`, `index` need headless "
            "mode");
  EXPECT_EQ(text_of(call(server, "render_preview", Json{{"index", 0}})),
            "`index` is only supported in headless mode; bridge previews capture the app window");
  EXPECT_EQ(text_of(call(server, "ui_screenshot", Json{{"max_side", 2049}})),
            "automation preview side exceeds 2048 pixels");
  allow("select.all\n");
  EXPECT_EQ(text_of(call(server, "control_call",
                         Json{{"method", "engine.execute"},
                              {"params", {{"id", "filter.blur.gaussianBlur"}}}})),
            "command `filter.blur.gaussianBlur` is not allowed by `--commands`");
  // The first step is allowed, yet the whole batch is refused, so the editor never runs half of
  // it.
  EXPECT_EQ(
      text_of(call(server, "control_call", Json::parse(R"({"method": "batch", "params": {"steps": [
                           {"command": "select.all"},
                           {"method": "engine.execute", "params": {"command": "file.close"}}]}})"))),
      "command `file.close` is not allowed by `--commands`");
  EXPECT_EQ(text_of(call(server, "ui_menu_invoke", Json{{"id", "layer.new.layer"}})),
            "command `layer.new.layer` is not allowed by `--commands`");
  // Covers every refusal above at once, which is why the call that does go through comes after it.
  EXPECT_TRUE(editor->sent.empty());
  // A dialog that is not a command dialog is not judged.
  EXPECT_FALSE(is_error(call(server, "control_call",
                             Json{{"method", "ui.dialog.open"},
                                  {"params", {{"command", "file.close"}, {"kind", "about"}}}})));
  EXPECT_EQ(editor->sent.size(), 1u);
}

TEST_F(McpBridgeFixture, SaveSendsWhatTheEditorTakes) {
  // `tiffLayers` set to false is accepted without an error but left out of the request; only
  // `tgaBits` is sent.
  ASSERT_FALSE(is_error(call(server, "doc_save", Json{{"tiffLayers", false}, {"tgaBits", 32}})));
  ASSERT_EQ(editor->sent.size(), 1u);
  EXPECT_EQ(editor->sent[0].method, "app.save");
  EXPECT_EQ(editor->sent[0].params, (Json{{"tgaBits", 32}}));
}

TEST_F(McpBridgeFixture, CommandListsAreFiltered) {
  allow("layer.*\n");
  // One allowed id, one refused id and one entry without an id; with a list in force, only the
  // first may remain.
  const Json entries = Json::parse(
      R"([{"id": "layer.new.layer", "enabled": "yes"}, {"id": "select.all"}, {"label": "x"}])");
  editor->reply = [&](const std::string &, const Json &) -> automation::AutomationResult<Json> {
    return Json{{"commands", entries}, {"version", 1}};
  };
  // The enabled value is the text "yes" and not a boolean, and `enabled_only` still keeps the
  // entry.
  EXPECT_EQ(value_of(call(server, "command_list", Json{{"enabled_only", true}})),
            Json::parse(R"([{"id": "layer.new.layer", "enabled": "yes"}])"));
  // The raw call keeps the object around the list, `version` included, where `command_list` gives
  // the bare array.
  EXPECT_EQ(value_of(call(server, "control_call", Json{{"method", "engine.commands"}})),
            Json::parse(R"({"commands": [{"id": "layer.new.layer", "enabled": "yes"}],
                            "version": 1})"));
  // A reply without the expected shape turns into an empty list, so nothing unfiltered gets
  // through.
  editor->reply = [](const std::string &, const Json &) -> automation::AutomationResult<Json> {
    return Json("text");
  };
  EXPECT_EQ(value_of(call(server, "control_call", Json{{"method", "engine.commands"}})),
            Json::array());
  EXPECT_EQ(value_of(call(server, "command_list")), Json::array());
}

TEST_F(McpBridgeFixture, EditorErrorsAndScreenshots) {
  editor->reply = [](const std::string &, const Json &) -> automation::AutomationResult<Json> {
    return std::unexpected(
        automation::AutomationError{automation::AutomationError::Kind::App, "busy", {}});
  };
  EXPECT_EQ(text_of(call(server, "jobs_list")), "app: busy");
  // A number in place of the text counts as no PNG data. The next reply is text, but `*` is not a
  // base64 character, so it fails later, in decoding.
  editor->reply = [](const std::string &, const Json &) -> automation::AutomationResult<Json> {
    return Json{{"base64", 42}};
  };
  EXPECT_EQ(text_of(call(server, "ui_screenshot")),
            "app screenshot response did not contain PNG data");
  editor->reply = [](const std::string &, const Json &) -> automation::AutomationResult<Json> {
    return Json{{"base64", "iVBO*"}};
  };
  EXPECT_TRUE(text_of(call(server, "ui_screenshot")).starts_with("app screenshot data: "));
}

} // namespace

namespace {

// Makes a PNG of one flat colour with four bytes per pixel. Widening `width` first keeps the
// product from being computed in 32 bits. The checks are EXPECT because ASSERT cannot be used in a
// function that returns a value.
std::string window_png_base64(std::uint32_t width, std::uint32_t height) {
  auto image = codecs::new_flat_image(
      width, height, codecs::ChannelLayout::Rgba,
      {codecs::SampleType::U8, std::vector<std::uint8_t>(std::size_t{width} * height * 4, 90)});
  EXPECT_TRUE(image);
  auto png = codecs::save_image(*image, codecs::ImageFormat::Png, {});
  EXPECT_TRUE(png);
  return automation::base64_encode(*png);
}

// Decodes the picture instead of reading a size from the result, so it also proves that the data
// is a readable PNG.
std::pair<std::uint32_t, std::uint32_t> image_size(const Json &result) {
  auto bytes = automation::base64_decode(result["content"][0]["data"].get<std::string>());
  EXPECT_TRUE(bytes);
  auto image = codecs::decode_image(*bytes, codecs::ImageFormat::Png, {});
  EXPECT_TRUE(image);
  return {image->width, image->height};
}

TEST_F(McpBridgeFixture, ScreenshotsAreShrunkByTruncation) {
  // 1920 by 1080 scales to exactly 1024 by 576. For 1919 the height is 1080 * 1024 / 1919 = 576.3,
  // cut to 576, and the width must come out as 1023: a value just short of 1024 is cut, not
  // rounded.
  for (const auto &[width, expected] : {std::pair{1920u, 1024u}, std::pair{1919u, 1023u}}) {
    const std::string data = window_png_base64(width, 1080);
    // Refers to `data` of this pass of the loop, so both calls have to happen before the pass
    // ends.
    editor->reply = [&](const std::string &, const Json &) -> automation::AutomationResult<Json> {
      return Json{{"base64", data}};
    };
    const Json preview = call(server, "render_preview");
    ASSERT_FALSE(is_error(preview)) << text_of(preview);
    EXPECT_EQ(image_size(preview), std::make_pair(expected, 576u));
    EXPECT_EQ(text_of(preview), "screenshot of the live app window");
    // ui_screenshot without a side keeps the window's size.
    EXPECT_EQ(image_size(call(server, "ui_screenshot")), std::make_pair(width, 1080u));
  }
}

TEST_F(McpBridgeFixture, ResourceReadsOfFailingToolsAreInternalErrors) {
  editor->reply = [](const std::string &, const Json &) -> automation::AutomationResult<Json> {
    return std::unexpected(
        automation::AutomationError{automation::AutomationError::Kind::App, "busy", {}});
  };
  // A failing tool call is a result marked as an error, but a resource read has no such form, so
  // the same text arrives as a JSON-RPC error.
  auto read = mcp_test::request(server, "resources/read", Json{{"uri", "lumivandre://commands"}});
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().code, automation::kInternalError);
  EXPECT_EQ(read.error().message, "app: busy");
}

} // namespace
