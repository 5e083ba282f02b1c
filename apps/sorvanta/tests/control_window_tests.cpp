// The window's control methods against a real editor state: the parameter readers' texts,
// simulated input queued for the frames with its reply parked until they consumed it, the
// screenshot timers and replies, the window inspection and the dialog methods.
#include "app/control_input.hpp"
#include "app/control_inspect.hpp"
#include "app/control_methods.hpp"
#include "app/control_params.hpp"
#include "app/control_requests.hpp"
#include "app/control_screenshot.hpp"
#include "app/editor_app.hpp"
#include "control_test_support.hpp"

#include "engine/catalogue.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>

namespace {

using nlohmann::json;

// Drives the control methods without drawing a frame. The fixture keeps the sending end of the
// editor's request channel, so a test queues a request, drains the channel on the editor and then
// reads the answer from that request's own reply channel.
struct WindowControlFixture {
  std::unique_ptr<app::EditorApp> editor = std::make_unique<app::EditorApp>();
  // Optional because the channel is only made in the constructor's body, which then moves its
  // sending end in here.
  std::optional<app::ControlSender> sender;

  WindowControlFixture() {
    // The whole command catalogue is loaded, so a test can also run real commands, such as
    // `file.new` through `engine.execute`.
    editor->engine = engine::engine_new(engine::command_catalogue());
    // No automation root is given here, so writing a screenshot is refused until a test installs
    // services that have one.
    editor->services = app::build_services(std::nullopt, nullptr);
    auto [to_frame, from_connections] = engine::make_channel<app::PendingControlRequest>();
    sender.emplace(std::move(to_frame));
    editor->control_requests = std::move(from_connections);
  }

  // Only places the request in the channel; nothing handles it before `drain_control_requests`
  // runs. Each call makes a new reply channel, so answers to several waiting requests can't be
  // mixed up.
  engine::Receiver<json> queue(std::string method, json params) {
    auto [reply_sender, reply_receiver] = engine::make_channel<json>();
    EXPECT_TRUE(sender->send(
        {std::move(method), std::move(params),
         std::chrono::steady_clock::now() + app::kControlDeadline,
         std::make_shared<engine::Sender<json>>(std::move(reply_sender)),
         std::make_shared<std::atomic<app::DispatchState>>(app::DispatchState::Queued)}));
    // A structured binding is not moved out implicitly by a return, so the move has to be written.
    return std::move(reply_receiver);
  }

  // Looks once and doesn't wait. Every status other than a message gives none, so a reply that is
  // still parked and a channel that was closed look the same to the caller.
  static std::optional<json> answer_of(engine::Receiver<json> &answer) {
    std::optional<json> value;
    if (answer.try_receive(value) != engine::ReceiveStatus::Message)
      return std::nullopt;
    return value;
  }

  // The answer of a request the frame answers at once.
  json ask(std::string method, json params = json::object()) {
    auto answer = queue(std::move(method), std::move(params));
    app::drain_control_requests(*editor);
    // A request still parked after the drain yields the string "no answer", which equals no reply
    // object, so a comparison fails instead of blocking the test.
    return answer_of(answer).value_or("no answer");
  }
};

json window_ok(json result) { return {{"ok", true}, {"result", std::move(result)}}; }
// Replies are compared as whole objects, so a refusal with an additional member, or with a
// slightly different text, doesn't match.
json window_refused(const std::string &text) { return {{"error", text}, {"ok", false}}; }

struct RefusedRequest {
  std::string method;
  json params;
  std::string error;
};

// The cases run one after another on the same editor, so a case that changed its state would show
// in the later ones. Each failure prints its method and parameters, and the loop goes on.
void expect_refusals(WindowControlFixture &f, const std::vector<RefusedRequest> &cases) {
  for (const auto &c : cases)
    EXPECT_EQ(f.ask(c.method, c.params), window_refused(c.error))
        << c.method << " " << c.params.dump();
}

TEST(ControlWindowMethods, RefusedParametersAnswerTheirTextAndQueueNothing) {
  WindowControlFixture f;
  // `ui.key` tells an absent key from one of the wrong type, while `ui.type` answers "missing
  // `text`" for both. A count of 2.0 is refused because JSON holds it as a floating-point number,
  // and 257 is one past the largest count allowed.
  const std::vector<RefusedRequest> cases = {
      {"ui.key", json::array(), "params must be an object"},
      {"ui.key", json::object(), "missing `key`"},
      {"ui.key", {{"key", 5}}, "key must be a string"},
      {"ui.key",
       {{"key", "Enter"}, {"foo", 1}},
       "unknown field `foo` (fields: key, modifiers, shift, alt, command, ctrl)"},
      {"ui.key", {{"key", "enter"}}, "unknown key `enter`"},
      {"ui.key", {{"key", "F13"}}, "unknown key `F13`"},
      {"ui.key", {{"key", "A"}, {"shift", "yes"}}, "shift must be a boolean"},
      {"ui.key",
       {{"key", "A"}, {"modifiers", {{"shift", 1}}}},
       "modifiers.shift must be a boolean"},
      {"ui.key",
       {{"key", "A"}, {"modifiers", {{"meta", true}}}},
       "unknown modifiers field `meta` (fields: shift, alt, command, ctrl)"},
      {"ui.key", {{"key", "A"}, {"modifiers", nullptr}}, "modifiers must be an object"},
      {"ui.type", json::object(), "missing `text`"},
      {"ui.type", {{"text", 3}}, "missing `text`"},
      {"ui.move", {{"x", "a"}}, "x must be a finite number"},
      {"ui.move", {{"x", 1}, {"z", 2}}, "unknown field `z` (fields: x, y)"},
      {"ui.click", {{"count", 257}}, "`count` must be at most 256 (got 257)"},
      {"ui.click", {{"count", -1}}, "count must be a non-negative integer"},
      {"ui.click", {{"count", 2.0}}, "count must be a non-negative integer"},
      {"ui.click", {{"button", "up"}}, "unknown button `up` (left, right, secondary, middle)"},
      {"ui.click", {{"button", 1}}, "button must be a string"},
      {"ui.screenshot", {{"focus", 1}}, "focus must be a boolean"},
      {"ui.screenshot", {{"path", 3}}, "path must be a string"},
      {"ui.screenshot", {{"size", 3}}, "unknown field `size` (fields: path, focus)"},
  };
  expect_refusals(f, cases);
  // After all the refusals both lists must still be empty: a request is checked in full before it
  // leaves an event or a waiting reply behind.
  EXPECT_TRUE(f.editor->control_window.injected_input.empty());
  EXPECT_TRUE(f.editor->control_window.screenshot_replies.empty());
}

TEST(ControlWindowMethods, NumberRangesAreWrittenInTheirShortestForm) {
  const json params = {{"pressure", 1.5}, {"tilt", -90}};
  // The bounds are given as 0.0 and 1.0 but appear in the text as 0 and 1, and the refused value
  // as 1.5.
  EXPECT_EQ(app::param_number(params, "pressure", std::pair{0.0, 1.0}).error(),
            "pressure must be between 0 and 1 (got 1.5)");
  // The range includes its ends, so -90 passes a range of -90 to 90.
  EXPECT_EQ(app::param_number(params, "tilt", std::pair{-90.0, 90.0}).value(), -90.0);
  // An absent parameter is a success that holds no value, which leaves the caller to choose a
  // default; only a present but unsuitable value is an error.
  EXPECT_EQ(app::param_number(params, "absent").value(), std::nullopt);
  EXPECT_EQ(app::shortest_number(0.1), "0.1");
}

TEST(ControlWindowMethods, InputIsQueuedForTheFramesAndAnsweredOnceConsumed) {
  WindowControlFixture f;
  auto &window = f.editor->control_window;
  auto key = f.queue("ui.key", {{"key", "Enter"}, {"ctrl", true}});
  app::drain_control_requests(*f.editor);
  // One key request becomes two events, the press and then the release.
  ASSERT_EQ(window.injected_input.size(), 2u);
  const auto &press = std::get<app::KeyEvent>(window.injected_input[0]);
  const auto &release = std::get<app::KeyEvent>(window.injected_input[1]);
  EXPECT_EQ(press.scancode, *app::key_index("Enter"));
  EXPECT_TRUE(press.pressed);
  EXPECT_FALSE(release.pressed);
  EXPECT_TRUE(press.modifiers.ctrl && press.modifiers.command) << "ctrl sets both";
  EXPECT_FALSE(press.modifiers.mac_cmd);

  // Replies are parked until the injected input is empty. This first call finds both events still
  // waiting, so it must send nothing and keep the reply.
  app::answer_parked_replies(window);
  EXPECT_FALSE(WindowControlFixture::answer_of(key)) << "the input is still waiting";
  window.injected_input.clear(); // what the frames' delivery does
  app::answer_parked_replies(window);
  EXPECT_EQ(WindowControlFixture::answer_of(key), window_ok(nullptr));
  EXPECT_TRUE(window.parked_replies.empty());

  struct Click {
    json params;
    std::size_t events;
  };
  // A click is one move followed by a press and a release for each count: count 0 gives 1 event,
  // count 3 gives 1 + 3 * 2 = 7, and null parameters mean one click, 1 + 2 = 3.
  for (const auto &c : {Click{{{"x", 10.5}, {"y", 20}, {"count", 0}}, 1},
                        Click{{{"count", 3}, {"button", "right"}}, 7}, Click{json(), 3}}) {
    // Events pile up across requests, so the queue is emptied first; otherwise the size below
    // would include the previous case.
    window.injected_input.clear();
    // Called directly instead of through the channel, the method returns a marker that the reply
    // must wait for the frames, not the reply itself.
    EXPECT_TRUE(std::holds_alternative<app::ReplyAfterFrame>(
        app::handle_control_request(*f.editor, "ui.click", c.params)));
    ASSERT_EQ(window.injected_input.size(), c.events) << c.params.dump();
    const auto &move = std::get<app::PointerMoved>(window.injected_input[0]);
    // Without an `x` the move goes to 0. The object check comes first because `value` throws on
    // the null parameters of the last case.
    EXPECT_EQ(move.x, c.params.is_object() ? c.params.value("x", 0.0f) : 0.0f);
    for (std::size_t i = 1; i < c.events; ++i) {
      const auto &button = std::get<app::PointerButtonEvent>(window.injected_input[i]);
      // Index 0 is the move, so presses stand at the odd indices and releases at the even ones: 1
      // down, 2 up, 3 down and so on.
      EXPECT_EQ(button.pressed, i % 2 == 1);
      EXPECT_EQ(button.button, c.params.contains("button") ? app::PointerButton::Secondary
                                                           : app::PointerButton::Primary);
    }
  }
  window.injected_input.clear();
  (void)app::handle_control_request(*f.editor, "ui.type", {{"text", "héllo"}, {"extra", 1}});
  // The whole text travels as one event, with its non-ASCII letter unchanged, not as one event per
  // character.
  ASSERT_EQ(window.injected_input.size(), 1u) << "other members of ui.type are ignored";
  EXPECT_EQ(std::get<app::TextEvent>(window.injected_input[0]).text, "héllo");
}

// Names match exactly and in full: letter case counts, as "Enter" is known but "ENTER" is not, a
// trailing character spoils "F1x", and the function keys stop at F12.
TEST(ControlWindowMethods, KeyNamesFollowTheirList) {
  for (const char *name :
       {"A", "Z", "0", "9", "F1", "F12", "Enter", "Escape", "Tab", "ArrowUp", "PageDown", "Space"})
    EXPECT_TRUE(app::key_index(name)) << name;
  for (const char *name : {"", "a", "F0", "F13", "F1x", "10", "Return", "ENTER"})
    EXPECT_FALSE(app::key_index(name)) << name;
  EXPECT_NE(*app::key_index("1"), *app::key_index("0"));
}

// Three by two pixels at four bytes each make 24 bytes, all set to 200. The serial is what ties a
// capture to the request that asked for it.
app::CapturedImage small_capture(std::uint64_t serial) {
  app::CapturedImage image{serial, 3, 2, std::vector<std::uint8_t>(3 * 2 * 4, 200)};
  return image;
}

TEST(ControlWindowMethods, AScreenshotIsAskedForFromTheThirdPassAndAnsweredWithTheImage) {
  WindowControlFixture f;
  auto &window = f.editor->control_window;
  auto shot = f.queue("ui.screenshot", json());
  app::drain_control_requests(*f.editor);
  ASSERT_EQ(window.screenshot_timers.size(), 1u);
  // Both values are copied now because the timer is removed from the list once the screenshot has
  // been asked for.
  const std::uint64_t serial = window.screenshot_timers[0].serial;
  const double due = window.screenshot_timers[0].due_ms;
  EXPECT_EQ(f.editor->pending_dialogs.next_id, serial + 1) << "the serial is the window's next id";

  // Two conditions are tested apart. These two passes are late enough but too few; the next one is
  // the third but comes before the due time; the fourth, exactly at the due time, meets both.
  app::service_screenshot_requests(*f.editor, due + 1);
  app::service_screenshot_requests(*f.editor, due + 1);
  EXPECT_TRUE(window.screenshot_commands.empty()) << "not before the third pass";
  app::service_screenshot_requests(*f.editor, due - 1);
  EXPECT_TRUE(window.screenshot_commands.empty()) << "not before the due time";
  app::service_screenshot_requests(*f.editor, due);
  ASSERT_EQ(window.screenshot_commands, std::vector<std::uint64_t>{serial});
  EXPECT_TRUE(window.screenshot_timers.empty());

  // Clearing the list plays the part of the window taking the command; the captures pushed next
  // play its answer.
  window.screenshot_commands.clear();
  window.screenshot_events.push_back(small_capture(serial + 7)); // nobody asked for it
  window.screenshot_events.push_back(small_capture(serial));
  // The call that sends out due commands also matches arrived captures to waiting replies by
  // serial. The capture with the unknown serial comes first and must not be taken for the answer.
  app::service_screenshot_requests(*f.editor, due);
  const auto reply = WindowControlFixture::answer_of(shot);
  ASSERT_TRUE(reply);
  ASSERT_EQ((*reply)["ok"], true) << reply->dump();
  const json &result = (*reply)["result"];
  EXPECT_EQ(result["width"], 3);
  EXPECT_EQ(result["height"], 2);
  EXPECT_EQ(result["mime"], "image/png");
  EXPECT_FALSE(result.contains("path"));
  // The same pixels are encoded again with the editor's own encoder, to learn how long the PNG in
  // the reply should be.
  const auto png = f.editor->services.encode_png(3, 2, small_capture(serial).rgba);
  ASSERT_TRUE(png);
  // Base64 writes four characters for every three bytes, rounded up: 70 bytes would give (70 + 2)
  // / 3 = 24 groups, so 96 characters.
  EXPECT_EQ(result["base64"].get<std::string>().size(), (png->size() + 2) / 3 * 4);
  EXPECT_TRUE(result["base64"].get<std::string>().starts_with("iVBORw0KGgo")) << "a PNG";
  EXPECT_TRUE(window.screenshot_replies.empty());
}

TEST(ControlWindowMethods, ScreenshotRepliesReportTheEncoderAndTheWriteAuthority) {
  WindowControlFixture f;
  const app::CapturedImage image = small_capture(1);
  EXPECT_EQ(app::screenshot_reply(*f.editor, image, "shot.png"),
            window_refused("automation write authority is not configured"));
  const auto root = std::filesystem::temp_directory_path() / "sorvanta-control-screenshot";
  // The cast assigns only the automation part of the services, so the PNG encoder and the rest
  // stay as they were.
  static_cast<app::AutomationServices &>(f.editor->services) = app_test::write_root_services(root);
  ASSERT_TRUE(f.editor->services.automation_write);
  // With a path the image goes to the file, and the reply repeats the path as it was asked for,
  // without the root and without the `base64` member.
  EXPECT_EQ(app::screenshot_reply(*f.editor, image, "shot.png"),
            window_ok({{"height", 2}, {"path", "shot.png"}, {"width", 3}}));
  EXPECT_GT(std::filesystem::file_size(root / "shot.png"), 0u);
  // A path that climbs out of the root must be refused, and the check after it makes sure that no
  // file was written there either.
  const json outside = app::screenshot_reply(*f.editor, image, "../outside.png");
  EXPECT_EQ(outside["ok"], false) << outside.dump();
  EXPECT_FALSE(std::filesystem::exists(root.parent_path() / "outside.png"));
  // The write root is still installed, so this refusal can only come from the absent encoder.
  f.editor->services.encode_png = nullptr;
  EXPECT_EQ(app::screenshot_reply(*f.editor, image, "shot.png"),
            window_refused("no PNG encoder configured"));
  f.editor->services.encode_png =
      [](std::uint32_t, std::uint32_t,
         std::span<const std::uint8_t>) -> std::expected<std::vector<std::uint8_t>, std::string> {
    return std::unexpected(std::string("encoder broke"));
  };
  // An encoder's own error text becomes the refusal unchanged, here for a reply that would have
  // carried the image itself.
  EXPECT_EQ(app::screenshot_reply(*f.editor, image, std::nullopt), window_refused("encoder broke"));
  std::filesystem::remove_all(root);
}

TEST(ControlWindowMethods, InspectionOfAnEmptyWindow) {
  WindowControlFixture f;
  const json reply = f.ask("ui.inspect", {{"ignored", true}});
  ASSERT_EQ(reply["ok"], true) << reply.dump();
  const json &state = reply["result"];
  // Absent single things are reported as null and absent lists as empty arrays, so a client finds
  // the same members whatever is open.
  EXPECT_TRUE(state["document"].is_null());
  EXPECT_EQ(state["views"], json::array());
  EXPECT_EQ(state["windows"], json::array());
  EXPECT_EQ(state["dialogs"], json::array());
  EXPECT_TRUE(state["session"].is_object());
  EXPECT_TRUE(state["window"]["width"].is_null()) << "no screen rectangle yet";
  EXPECT_EQ(state["theme"], "Pro");
  EXPECT_EQ(state["frame"], 0);
  // The member is looked up only after `contains`, because `[]` on a const object must not be used
  // with a key that isn't there.
  for (const char *absent : {"tool", "canvasToolMenu", "textEdit", "cameraRaw", "kysOffer"})
    EXPECT_TRUE(state.contains(absent) && state[absent].is_null()) << absent;
  const json &perf = state["perf"];
  EXPECT_EQ(perf["fps"], 0);
  EXPECT_EQ(perf["timings"]["uiMs"], 0);
  EXPECT_EQ(perf["timings"]["gpu"], false);
  EXPECT_TRUE(perf["timings"]["gpuMs"].is_null());
  EXPECT_EQ(perf["timings"]["spans"], json::object());
  EXPECT_TRUE(perf["timings"]["gpuInfo"].contains("videoMemoryMb"));
  EXPECT_TRUE(perf["strokeTrace"].is_null());
}

TEST(ControlWindowMethods, InspectionDescribesDocumentsDialogsAndNotices) {
  WindowControlFixture f;
  ASSERT_EQ(f.ask("engine.execute",
                  {{"command", "file.new"}, {"params", {{"width", 6}, {"height", 4}}}})["ok"],
            true);
  app::push_app_notice(*f.editor, "Saved", {"one line"}, false);
  auto &dialogs = f.editor->pending_dialogs;
  (void)app::open_dialog(dialogs, ui::DialogKind::Form, "",
                         {{"__label", "Crop and Straighten Photos…"}});
  (void)app::open_dialog(dialogs, ui::DialogKind::Form, "", json::object());
  (void)app::open_dialog(dialogs, ui::DialogKind::About, "", {{"systemInfo", true}});
  (void)app::open_dialog(dialogs, ui::DialogKind::Message, "", json::object());
  f.editor->control_window.theme = 11;
  const json state = f.ask("ui.inspect")["result"];
  std::vector<std::pair<std::string, std::string>> shown;
  for (const json &dialog : state["dialogs"])
    shown.emplace_back(dialog["kind"], dialog["title"]);
  // Dialogs are listed in the order they were opened. A form is titled by its label without the
  // closing ellipsis, or "Command" when it has none; an About box with `systemInfo` set becomes
  // "System Info".
  EXPECT_EQ(shown, (std::vector<std::pair<std::string, std::string>>{
                       {"Command", "Crop and Straighten Photos"},
                       {"Command", "Command"},
                       {"About", "System Info"},
                       {"Error", "Error"}}));
  EXPECT_EQ(state["dialogs"][0]["fields"]["__label"], "Crop and Straighten Photos…")
      << "the form is shown whole, its own keys included";
  EXPECT_EQ(state["document"]["width"], 6);
  ASSERT_EQ(state["views"].size(), 1u);
  EXPECT_EQ(state["views"][0]["doc_size"], json({6, 4}));
  EXPECT_EQ(state["theme"], "BreezeDark");
  ASSERT_EQ(state["notices"].size(), 1u);
  EXPECT_EQ(state["notices"][0]["title"], "Saved");
  EXPECT_FALSE(state["notices"][0].contains("shown_at"));
  EXPECT_EQ(state["perf"]["timings"]["lastCommand"], "file.new");
}

TEST(ControlWindowMethods, DialogMethodsActOnThePendingDialogs) {
  WindowControlFixture f;
  // A dialog is named by its number, or by the words `shell` and `discard` for the two prompts
  // outside the numbered ones. -1 can't be a number of that kind, so it counts as missing, whereas
  // 99 is well formed but not open.
  const std::vector<RefusedRequest> cases = {
      {"ui.dialog.open", json::object(), "unknown dialog kind ``"},
      {"ui.dialog.open", {{"kind", "newCropPreset"}}, "unknown dialog kind `newCropPreset`"},
      {"ui.dialog.set",
       {{"dialog", "discard"}},
       "the unsaved-changes prompt has no fields; use `ui.dialog.confirm` with a `choice`"},
      {"ui.dialog.set", {{"dialog", "shell"}}, "need `dialog` and `field`"},
      {"ui.dialog.set", {{"dialog", "shell"}, {"field", "a"}}, "no shell dialog is open"},
      {"ui.dialog.set", {{"dialog", 99}, {"field", "a"}}, "no dialog 99"},
      {"ui.dialog.apply",
       {{"dialog", "shell"}},
       "`ui.dialog.apply` is for Preferences; use `ui.dialog.confirm`"},
      {"ui.dialog.confirm", {{"dialog", "shell"}}, "no shell dialog is open"},
      {"ui.dialog.confirm", {{"dialog", "discard"}}, "no unsaved-changes prompt is open"},
      {"ui.dialog.confirm", json::object(), "missing `dialog`"},
      {"ui.dialog.cancel", {{"dialog", "shell"}}, "no such dialog"},
      {"ui.dialog.cancel", {{"dialog", -1}}, "missing `dialog`"},
      {"ui.context.choose", json::object(), "missing `id`"},
      {"ui.context.choose", {{"id", "edit.copy"}}, "no canvas context menu is open"},
      {"ui.window.close", json::object(), "missing `window`"},
      {"ui.window.close", {{"window", 4}}, "no window 4"},
      {"ui.window.open", {{"document", 0}}, "no document 0"},
  };
  expect_refusals(f, cases);
  EXPECT_TRUE(f.editor->pending_dialogs.stack.empty());

  const json opened = f.ask("ui.dialog.open", {{"kind", "About"}, {"fields", {{"a", 1}}}});
  ASSERT_EQ(opened["ok"], true) << opened.dump();
  const std::uint64_t id = opened["result"]["dialog"];
  EXPECT_EQ(f.ask("ui.dialog.set", {{"dialog", id}, {"field", "b"}, {"value", "x"}}),
            window_ok(nullptr));
  // Setting a field adds to the form: `a` from the opening call stays beside the new `b`.
  EXPECT_EQ(f.editor->pending_dialogs.stack.back().form.json(), json({{"a", 1}, {"b", "x"}}));
  EXPECT_EQ(f.ask("ui.dialog.confirm", {{"dialog", id}}), window_ok(nullptr));
  // The first confirmation took the dialog off the stack, so the same number is now unknown.
  EXPECT_EQ(f.ask("ui.dialog.confirm", {{"dialog", id}}),
            window_refused(fmt::format("no dialog {}", id)));
  const std::uint64_t second = f.ask("ui.dialog.open", {{"kind", "about"}})["result"]["dialog"];
  // Numbers are not reused, even though the stack was empty again; a late request for a closed
  // dialog can't reach a newer one.
  EXPECT_GT(second, id);
  EXPECT_EQ(f.ask("ui.dialog.cancel", {{"dialog", second}}), window_ok(nullptr));
  EXPECT_TRUE(f.editor->pending_dialogs.stack.empty());
}

TEST(ControlWindowMethods, WindowCommandsGoToTheMainWindow) {
  WindowControlFixture f;
  std::vector<std::string> sent;
  auto &commands = f.editor->control_window.commands;
  commands.focus = [&] { sent.push_back("focus"); };
  commands.resize = [&](float w, float h) { sent.push_back(fmt::format("resize {} {}", w, h)); };
  EXPECT_EQ(f.ask("ui.focus"), window_ok(nullptr));
  // Unlike `ui.move`, a size that isn't a number is not refused: the width falls back to 1280 and
  // the absent height to 800.
  EXPECT_EQ(f.ask("ui.resize", {{"width", "wide"}}), window_ok(nullptr));
  EXPECT_EQ(f.ask("ui.resize", {{"width", 900.5}, {"height", 600}}), window_ok(nullptr));
  const json loss = f.ask("ui.gpu.simulateLoss", {{"error", true}});
  EXPECT_EQ(loss["result"]["wasActive"], false) << "a CPU canvas has no device to lose";
  EXPECT_EQ(loss["result"]["gpuInfo"]["canvas"], "cpu");
  (void)f.ask("ui.screenshot", {{"focus", false}});
  (void)f.ask("ui.screenshot", json());
  // Two screenshots were asked for but only one focus follows the resizes: `focus` set to false
  // suppresses it, and leaving it out means yes.
  EXPECT_EQ(sent,
            (std::vector<std::string>{"focus", "resize 1280 800", "resize 900.5 600", "focus"}));
}

} // namespace
