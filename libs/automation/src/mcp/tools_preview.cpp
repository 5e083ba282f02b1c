// doc_render_preview, render_preview and ui_screenshot.
#include "mcp/tools.hpp"

#include "automation/headless_render.hpp"
#include "mcp/backend_calls.hpp"
#include "mcp/gui_only.hpp"
#include "mcp/png_fit.hpp"

#include <fmt/format.h>

namespace automation {
namespace {

using Json = nlohmann::json;

constexpr std::uint32_t kDefaultPreviewSide = 1024;
constexpr std::uint32_t kMaxPreviewSide = 2048;

// An absent max_side stays distinct from a given one, because the callers differ:
// tool_render_preview falls back to kDefaultPreviewSide, while tool_ui_screenshot passes the
// absence on.
std::optional<std::uint32_t> side_arg(const Json &args) {
  if (const auto *value = arg(args, "max_side"))
    return value->get<std::uint32_t>();
  return std::nullopt;
}

Json window_screenshot(const McpServer &server, std::optional<std::uint32_t> side) {
  // The limit is tested before the bridge is asked, so a side of 2049 is refused without a
  // capture, while 2048 still passes.
  if (side && *side > kMaxPreviewSide)
    return tool_error(fmt::format("automation preview side exceeds {} pixels", kMaxPreviewSide));
  auto reply = server.backend->bridge->send_read("ui.screenshot", Json::object());
  if (!reply)
    return tool_error(reply.error().display());
  // find runs only on an object. For any other reply data is just end(), and the first clause of
  // the next test rejects it.
  const auto data = reply->is_object() ? reply->find("base64") : reply->end();
  if (!reply->is_object() || data == reply->end() || !data->is_string())
    return tool_error("app screenshot response did not contain PNG data");
  auto png = base64_decode(data->get_ref<const std::string &>());
  if (!png)
    return tool_error(fmt::format("app screenshot data: {}", png.error()));
  auto fitted = fit_png_to_side(*png, side.value_or(0));
  if (!fitted)
    return tool_error(fitted.error());
  // An empty optional inside a successful result means there is no resized image, so the decoded
  // bytes are sent as they came.
  const auto &bytes = *fitted ? **fitted : *png;
  return png_image_result(bytes, "screenshot of the live app window");
}

} // namespace

Json tool_render_preview(const McpServer &server, const Json &args, const RequestContext &) {
  const std::uint32_t side = side_arg(args).value_or(kDefaultPreviewSide);
  if (!server.headless()) {
    // An index is refused here rather than ignored, since the picture would show the window and
    // not the document asked for.
    if (arg(args, "index"))
      return tool_error(
          "`index` is only supported in headless mode; bridge previews capture the app window");
    return window_screenshot(server, side);
  }
  try {
    // A render error becomes a tool error through the result, and an exception through the catch
    // below, so neither leaves this function as an exception.
    auto png = headless_value(
        server, [&](HeadlessSession &s) { return headless_render(s, index_arg(args), side); });
    if (!png)
      return tool_error(png.error().display());
    return png_image_result(*png, fmt::format("flattened preview (max side {})", side));
  } catch (const std::exception &e) {
    return tool_error(task_failed_text(e.what()));
  }
}

Json tool_ui_screenshot(const McpServer &server, const Json &args, const RequestContext &) {
  if (server.headless())
    return gui_only("ui_screenshot");
  return window_screenshot(server, side_arg(args));
}

} // namespace automation
