/*
 * Pins the protocol side of the MCP server: agreeing on a revision, the metadata a request must
 * carry, which methods are served, and the shape of the tool and resource listings. The state of
 * the connection is not kept in the server but passed with each request as a context; where a test
 * gives none, the default acts like a connection initialized with an earlier revision. A version
 * in the request's `_meta` outranks that context, so one server can answer the same method in two
 * ways. The schema test calls the inlining helper directly.
 */
#include "mcp/tool_catalogue.hpp"
#include "mcp_test_support.hpp"

#include <gtest/gtest.h>

namespace {

using mcp_test::Json;
using mcp_test::request;

// The least metadata the current revision accepts: the version and the client capabilities, which
// may be empty but must be there.
const Json kCurrentMeta{{"io.modelcontextprotocol/clientCapabilities", Json::object()},
                        {"io.modelcontextprotocol/protocolVersion", "2026-07-28"}};

TEST(McpConventions, InitializeAgreesOnAnEarlierRevision) {
  const auto server = mcp_test::headless_server();
  // An earlier revision the server knows is agreed as asked. The current one is not agreed through
  // "initialize", and neither is an unknown one; both get 2025-11-25, the newest of the earlier
  // revisions.
  const std::pair<const char *, const char *> asked[] = {
      {"2025-03-26", "2025-03-26"}, {"2026-07-28", "2025-11-25"}, {"2099-01-01", "2025-11-25"}};
  for (const auto &[version, agreed] : asked) {
    // The empty context stands for a connection that has not been initialized yet.
    auto answer = request(server, "initialize", Json{{"protocolVersion", version}},
                          automation::RequestContext{});
    ASSERT_TRUE(answer);
    EXPECT_EQ((*answer)["protocolVersion"], agreed);
    EXPECT_EQ((*answer)["capabilities"], Json::parse(R"({"resources": {}, "tools": {}})"));
    EXPECT_EQ((*answer)["serverInfo"], Json::parse(R"({"name": "Sorvanta", "version": "0.10.0"})"));
    // Pins the length only, so any edit of the instructions that changes it has to update this
    // number.
    EXPECT_EQ((*answer)["instructions"].get<std::string>().size(), 484u);
  }
  // The bridge server describes itself identically.
  auto bridge = mcp_test::bridge_server(std::make_shared<mcp_test::FakeBridge>());
  const Json params{{"protocolVersion", "2025-06-18"}};
  EXPECT_EQ(*request(bridge, "initialize", params), *request(server, "initialize", params));
}

TEST(McpConventions, PingAndRevisionRules) {
  const auto server = mcp_test::headless_server();
  EXPECT_EQ(request(server, "ping"), Json::object());
  // The current revision has no "ping", so the same request that just succeeded is now an unknown
  // method.
  const auto current = mcp_test::initialized_context("2026-07-28");
  auto refused = request(server, "ping", Json::object(), current);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, automation::kMethodNotFound);
  EXPECT_EQ(refused.error().message, "ping");
  // The meta version decides, and earlier revisions need no metadata.
  EXPECT_EQ(request(server, "ping",
                    Json{{"_meta", {{"io.modelcontextprotocol/protocolVersion", "2025-06-18"}}}},
                    current),
            Json::object());

  // The version is there, so the error names only the capabilities. "server/discover" below is
  // sent without metadata and names both fields: it needs them even on a connection of an earlier
  // revision.
  auto incomplete =
      request(server, "tools/list",
              Json{{"_meta", {{"io.modelcontextprotocol/protocolVersion", "2026-07-28"}}}});
  ASSERT_FALSE(incomplete);
  EXPECT_EQ(incomplete.error().code, automation::kInvalidParams);
  EXPECT_EQ(incomplete.error().message, "request _meta is missing or has malformed required "
                                        "fields: io.modelcontextprotocol/clientCapabilities");
  auto discover = request(server, "server/discover");
  ASSERT_FALSE(discover);
  EXPECT_EQ(discover.error().message,
            "request _meta is missing or has malformed required fields: "
            "io.modelcontextprotocol/protocolVersion, io.modelcontextprotocol/clientCapabilities");
  auto discovered = request(server, "server/discover", Json{{"_meta", kCurrentMeta}});
  ASSERT_TRUE(discovered);
  EXPECT_EQ((*discovered)["supportedVersions"].size(), 5u);

  // A well-formed but unknown version has its own error code, and its data gives the client what
  // it needs to try again: the version it asked for and the supported ones, with the current
  // revision last.
  auto unknown =
      request(server, "tools/list",
              Json{{"_meta", {{"io.modelcontextprotocol/protocolVersion", "2030-01-01"}}}});
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().code, automation::kUnsupportedVersion);
  EXPECT_EQ((*unknown.error().data)["requested"], "2030-01-01");
  EXPECT_EQ((*unknown.error().data)["supported"].back(), "2026-07-28");

  // Before "initialize" only requests with the current revision's metadata are served.
  auto stateless = request(server, "tools/list", Json::object(), automation::RequestContext{});
  ASSERT_FALSE(stateless);
  EXPECT_EQ(stateless.error().code, automation::kInvalidParams);
  EXPECT_TRUE(
      request(server, "tools/list", Json{{"_meta", kCurrentMeta}}, automation::RequestContext{}));
}

TEST(McpConventions, MethodsNotServed) {
  const auto server = mcp_test::headless_server();
  for (const char *method :
       {"tasks/get", "tasks/update", "tasks/cancel", "resources/subscribe", "resources/unsubscribe",
        "subscriptions/listen", "prompts/get", "logging/setLevel", "no/such/method"}) {
    auto answer = request(server, method);
    ASSERT_FALSE(answer) << method;
    EXPECT_EQ(answer.error().code, automation::kMethodNotFound);
    EXPECT_EQ(answer.error().message, method);
    EXPECT_FALSE(answer.error().data);
  }
  // The server has no prompts or templates, but listing them gives an empty list instead of an
  // error, unlike "prompts/get" above.
  EXPECT_EQ(request(server, "prompts/list"), (Json{{"prompts", Json::array()}}));
  EXPECT_EQ(request(server, "resources/templates/list"),
            (Json{{"resourceTemplates", Json::array()}}));
}

TEST(McpConventions, ToolListing) {
  const auto server = mcp_test::headless_server();
  // The cursor is ignored: all 25 tools come on one page, so there is no `nextCursor` either.
  auto listed = request(server, "tools/list", Json{{"cursor", "x"}});
  ASSERT_TRUE(listed);
  EXPECT_FALSE(listed->contains("resultType"));
  EXPECT_FALSE(listed->contains("nextCursor"));
  EXPECT_EQ((*listed)["ttlMs"], 600000);
  EXPECT_EQ((*listed)["cacheScope"], "private");
  const Json &tools = (*listed)["tools"];
  ASSERT_EQ(tools.size(), 25u);
  std::vector<std::string> names;
  for (const auto &tool : tools) {
    names.push_back(tool["name"]);
    // Searching the dumped text finds a leftover reference at any depth of the schema.
    const std::string schema = tool["inputSchema"].dump();
    EXPECT_EQ(schema.find("$defs"), std::string::npos) << tool["name"];
    EXPECT_EQ(schema.find("$ref"), std::string::npos) << tool["name"];
    EXPECT_FALSE(tool["inputSchema"].contains("title"));
    EXPECT_EQ(tool["inputSchema"]["additionalProperties"], false);
    EXPECT_EQ(tool["annotations"]["title"], tool["title"]);
  }
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  EXPECT_EQ(names.front(), "command_batch");
  EXPECT_EQ(names.back(), "ui_set");
  // The name must be in the listing, because the result of the search is dereferenced without a
  // check. Returns a copy.
  const auto tool = [&](std::string_view name) {
    return *std::find_if(tools.begin(), tools.end(),
                         [&](const Json &t) { return t["name"] == name; });
  };
  EXPECT_EQ(tool("session_list")["inputSchema"],
            Json::parse(R"({"additionalProperties": false, "properties": {}, "type": "object"})"));
  EXPECT_EQ(tool("doc_save")["inputSchema"], tool("doc_export")["inputSchema"]);
  EXPECT_EQ(tool("doc_render_preview")["title"], "Doc render preview");
  // The hints are set tool by tool and cannot be guessed from the name: `jobs_list` counts as
  // destructive, `doc_new` does not.
  EXPECT_EQ(tool("jobs_list")["annotations"]["destructiveHint"], true);
  EXPECT_EQ(tool("doc_new")["annotations"]["destructiveHint"], false);
  EXPECT_EQ(tool("doc_new")["annotations"]["readOnlyHint"], false);
  EXPECT_EQ(tool("command_list")["annotations"]["readOnlyHint"], true);
  // Any-value members are listed as {} plus what sits beside them; sub-records written out.
  EXPECT_EQ(tool("ui_set")["inputSchema"]["properties"]["fields"].size(), 1u);
  EXPECT_EQ(tool("ui_pointer")["inputSchema"]["properties"]["events"]["items"]["required"],
            Json::array({"x", "y"}));
  EXPECT_EQ(tool("command_batch")["inputSchema"]["properties"]["steps"]["items"]["required"],
            Json::array({"id"}));

  // Only the metadata differs from the first listing, and it alone brings in `resultType`.
  auto current = request(server, "tools/list", Json{{"_meta", kCurrentMeta}});
  ASSERT_TRUE(current);
  EXPECT_EQ((*current)["resultType"], "complete");
}

TEST(McpConventions, SchemaReferenceInlining) {
  // `Node` refers to itself and would expand forever without a depth limit. `Any` is the schema
  // `true`, which accepts every value, just as `{}` does.
  Json defs{
      {"Node",
       Json::parse(R"({"type": "object", "properties": {"next": {"$ref": "#/$defs/Node"}}})")},
      {"Any", true}};
  // Four cases: a reference with a member beside it, which must survive; one without a definition,
  // which stays as it is; one that leads to `true`; and a plain `true`. The last two are both
  // written as `{}`.
  Json schema = Json::parse(
      R"({"properties": {"a": {"$ref": "#/$defs/Node", "description": "mine"},
                         "b": {"$ref": "#/$defs/Missing"}, "c": {"$ref": "#/$defs/Any"},
                         "d": true}})");
  automation::inline_schema_refs(schema, defs);
  EXPECT_EQ(schema["properties"]["a"]["description"], "mine");
  EXPECT_EQ(schema["properties"]["b"], (Json{{"$ref", "#/$defs/Missing"}}));
  EXPECT_EQ(schema["properties"]["c"], Json::object());
  EXPECT_EQ(schema["properties"]["d"], Json::object());
  // A definition that refers to itself is written out 32 levels deep; the 33rd keeps its $ref.
  const Json *level = &schema["properties"]["a"];
  int depth = 0;
  // `a` itself is the first written-out level, so 32 steps through `next` end at the 33rd, which
  // has no `properties` and stops the loop.
  while (level->contains("properties")) {
    level = &(*level)["properties"]["next"];
    ++depth;
  }
  EXPECT_EQ(depth, 32);
  EXPECT_EQ(*level, (Json{{"$ref", "#/$defs/Node"}}));
}

TEST(McpConventions, Resources) {
  const auto server = mcp_test::headless_server();
  auto listed = request(server, "resources/list");
  ASSERT_TRUE(listed);
  EXPECT_EQ((*listed)["resources"][0]["uri"], "lumivandre://document");
  EXPECT_EQ((*listed)["resources"][1]["uri"], "lumivandre://commands");
  EXPECT_EQ((*listed)["ttlMs"], 600000);

  auto document = request(server, "resources/read", Json{{"uri", "lumivandre://document"}});
  ASSERT_TRUE(document);
  // A listing may be kept for 600000 ms, which is ten minutes, but the content of a document can
  // change at any time, so it gets 0.
  EXPECT_EQ((*document)["ttlMs"], 0);
  const Json &content = (*document)["contents"][0];
  EXPECT_EQ(content["mimeType"], "application/json");
  // The content is JSON carried as text and has to be parsed again; `document` is null while
  // nothing is open.
  EXPECT_EQ(Json::parse(content["text"].get<std::string>())["document"], nullptr);

  // URIs are compared exactly: another case or a trailing slash makes an unknown resource.
  for (const char *uri : {"lumivandre://Document", "lumivandre://document/"}) {
    auto unknown = request(server, "resources/read", Json{{"uri", uri}});
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().code, automation::kResourceNotFound);
    EXPECT_EQ(unknown.error().message, fmt::format("unknown resource `{}`", uri));
    // The same unknown URI gets a different code under the current revision, which reports it as
    // invalid params.
    auto current = request(server, "resources/read", Json{{"_meta", kCurrentMeta}, {"uri", uri}});
    ASSERT_FALSE(current);
    EXPECT_EQ(current.error().code, automation::kInvalidParams);
  }
}

} // namespace
