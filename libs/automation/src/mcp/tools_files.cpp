// The scoped file tools: doc_place and doc_import_data_sets read one file beneath the read
// root, doc_export_layers and doc_export_data_sets write new files beneath the write root. Each
// builds the engine command's parameter object from the arguments given (under the command's
// own names, the path or folder exactly as the client sent it); bridge mode sends it to the
// editor as that command, headless mode runs the session's scoped operation.
#include "mcp/tools.hpp"

#include "automation/document_choice.hpp"
#include "automation/headless_data_sets.hpp"
#include "automation/headless_place.hpp"
#include "mcp/backend_calls.hpp"
#include "mcp/export_layers.hpp"

#include <fmt/format.h>

#include <cmath>

namespace automation {
namespace {

using Json = nlohmann::json;

struct ScopedTool {
  std::string_view tool;
  std::string_view command;
  std::string_view path_key; // "path" (read) or "dir" (write)
  // argument name -> engine key
  std::vector<std::pair<std::string_view, std::string_view>> options;
};

Json finite_or_null(const Json &number) {
  const double value = number.get<double>();
  return std::isfinite(value) ? Json(value) : Json(nullptr);
}

Json engine_params(const ScopedTool &tool, const Json &args) {
  Json params = Json::object();
  for (const auto &[name, key] : tool.options) {
    const auto *value = arg(args, name);
    if (!value)
      continue;
    if (value->is_number())
      params[std::string(key)] = finite_or_null(*value);
    else if (value->is_array() && name == "center")
      params[std::string(key)] =
          Json::array({finite_or_null((*value)[0]), finite_or_null((*value)[1])});
    else
      params[std::string(key)] = *value;
  }
  return params;
}

using HeadlessOperation = AutomationResult<Json> (*)(HeadlessSession &,
                                                     std::optional<std::uint64_t>,
                                                     const std::string &, const Json &);

HeadlessOperation headless_operation(std::string_view tool) {
  if (tool == "doc_place")
    return headless_place;
  if (tool == "doc_export_layers")
    return [](HeadlessSession &session, std::optional<std::uint64_t> index, const std::string &dir,
              const Json &params) -> AutomationResult<Json> {
      // Layers to Files chooses its document like the others, before opening the folder.
      if (auto chosen = choose_document(session, index); !chosen)
        return std::unexpected(std::move(chosen.error()));
      if (session.access.kind == FileAccess::Kind::NotGranted)
        return std::unexpected(AutomationError::message(std::string(kWriteNotGranted)));
      return headless_export_layers(session, std::nullopt, dir, params);
    };
  if (tool == "doc_export_data_sets")
    return headless_export_data_sets;
  return headless_import_data_sets;
}

Json scoped_call(const McpServer &server, const ScopedTool &tool, const Json &args) {
  const std::string path = args[std::string(tool.path_key)].get<std::string>();
  Json params = engine_params(tool, args);
  if (!server.headless()) {
    params[std::string(tool.path_key)] = path;
    return run_command_on_backend(server, std::string(tool.command), params, true);
  }
  return headless_tool(server, [&](HeadlessSession &s) {
    return headless_operation(tool.tool)(s, index_arg(args), path, params);
  });
}

} // namespace

Json tool_doc_place(const McpServer &server, const Json &args, const RequestContext &) {
  static const ScopedTool tool{"doc_place",
                               "file.placeEmbedded",
                               "path",
                               {{"scale", "scale"}, {"fit", "fit"}, {"center", "center"}}};
  return scoped_call(server, tool, args);
}

Json tool_doc_export_layers(const McpServer &server, const Json &args, const RequestContext &) {
  static const ScopedTool tool{"doc_export_layers",
                               "file.export.layersToFiles",
                               "dir",
                               {{"format", "format"},
                                {"prefix", "prefix"},
                                {"visible_only", "visibleOnly"},
                                {"quality", "quality"}}};
  return scoped_call(server, tool, args);
}

Json tool_doc_export_data_sets(const McpServer &server, const Json &args, const RequestContext &) {
  static const ScopedTool tool{
      "doc_export_data_sets",
      "file.export.dataSetsAsFiles",
      "dir",
      {{"format", "format"}, {"data_sets", "dataSets"}, {"naming", "naming"}}};
  return scoped_call(server, tool, args);
}

Json tool_doc_import_data_sets(const McpServer &server, const Json &args, const RequestContext &) {
  static const ScopedTool tool{
      "doc_import_data_sets", "file.import.variableDataSets", "path", {{"delimiter", "delimiter"}}};
  return scoped_call(server, tool, args);
}

} // namespace automation
