// session_list, doc_new, doc_open, doc_select, doc_close, doc_inspect, doc_save, doc_export.
#include "mcp/tools.hpp"

#include "automation/headless_save.hpp"
#include "engine/save_bits_params.hpp"
#include "engine/save_options_params.hpp"
#include "mcp/backend_calls.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace automation {
namespace {

using Json = nlohmann::json;

// The counterpart of gui_only(): refuses a tool in bridge mode and tells the client what to use
// instead.
Json headless_only(std::string_view tool) {
  return tool_error(fmt::format("`{}` is only available in headless mode (in the GUI use the "
                                "window/tab UI or control_call)",
                                tool));
}

// An absent argument gives nullopt, which callers pass on so that the save code can tell "not
// given" from a value. get() throws on another type, so the arguments must already have been read
// against the tool's record.
std::optional<std::string> text_arg(const Json &args, std::string_view name) {
  if (const auto *value = arg(args, name))
    return value->get<std::string>();
  return std::nullopt;
}

std::optional<std::uint64_t> unsigned_arg(const Json &args, std::string_view name) {
  if (const auto *value = arg(args, name))
    return value->get<std::uint64_t>();
  return std::nullopt;
}

// The options the editor's own save cannot take, in the order they are named.
std::vector<std::string_view> bridge_refused_options(const Json &args) {
  std::vector<std::string_view> names;
  for (const char *name : {"format", "quality"})
    if (arg(args, name))
      names.push_back(name);
  // Only true is refused, since false asks for nothing beyond the default. tgaBits is missing from
  // these checks because save() forwards it to the editor.
  if (args.value("tiffLayers", false))
    names.push_back("tiffLayers");
  for (const char *name : {"dpxBits", "index"})
    if (arg(args, name))
      names.push_back(name);
  return names;
}

// The separator goes between names only. With "`, `" and the outer backquotes of the message,
// quality and index appear as `quality`, `index`.
std::string joined(const std::vector<std::string_view> &names, std::string_view separator) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i)
    text += fmt::format("{}{}", i == 0 ? "" : separator, names[i]);
  return text;
}

// Starts from the default options and overrides only what was given. The casts to 8 bits for
// tgaBits and dpxBits rely on save() having validated both values beforehand.
io::SaveOptions save_options(const Json &args) {
  io::SaveOptions options;
  options.tiff_layers = args.value("tiffLayers", false);
  if (const auto bits = unsigned_arg(args, "tgaBits"))
    options.tga_bits = static_cast<std::uint8_t>(*bits);
  if (const auto bits = unsigned_arg(args, "dpxBits"))
    options.codec_options.dpx_bits = engine::dpx_codec_bits(static_cast<std::uint8_t>(*bits));
  if (const auto quality = unsigned_arg(args, "quality")) {
    // Clamping comes before the narrowing: 300 becomes 100, whereas casting first would give 44. A
    // quality of 0 becomes 1.
    const auto q = static_cast<std::uint8_t>(std::clamp<std::uint64_t>(*quality, 1, 100));
    options.codec_options.jpeg_quality = q;
    options.codec_options.webp_quality = q;
    // A quality is meaningful only for lossy WebP, so giving one switches lossless off; without
    // one the default is left alone.
    options.codec_options.webp_lossless = false;
  }
  return options;
}

// Shared by doc_save and doc_export. The bit depths are validated first, in both modes, so bad
// values are reported before the mode matters and before save_options() narrows them.
Json save(const McpServer &server, const Json &args) {
  if (const auto bits = engine::param_tga_bits(args, "doc_save"); !bits)
    return tool_error(bits.error().text);
  if (const auto bits = engine::param_dpx_bits(args, "doc_save"); !bits)
    return tool_error(bits.error().text);
  if (!server.headless()) {
    // Options the editor would not honour are refused by name; dropping them silently would write
    // a file other than the one requested.
    if (const auto refused = bridge_refused_options(args); !refused.empty())
      return tool_error(
          fmt::format("bridge mode saves with the app's current settings; `{}` need headless mode",
                      joined(refused, "`, `")));
    // Only path and tgaBits travel to the editor. With neither given the object is empty, and the
    // editor's save chooses the target.
    Json params = Json::object();
    if (const auto *path = arg(args, "path"))
      params["path"] = *path;
    if (const auto *bits = arg(args, "tgaBits"))
      params["tgaBits"] = *bits;
    return bridge_tool(server, "app.save", params, false);
  }
  return headless_tool(server, [&](HeadlessSession &s) {
    // A missing index, path or format is passed on as absent, leaving the choice to
    // headless_save().
    return headless_save(s, index_arg(args), text_arg(args, "path"), text_arg(args, "format"),
                         save_options(args));
  });
}

} // namespace

Json tool_session_list(const McpServer &server, const Json &, const RequestContext &) {
  // In bridge mode the answer is the same ui.inspect state that the ui_inspect tool returns, so
  // its shape differs from the headless session listing.
  if (!server.headless())
    return bridge_tool(server, "ui.inspect", Json::object(), true);
  return headless_tool(
      server, [](HeadlessSession &s) -> AutomationResult<Json> { return session_listing(s); });
}

Json tool_doc_new(const McpServer &server, const Json &args, const RequestContext &) {
  // The record holds only the members given, under the command's own names.
  return run_command_on_backend(server, "file.new", args, true);
}

Json tool_doc_open(const McpServer &server, const Json &args, const RequestContext &) {
  const std::string path = args["path"].get<std::string>();
  if (!server.headless())
    return bridge_tool(server, "app.open", Json{{"path", path}}, false);
  return headless_tool(server, [&](HeadlessSession &s) { return headless_open(s, path); });
}

Json tool_doc_select(const McpServer &server, const Json &args, const RequestContext &) {
  // Selecting and closing by index work only on the headless session, so the bridge is refused
  // before the arguments are read.
  if (!server.headless())
    return headless_only("doc_select");
  const auto index = args["index"].get<std::uint64_t>();
  return headless_tool(server, [&](HeadlessSession &s) { return headless_select(s, index); });
}

Json tool_doc_close(const McpServer &server, const Json &args, const RequestContext &) {
  if (!server.headless())
    return headless_only("doc_close");
  // The index is optional here, unlike in doc_select; its absence is passed through to
  // headless_close().
  return headless_tool(server,
                       [&](HeadlessSession &s) { return headless_close(s, index_arg(args)); });
}

Json tool_doc_inspect(const McpServer &server, const Json &args, const RequestContext &) {
  const auto index = index_arg(args);
  if (!server.headless()) {
    // The tool's index becomes the command's "document" parameter: index 2 sends {"document":2},
    // and no index sends an empty object.
    Json params = index ? Json{{"document", *index}} : Json::object();
    // Goes through engine.execute like an edit, but is flagged as a read because document.inspect
    // only reports state.
    return bridge_tool(server, "engine.execute",
                       Json{{"command", "document.inspect"}, {"params", params}}, true);
  }
  return headless_tool(server, [&](HeadlessSession &s) -> AutomationResult<Json> {
    // An empty session is a valid answer, not an error: it gives a null document plus the session
    // listing, which also lets the document resource be read before anything is open. An explicit
    // index skips this case and goes to headless_inspect().
    if (!index && !s.engine.active_document)
      return Json{{"document", nullptr}, {"session", session_listing(s)}};
    return headless_inspect(s, index);
  });
}

Json tool_doc_save(const McpServer &server, const Json &args, const RequestContext &) {
  return save(server, args);
}

Json tool_doc_export(const McpServer &server, const Json &args, const RequestContext &) {
  // A required path is the only difference from doc_save, which may be called without one.
  if (!arg(args, "path"))
    return tool_error("doc_export needs `path`");
  return save(server, args);
}

} // namespace automation
