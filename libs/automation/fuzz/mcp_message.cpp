// MCP lines from a client: the transport's JSON check, the JSON-RPC session of a headless
// server without file access, and the reading of every parameter record must answer every
// input without a crash, each output line being one JSON object.

#include "automation/automation_roots.hpp"
#include "automation/mcp_records.hpp"
#include "automation/mcp_transport.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

constexpr std::array<std::string_view, 19> kRecords = {
    "OpenParams",           "PlaceParams",  "ExportLayersParams", "ExportDataSetsParams",
    "ImportDataSetsParams", "NewParams",    "SaveParams",         "DocIndex",
    "PreviewParams",        "SelectParams", "ListParams",         "RunParams",
    "JobCancelParams",      "BatchParams",  "ScreenshotParams",   "PointerParams",
    "UiSetParams",          "MenuParams",   "ControlParams"};

void expect_object_line(const std::string &line) {
  const auto parsed = nlohmann::json::parse(line, nullptr, false);
  if (!parsed.is_object())
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static const automation::McpServer server =
      automation::mcp_server_headless(std::make_shared<const automation::AutomationRoots>());
  const std::string_view line(reinterpret_cast<const char *>(data), size);
  if (auto reply = automation::mcp_parse_error_line(line)) {
    expect_object_line(*reply);
    return 0;
  }
  {
    automation::McpSession session(server, expect_object_line);
    session.receive(
        R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-06-18"}})");
    session.receive(line);
  }
  const auto arguments = nlohmann::json::parse(line, nullptr, false);
  for (const auto name : kRecords)
    (void)automation::read_record(*automation::find_record(name), arguments);
  return 0;
}
