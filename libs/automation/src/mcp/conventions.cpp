// The request handler: which protocol revision governs a request, what its metadata must hold,
// which operation answers its method, and how the answer is adapted to the revision.
#include "automation/mcp_server.hpp"

#include "mcp/call_tool.hpp"
#include "mcp/resources.hpp"
#include "mcp/server_info.hpp"
#include "mcp/tool_catalogue.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>

namespace automation {
namespace {

using Json = nlohmann::json;

constexpr std::string_view kVersionKey = "io.modelcontextprotocol/protocolVersion";
constexpr std::string_view kCapabilitiesKey = "io.modelcontextprotocol/clientCapabilities";

// The methods whose "complete" answers lose "resultType" for clients of earlier revisions.
constexpr std::array<std::string_view, 8> kListingMethods = {
    "completion/complete",      "prompts/get",    "prompts/list", "resources/list",
    "resources/templates/list", "resources/read", "tools/list",   "tools/call"};

// What govern learns about one request. dispatch reads `current_rules` and adapt reads
// `current_request`; the two can differ, because a request that never followed an initialize is
// checked by the current rules even when it names an earlier revision.
struct Governance {
  // The version the request itself carries in _meta; absent when it is missing or not a string.
  std::optional<std::string> meta_version;
  // The version that applies: the one in _meta, or else the one asked for at initialize.
  std::optional<std::string> governing;
  bool current_request = false; // governed by 2026-07-28 or later
  // True when the _meta fields were checked or the request is governed by the current revision. It
  // decides whether "ping" still exists.
  bool current_rules = false;
};

// Null when the parameters or their "_meta" are not objects, so callers test one pointer instead
// of each level. The result points into `params`.
const Json *meta_of(const Json &params) {
  if (!params.is_object())
    return nullptr;
  const auto meta = params.find("_meta");
  return meta != params.end() && meta->is_object() ? &*meta : nullptr;
}

std::optional<std::string> string_at(const Json *object, std::string_view key) {
  if (!object)
    return std::nullopt;
  const auto it = object->find(key);
  if (it != object->end() && it->is_string())
    return it->get<std::string>();
  return std::nullopt;
}

bool known_revision(std::string_view version) {
  return std::find(kProtocolRevisions.begin(), kProtocolRevisions.end(), version) !=
         kProtocolRevisions.end();
}

Json revisions_json() {
  Json list = Json::array();
  for (const auto revision : kProtocolRevisions)
    list.push_back(revision);
  return list;
}

RpcResult method_not_found(std::string_view method) {
  return std::unexpected(JsonRpcError{kMethodNotFound, std::string(method), {}});
}

// Checks B.1 to B.4; an error when the request may not be served.
std::expected<Governance, JsonRpcError> govern(std::string_view method, const Json &params,
                                               const RequestContext &context) {
  Governance g;
  const Json *meta = meta_of(params);
  g.meta_version = string_at(meta, kVersionKey);
  g.governing = g.meta_version;
  if (!g.governing && context.initialize_params)
    g.governing = string_at(context.initialize_params.get(), "protocolVersion");
  // Revisions are dates written year first, so comparing the strings orders them by time:
  // "2025-11-25" comes before "2026-07-28".
  g.current_request = g.governing && *g.governing >= kCurrentRevision;
  if (g.meta_version && !known_revision(*g.meta_version))
    return std::unexpected(
        JsonRpcError{kUnsupportedVersion, "Unsupported protocol version",
                     std::make_shared<const Json>(
                         Json{{"requested", *g.meta_version}, {"supported", revisions_json()}})});
  // The _meta fields are required for discovery, for requests without an earlier initialize, and
  // for those naming the current revision or later. After an initialize with "2025-11-25", a
  // "tools/list" without _meta is not checked and follows the earlier rules.
  const bool checked = method == "server/discover" || !context.initialize_params ||
                       (g.meta_version && *g.meta_version >= kCurrentRevision);
  if (checked) {
    // Missing fields are collected first, so one error names both when both are absent.
    std::vector<std::string_view> missing;
    if (!g.meta_version)
      missing.push_back(kVersionKey);
    const auto capabilities = meta ? meta->find(kCapabilitiesKey) : Json::const_iterator{};
    // `!meta` must come first: without a _meta object the iterator is only a default one, and
    // meta->end() would dereference null.
    if (!meta || capabilities == meta->end() || !capabilities->is_object())
      missing.push_back(kCapabilitiesKey);
    if (!missing.empty())
      return std::unexpected(
          JsonRpcError{kInvalidParams,
                       fmt::format("request _meta is missing or has malformed required fields: {}",
                                   fmt::join(missing, ", ")),
                       {}});
  }
  g.current_rules = checked || g.current_request;
  return g;
}

Json initialize_answer(const Json &params) {
  return Json{{"capabilities", server_capabilities()},
              {"instructions", server_instructions()},
              {"protocolVersion", agreed_revision(params)},
              {"serverInfo", server_identity()}};
}

RpcResult dispatch(const McpServer &server, std::string_view method, const Json &params,
                   const RequestContext &context, const Governance &g) {
  // Under the current rules "ping" is answered as an unknown method; earlier clients get an empty
  // object.
  if (method == "ping")
    return g.current_rules ? method_not_found(method) : RpcResult(Json::object());
  if (method == "server/discover")
    return Json{{"capabilities", server_capabilities()},
                {"instructions", server_instructions()},
                {"resultType", "complete"},
                {"serverInfo", server_identity()},
                {"supportedVersions", revisions_json()}};
  if (method == "tools/list")
    return Json{{"cacheScope", "private"},
                {"resultType", "complete"},
                {"tools", server.catalogue->listing},
                {"ttlMs", 600000}};
  if (method == "tools/call")
    return call_tool(server, params, context);
  if (method == "resources/list")
    return list_resources();
  if (method == "resources/read")
    return read_resource(server, params, context);
  if (method == "resources/templates/list")
    return Json{{"resourceTemplates", Json::array()}, {"resultType", "complete"}};
  if (method == "prompts/list")
    return Json{{"prompts", Json::array()}, {"resultType", "complete"}};
  if (method == "completion/complete")
    return Json{{"completion", {{"hasMore", false}, {"values", Json::array()}}},
                {"resultType", "complete"}};
  return method_not_found(method);
}

// Fits a finished answer to the client's revision, so the operations in dispatch can build the
// current form only. Requests without a governing version are treated like earlier ones and lose
// "resultType" too.
RpcResult adapt(std::string_view method, RpcResult answer, const Governance &g) {
  if (answer && !g.current_request && answer->is_object() &&
      std::find(kListingMethods.begin(), kListingMethods.end(), method) != kListingMethods.end())
    answer->erase("resultType");
  // From the current revision on, a resource that was not found is reported with the
  // invalid-parameters code; earlier clients keep the separate code. The message stays the same.
  if (!answer && answer.error().code == kResourceNotFound && g.governing &&
      *g.governing >= kCurrentRevision)
    answer.error().code = kInvalidParams;
  return answer;
}

} // namespace

// Chooses the version for the initialize answer. An earlier known revision is echoed back, while a
// missing or unknown one gives "2025-11-25". The current revision gives that too, since it is not
// agreed through initialize but named in each request's _meta.
std::string agreed_revision(const Json &initialize_params) {
  const auto asked = string_at(&initialize_params, "protocolVersion");
  if (asked && known_revision(*asked) && *asked != kCurrentRevision)
    return *asked;
  return "2025-11-25";
}

RpcResult handle_request(const McpServer &server, std::string_view method, const Json &params,
                         const RequestContext &context) {
  try {
    // Answered before govern, so an initialize request needs no _meta fields and is not refused
    // for its version.
    if (method == "initialize")
      return initialize_answer(params.is_object() ? params : Json::object());
    auto governance = govern(method, params, context);
    if (!governance)
      return std::unexpected(std::move(governance.error()));
    return adapt(method, dispatch(server, method, params, context, *governance), *governance);
  } catch (const std::exception &e) {
    // Exceptions that an operation lets through end here as an internal error, so the caller gets
    // an RpcResult for them as well.
    return std::unexpected(JsonRpcError{kInternalError, e.what(), {}});
  }
}

} // namespace automation
