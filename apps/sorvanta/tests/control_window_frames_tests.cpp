// Simulated input delivered through the editor's own frames, in an ImGui context without a
// renderer: a click on the title bar's Close button, text typed into a field the click
// focused, and Enter confirming a dialog, each answered only once its frames consumed it.

#include "chrome_window.hpp"

#include "app/control_methods.hpp"
#include "app/control_requests.hpp"
#include "app/in_window_dialog.hpp"
#include "window/injected_input.hpp"

#include <SDL_scancode.h>
#include <gtest/gtest.h>
#include <imgui_internal.h>
#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

// One request answered through the frame's queue, as the control server hands it over.
struct QueuedRequest {
  engine::Receiver<json> answer;

  QueuedRequest(app::EditorApp &editor, std::string method, json params)
      : answer(std::move(queue(editor, std::move(method), std::move(params)))) {}

  static engine::Receiver<json> queue(app::EditorApp &editor, std::string method, json params) {
    auto [to_frame, from_connections] = engine::make_channel<app::PendingControlRequest>();
    auto [reply_sender, reply_receiver] = engine::make_channel<json>();
    EXPECT_TRUE(to_frame.send(
        {std::move(method), std::move(params),
         std::chrono::steady_clock::now() + app::kControlDeadline,
         std::make_shared<engine::Sender<json>>(std::move(reply_sender)),
         std::make_shared<std::atomic<app::DispatchState>>(app::DispatchState::Queued)}));
    editor.control_requests = std::move(from_connections);
    app::drain_control_requests(editor);
    editor.control_requests.reset();
    return std::move(reply_receiver);
  }

  std::optional<json> reply() {
    std::optional<json> value;
    if (answer.try_receive(value) != engine::ReceiveStatus::Message)
      return std::nullopt;
    return value;
  }
};

// A frame whose input starts with what the control methods queued, as the window's raw-input
// hook delivers it.
void injected_frame(app_test::ChromeWindow &window) {
  app::deliver_injected_input(window.editor->control_window);
  window.frame();
}

// Frames until the request is answered; the number of frames it took, none past the limit.
std::optional<int> frames_until_answered(app_test::ChromeWindow &window, QueuedRequest &request) {
  for (int frames = 1; frames <= 10; ++frames) {
    injected_frame(window);
    if (auto reply = request.reply()) {
      EXPECT_EQ(*reply, json({{"ok", true}, {"result", nullptr}}));
      return frames;
    }
  }
  return std::nullopt;
}

TEST(ControlWindowFrames, AClickOnTheCloseButtonEndsTheRunAfterItsRelease) {
  app_test::ChromeWindow window;
  window.frame();
  const float right = ImGui::GetIO().DisplaySize.x;
  QueuedRequest click(*window.editor, "ui.click", {{"x", right - 23}, {"y", 19}});
  EXPECT_FALSE(click.reply()) << "answered only after the frames";
  injected_frame(window); // the move
  injected_frame(window);
  EXPECT_FALSE(window.editor->close_requested) << "the press alone closes nothing";
  EXPECT_FALSE(click.reply());
  injected_frame(window);
  EXPECT_TRUE(window.editor->close_requested) << "the release clicks Close";
  EXPECT_TRUE(click.reply());
}

TEST(ControlWindowFrames, TextTypedIntoTheFieldAClickFocused) {
  app_test::ChromeWindow window;
  app::DialogDescription description;
  description.starting_folder = testing::TempDir();
  description.default_name = "abc";
  app::in_window_facility(window.editor->dialogs)(description, [](app::DialogChoice) {});
  window.frame();
  ImGuiWindow *dialog = ImGui::FindWindowByName("###choose-file");
  ASSERT_NE(dialog, nullptr);
  const ImGuiID field = dialog->GetID("###name");
  std::optional<ImVec2> at;
  const float x = dialog->Pos.x + ImGui::GetStyle().WindowPadding.x + 12;
  for (float y = dialog->Pos.y; !at && y < dialog->Pos.y + dialog->Size.y; y += 3) {
    window.pointer(x, y, 0, false);
    if (ImGui::GetCurrentContext()->HoveredId == field)
      at = ImVec2(x, y);
  }
  ASSERT_TRUE(at) << "the dialog's name field was not found";

  QueuedRequest click(*window.editor, "ui.click", {{"x", at->x}, {"y", at->y}});
  EXPECT_EQ(frames_until_answered(window, click), 3) << "the move, the press, the release";
  EXPECT_EQ(ImGui::GetActiveID(), field) << "the click gave the field the keyboard";
  QueuedRequest typed(*window.editor, "ui.type", {{"text", "xyz"}});
  EXPECT_EQ(frames_until_answered(window, typed), 1);
  window.frame();
  const std::string name = window.editor->dialogs->queue.front().name;
  EXPECT_NE(name.find("xyz"), std::string::npos) << name;
  EXPECT_EQ(name.size(), 6u) << name;
}

TEST(ControlWindowFrames, EnterConfirmsTheAboutBoxWithItsModifiersReleasedAfterwards) {
  app_test::ChromeWindow window;
  ImGui::GetIO().KeyMap[ImGuiKey_Enter] = SDL_SCANCODE_RETURN; // as the SDL back end maps it
  const json opened =
      std::get<app::ControlReply>(
          app::handle_control_request(*window.editor, "ui.dialog.open", {{"kind", "about"}}))
          .reply.json();
  ASSERT_EQ(opened["ok"], true) << opened.dump();
  window.frame();
  ASSERT_EQ(window.editor->pending_dialogs.stack.size(), 1u);
  QueuedRequest key(*window.editor, "ui.key", {{"key", "Enter"}, {"shift", true}});
  injected_frame(window);
  EXPECT_TRUE(ImGui::GetIO().KeyShift) << "the key's modifiers hold for its press";
  EXPECT_TRUE(window.editor->pending_dialogs.stack.empty()) << "Enter pressed OK";
  injected_frame(window);
  EXPECT_TRUE(key.reply()) << "answered in the frame that delivered the release";
  injected_frame(window);
  EXPECT_FALSE(ImGui::GetIO().KeyShift) << "and released the frame after";
}

} // namespace
