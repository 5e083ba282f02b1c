/*
 * Serves window captures for the control channel in stages. request_screenshot checks the
 * parameters and returns a pending capture; park_screenshot files it as a timer and a reply entry
 * that share one serial. service_screenshot_requests is then called repeatedly with a clock
 * reading: it first answers the images that have arrived, then turns due timers into capture
 * commands, so an image is answered in a later call than the one that issued its command.
 * screenshot_reply encodes the image and returns it inline or writes it to the requested path.
 */
#include "app/control_screenshot.hpp"

#include "app/control_params.hpp"
#include "app/editor_app.hpp"

#include "automation/headless_render.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>

namespace app {

using Json = nlohmann::json;

namespace {

// The toolkit draws no animations that a capture would have to wait out.
constexpr double kAnimationSeconds = 0.0;
// The test below uses `<=`, so a timer passes on its third visit at the earliest: frames_waited
// reads 1, 2, 3 and only 3 exceeds 2.
constexpr std::uint32_t kFramesBeforeCapture = 2;

ControlOutcome refuse(std::string text) {
  return ControlReply{doc::JsonValue(control_error(text))};
}

void send(const ReplySender &reply, Json value) {
  if (reply)
    (void)reply->send(std::move(value));
}

} // namespace

// The first call fixes the zero point, so readings compare only with each other within this
// process. The steady clock keeps a change of the system time from shifting due times.
double control_clock_ms() {
  static const auto reference = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - reference)
      .count();
}

ControlOutcome request_screenshot(EditorApp &app, const Json &params) {
  auto checked = check_params_object(params, std::nullopt, {"path", "focus"});
  if (!checked)
    return refuse(checked.error());
  std::optional<std::string> path;
  if (const auto it = checked->find("path"); it != checked->end()) {
    if (!it->is_string())
      return refuse("path must be a string");
    path = it->get<std::string>();
  }
  bool focus = true;
  if (const auto it = checked->find("focus"); it != checked->end()) {
    if (!it->is_boolean())
      return refuse("focus must be a boolean");
    focus = it->get<bool>();
  }
  auto &commands = app.control_window.commands;
  if (focus && commands.focus)
    commands.focus();
  if (commands.repaint)
    commands.repaint();
  return ScreenshotPending{app.pending_dialogs.next_id++, std::move(path)};
}

void park_screenshot(EditorApp &app, ScreenshotPending pending, ReplySender reply, double now_ms) {
  auto &window = app.control_window;
  // With kAnimationSeconds at 0, a request parked at 1000 ms falls due at 1060 ms.
  window.screenshot_timers.push_back(
      {pending.serial, now_ms + 60.0 + 2000.0 * kAnimationSeconds, 0});
  window.screenshot_replies.push_back({std::move(pending.path), pending.serial, std::move(reply)});
}

void service_screenshot_requests(EditorApp &app, double now_ms) {
  auto &window = app.control_window;
  // Emptying the list up front means each image is handled once.
  auto events = std::exchange(window.screenshot_events, {});
  for (const CapturedImage &image : events) {
    const auto entry =
        std::find_if(window.screenshot_replies.begin(), window.screenshot_replies.end(),
                     [&](const ScreenshotReplyEntry &e) { return e.serial == image.serial; });
    if (entry == window.screenshot_replies.end())
      continue;
    // Moved out before the erase, which would otherwise destroy the sender and path the answer
    // needs.
    ScreenshotReplyEntry taken = std::move(*entry);
    window.screenshot_replies.erase(entry);
    send(taken.reply, screenshot_reply(app, image, taken.path));
  }
  std::erase_if(window.screenshot_timers, [&](ScreenshotTimer &timer) {
    ++timer.frames_waited;
    // Both the frame count and the due time must be reached.
    if (timer.frames_waited <= kFramesBeforeCapture || timer.due_ms > now_ms)
      return false;
    window.screenshot_commands.push_back(timer.serial);
    return true;
  });
}

Json screenshot_reply(const EditorApp &app, const CapturedImage &image,
                      const std::optional<std::string> &path) {
  if (!app.services.encode_png)
    return control_error("no PNG encoder configured");
  auto png = app.services.encode_png(image.width, image.height, image.rgba);
  if (!png)
    return control_error(png.error());
  const Json width = image.width;
  const Json height = image.height;
  if (!path)
    return control_ok(Json{{"base64", automation::base64_encode(*png)},
                           {"height", height},
                           {"mime", "image/png"},
                           {"width", width}});
  if (!app.services.automation_write)
    return control_error("automation write authority is not configured");
  if (auto failed = app.services.automation_write(*path, *png))
    return control_error(*failed);
  return control_ok(Json{{"height", height}, {"path", *path}, {"width", width}});
}

} // namespace app
