// "ui.menu.list" and "ui.menu.invoke" of the window's own menu ids, and the command entry's
// checks for commands that injected input runs: the command gate, the lent file-access check
// and script events kept from firing.
#include "app/command_entry.hpp"
#include "app/control_menu.hpp"
#include "app/control_methods.hpp"
#include "app/editor_app.hpp"

#include "engine/catalogue.hpp"
#include "engine/preferences.hpp"
#include "engine/run_command.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

// Drives the control protocol's menu methods and the command entry against a real engine that
// holds the whole command catalogue. The helper passes each method straight to
// handle_control_request and returns the reply as JSON, so listing and invoking are judged by what
// a client would read and then by the engine's active document. The last test goes through
// app::run_command instead and flips control_window.automation_input_frame between two equal
// file.new calls. Documents pile up within a test, so later expectations rest on the ones opened
// before them.
struct MenuEditor {
  std::unique_ptr<app::EditorApp> editor = std::make_unique<app::EditorApp>();

  MenuEditor() { editor->engine = engine::engine_new(engine::command_catalogue()); }

  // The outcome is a variant, and JSON can be returned only when it holds a ControlReply. The
  // fallback is a JSON string, which equals none of the objects the tests expect.
  json ask(const std::string &method, const json &params = json::object()) {
    auto outcome = app::handle_control_request(*editor, method, params);
    const auto *reply = std::get_if<app::ControlReply>(&outcome);
    return reply ? reply->reply.json() : json("not answered at once");
  }

  // A failed ASSERT_TRUE leaves only this helper; the calling test runs on.
  void open_new(int width) {
    ASSERT_TRUE(engine::execute_and_wait(editor->engine, "file.new",
                                         {{"width", width}, {"height", 4}, {"name", "d"}}));
  }
};

// Returns a copy of the first entry with this id, or JSON null when there is none. Indexing that
// null by key gives null again, so a missing entry fails the comparison instead of crashing the
// test.
json listed_entry(const json &list, std::string_view id) {
  for (const json &entry : list)
    if (entry["id"] == id)
      return entry;
  return nullptr;
}

TEST(ControlMenuList, EveryEntryIsListedWithItsState) {
  MenuEditor f;
  const json answer = f.ask("ui.menu.list");
  ASSERT_EQ(answer["ok"], true);
  const json &list = answer["result"];
  // A floor, not an exact count, so new menu entries do not break the test.
  EXPECT_GT(list.size(), 770u);
  EXPECT_EQ(listed_entry(list, "file.new"), (json{{"checked", nullptr},
                                                  {"enabled", true},
                                                  {"id", "file.new"},
                                                  {"label", "New\u2026"},
                                                  {"path", {"File"}},
                                                  {"shortcut", "Cmd+N"}}));
  // With no document open the check state is false, unlike the null of file.new, which has no
  // check state at all.
  EXPECT_EQ(listed_entry(list, "image.mode.rgb")["checked"], false);
  EXPECT_EQ(listed_entry(list, "layer.smartObjects.stackMode.mean")["path"],
            (json{"Layer", "Smart Objects", "Stack Mode"}));
  EXPECT_EQ(list[1]["id"], "file.newFromClipboard") << "placed after New";
  // std::find compares whole JSON objects. A missing id would search for null, match nothing and
  // stop at the ASSERT before exr + 1 is read.
  const auto exr = std::find(list.begin(), list.end(), listed_entry(list, "file.openExrParts"));
  ASSERT_NE(exr, list.end());
  EXPECT_EQ((exr + 1)->at("id"), "---");
  EXPECT_EQ((exr + 1)->at("enabled"), false);
  f.open_new(4);
  // Asked again because `list` still refers to the first answer, which does not follow the engine.
  const json later = f.ask("ui.menu.list")["result"];
  EXPECT_EQ(listed_entry(later, "image.mode.rgb")["checked"], true);
  EXPECT_EQ(listed_entry(later, "window.document.0")["checked"], true);
  EXPECT_EQ(listed_entry(later, "window.document.0")["label"], "d");
}

TEST(ControlMenuInvoke, TheWindowsDocumentEntriesActivateTheirDocument) {
  MenuEditor f;
  f.open_new(4);
  f.open_new(5);
  ASSERT_EQ(f.editor->engine.active_document, 1u);
  EXPECT_EQ(f.ask("ui.menu.invoke", {{"id", "window.document.0"}}),
            (json{{"ok", true}, {"result", nullptr}}));
  EXPECT_EQ(f.editor->engine.active_document, 0u);
  // Document ids count from 0, so 2 is one past the last of two. The id is understood and only the
  // document is missing, while the signed "+1" below is no document id at all.
  EXPECT_EQ(f.ask("ui.menu.invoke", {{"command", "window.document.2"}}),
            (json{{"error", "no document 2"}, {"ok", false}}));
  EXPECT_EQ(f.ask("engine.execute", {{"command", "window.document.1"}}),
            (json{{"ok", true}, {"result", nullptr}}));
  EXPECT_EQ(f.editor->engine.active_document, 1u);
  EXPECT_EQ(f.ask("ui.menu.invoke", {{"id", "window.document.+1"}}),
            (json{{"error", "unknown command `window.document.+1`"}, {"ok", false}}));
}

TEST(AutomationFrameCommands, TheGateRefusesAndScriptEventsStayQuiet) {
  MenuEditor f;
  auto &editor = *f.editor;
  std::vector<std::string> asked;
  // Returning text refuses the command and nullopt lets it run. Each id is noted, so the end of
  // the test can check order and count.
  editor.services.automation_check = [&](const std::string &id,
                                         const json &) -> std::optional<std::string> {
    asked.push_back(id);
    if (id == "layer.new.layer")
      return "not for automation";
    return std::nullopt;
  };
  bool hook_lent = false;
  editor.automation_file_check = [&](std::string_view,
                                     const json &) -> std::expected<void, engine::EngineError> {
    hook_lent = true;
    return {};
  };
  // The bound step opens another document, which makes a fired event visible in the document
  // count.
  ASSERT_TRUE(engine::load_preferences_json(
      editor.engine, json{{"scriptEvents",
                           {{"enabled", true},
                            {"bindings",
                             {{{"event", "newDocument"},
                               {"steps", json::array({json::array({"file.new", json::object()})})},
                               {"name", "again"}}}}}}}
                         .dump()));

  editor.control_window.automation_input_frame = true;
  editor.status_message = "kept";
  const auto refused = app::run_command(editor, "layer.new.layer", json::object());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "not for automation");
  EXPECT_EQ(editor.status_message, "kept") << "a refusal is not shown";
  EXPECT_TRUE(editor.last_command.empty());
  ASSERT_TRUE(app::run_command(editor, "file.new", {{"width", 3}, {"height", 3}}));
  EXPECT_EQ(editor.engine.documents.size(), 1u) << "the binding did not run";
  EXPECT_TRUE(editor.engine.script_event_runs.reports.empty());
  EXPECT_TRUE(hook_lent);
  EXPECT_FALSE(editor.engine.command_hook) << "the lent check is given back";
  EXPECT_EQ(asked, (std::vector<std::string>{"layer.new.layer", "file.new"}));

  editor.control_window.automation_input_frame = false;
  ASSERT_TRUE(app::run_command(editor, "file.new", {{"width", 3}, {"height", 3}}));
  // One document from before, one from this command and one from the binding make three; the
  // binding's own file.new set off no further one.
  EXPECT_EQ(editor.engine.documents.size(), 3u) << "outside such a frame the binding runs";
  EXPECT_EQ(asked.size(), 2u) << "and the gate is not asked";
  EXPECT_FALSE(editor.engine.script_event_runs.reports.empty());
}

} // namespace
