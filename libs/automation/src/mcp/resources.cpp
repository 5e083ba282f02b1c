/*
 * Answers the two MCP resource calls: a fixed listing, and a read that delegates to a tool
 * handler. The URI selects the handler, whose tool result is then unpacked: its text blocks become
 * either the resource text or the message of a JSON-RPC error. Nothing is stored between reads, so
 * each one reflects the backend at that moment.
 */
#include "mcp/resources.hpp"

#include "mcp/tools.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace automation {
namespace {

using Json = nlohmann::json;

constexpr std::string_view kDocumentUri = "lumivandre://document";
constexpr std::string_view kCommandsUri = "lumivandre://commands";

Json resource(std::string_view uri, std::string_view name, std::string_view title,
              std::string_view description) {
  return Json{{"description", description},
              {"mimeType", "application/json"},
              {"name", name},
              {"title", title},
              {"uri", uri}};
}

// Joins the text blocks with a newline and skips other kinds: texts "a" and "b" give "a\nb", and
// no text block gives an empty string. The result must have "content", because operator[] on a
// const object does not insert a missing key.
std::string resource_text(const Json &result) {
  std::string text;
  bool first = true;
  for (const auto &block : result["content"])
    if (block.value("type", "") == "text") {
      text += (first ? "" : "\n") + block.value("text", "");
      first = false;
    }
  return text;
}

} // namespace

Json list_resources() {
  // The inner list stays a JSON array because its elements are objects; nlohmann turns a braced
  // list into an object only when each element is a [string, value] pair.
  return Json{{"cacheScope", "private"},
              {"resources",
               {resource(kDocumentUri, "document", "Active document",
                         "Live doc_inspect state, or an empty session."),
                resource(kCommandsUri, "commands", "Command catalog",
                         "Live command_list including enabled state.")}},
              {"resultType", "complete"},
              {"ttlMs", 600000}};
}

RpcResult read_resource(const McpServer &server, const Json &params,
                        const RequestContext &context) {
  const auto uri = params.find("uri");
  if (uri == params.end() || !uri->is_string())
    return std::unexpected(JsonRpcError{kInvalidParams, "missing field `uri`", {}});
  const std::string &text = uri->get_ref<const std::string &>();
  Json result;
  if (text == kDocumentUri)
    result = tool_doc_inspect(server, Json::object(), context);
  else if (text == kCommandsUri)
    result = tool_command_list(server, Json::object(), context);
  else
    return std::unexpected(
        JsonRpcError{kResourceNotFound, fmt::format("unknown resource `{}`", text), {}});
  // Tool failures arrive as ordinary results flagged isError, so they have to be turned into an
  // RPC error here or a client would take the error text for the resource.
  if (result.value("isError", false))
    return std::unexpected(JsonRpcError{kInternalError, resource_text(result), {}});
  // A ttlMs of 0 goes with live content, whereas the constant listing allows 600000.
  return Json{
      {"cacheScope", "private"},
      {"contents",
       {{{"mimeType", "application/json"}, {"text", resource_text(result)}, {"uri", text}}}},
      {"resultType", "complete"},
      {"ttlMs", 0}};
}

} // namespace automation
