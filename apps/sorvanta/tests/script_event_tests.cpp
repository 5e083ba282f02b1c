// The editor's script events: the start runs the "startApplication" bindings once, with the
// preferences file applied; every file the editor opens runs the "openDocument" bindings once; a
// file that fails to open runs nothing.

#include "chrome_window.hpp"
#include "startup_test_support.hpp"

#include "app/app_dirs.hpp"
#include "app/app_launch.hpp"
#include "app/editor_app.hpp"

#include "engine/catalogue.hpp"
#include "engine/preferences.hpp"
#include "engine/run_command.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

// A 4 x 4 document as the importer would hand it over.
doc::Document script_event_document() {
  // A separate engine makes the document, so the one under test gains no document or report from
  // it. The state is returned as a copy because the scratch engine ends with this function.
  engine::Engine scratch = engine::engine_new(engine::command_catalogue());
  EXPECT_TRUE(engine::execute_and_wait(scratch, "file.new", {{"width", 4}, {"height", 4}}));
  return *scratch.documents.at(0).state;
}

// One step, a command name with its arguments. Each run of a binding therefore leaves one more
// document, which the tests count.
const json script_event_new_doc = json::array({json::array({"file.new", json::object()})});

// The second binding listens for saveDocument, which these tests never cause; a report named "not"
// would mean that the wrong binding ran.
json script_event_bindings(const char *event) {
  return {{"scriptEvents",
           {{"enabled", true},
            {"bindings",
             {{{"event", event}, {"steps", script_event_new_doc}, {"name", "make"}},
              {{"event", "saveDocument"}, {"steps", script_event_new_doc}, {"name", "not"}}}}}}};
}

TEST(EditorScriptEvents, TheStartRunsTheStartBindingsOnce) {
  const auto path = app::preferences_path();
  ASSERT_TRUE(path);
  // The file must be in place before create_app, which reads it and runs the start event. It is
  // removed straight after, so that later tests do not start with these bindings.
  startup_test::write_text(*path, script_event_bindings("startApplication").dump());
  auto editor = app::create_app(app::AppLaunch{}, {});
  std::filesystem::remove(*path);
  // The launch names no files, so the only document is the one the binding made.
  EXPECT_EQ(editor->engine.documents.size(), 1u);
  const auto &reports = editor->engine.script_event_runs.reports;
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].json()["event"], "startApplication");
  EXPECT_EQ(reports[0].json()["binding"], "make");
}

TEST(EditorScriptEvents, EachOpenedFileRunsTheOpenBindingsOnce) {
  auto editor = app::create_app(app::AppLaunch{}, {});
  ASSERT_TRUE(
      engine::load_preferences_json(editor->engine, script_event_bindings("openDocument").dump()));
  // The opener ignores the bytes, which is why files holding a single letter can pass as pictures.
  editor->services.open_file =
      [](const std::string &,
         std::span<const std::uint8_t>) -> std::expected<app::OpenedFile, std::string> {
    return app::OpenedFile{script_event_document(), {}};
  };
  const auto folder = startup_test::fresh_folder("opens");
  startup_test::write_text(folder / "a.png", "a");
  startup_test::write_text(folder / "b.png", "b");

  // The missing file stands in the middle to show that a failure does not keep the later file from
  // opening.
  app::open_startup_files(*editor, {(folder / "b.png").string(), (folder / "missing.png").string(),
                                    (folder / "a.png").string()});

  // Four also shows that a document made by a binding does not count as opened, or the event would
  // set itself off again.
  ASSERT_EQ(editor->engine.documents.size(), 4u) << "two opened, one more from each binding run";
  const auto &reports = editor->engine.script_event_runs.reports;
  ASSERT_EQ(reports.size(), 2u) << "once per opened file, none for the missing one";
  for (const doc::JsonValue &report : reports) {
    EXPECT_EQ(report.json()["event"], "openDocument");
    EXPECT_EQ(report.json()["binding"], "make");
    // One result for the binding's one step, and no error in it: the command really ran.
    ASSERT_EQ(report.json()["results"].size(), 1u);
    EXPECT_FALSE(report.json()["results"][0].contains("error")) << report.json().dump();
  }
  std::filesystem::remove_all(folder);
}

} // namespace
