// Writing preferences.json while the window runs: the three-way merge with the file's current
// content, the retry schedule with its messages, the unreadable file kept aside, and the GPU
// back end that a start remembers reaching the next start.

#include "app/app_launch.hpp"
#include "app/editor_app.hpp"
#include "app/preferences_save.hpp"
#include "app/startup_preferences.hpp"
#include "format/atomic_write.hpp"
#include "startup_test_support.hpp"
#include "support/hostile_json.hpp"

#include "engine/catalogue.hpp"
#include "engine/run_command.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

// Gives an editor with an engine and no service hooks, so each test installs just the hooks it
// needs. Seeding the baseline makes the fresh state count as already saved: a save step without a
// change then writes nothing. The load tests that build their editor by hand call
// load_engine_preferences instead.
std::unique_ptr<app::EditorApp> bare_editor() {
  auto editor = std::make_unique<app::EditorApp>();
  editor->engine = engine::engine_new(engine::command_catalogue());
  app::seed_preferences_baseline(*editor);
  return editor;
}

// Preferences hooks over one file, the way the program's services reach preferences.json.
void use_preferences_file(app::EditorApp &editor, const std::filesystem::path &path) {
  // The path is captured by value because the hook stays in the editor after this function's
  // reference argument is gone.
  editor.services.read_preferences = [path]() -> std::optional<std::string> {
    // A missing file is reported as no value, which differs from a file holding an empty text.
    if (!std::filesystem::exists(path))
      return std::nullopt;
    return startup_test::read_text(path);
  };
  // The result is the failure text, so an empty optional means success. The hooks written out in
  // the tests below follow the same convention.
  editor.services.write_preferences =
      [path](std::span<const std::uint8_t> bytes) -> std::optional<std::string> {
    // The write either replaces the file or returns an error, whose display text becomes the part
    // after "Couldn't save preferences: " in the status message.
    if (auto written = format::atomic_write_file(path.string(), bytes); !written)
      return written.error().display();
    return std::nullopt;
  };
}

// An ASSERT leaves only the function it stands in, so a refused command marks the test as failed
// but the calling test runs on.
void set_preference(app::EditorApp &editor, const char *path, json value) {
  ASSERT_TRUE(engine::run_command(editor.engine, "prefs.set", {{"path", path}, {"value", value}}));
}

// A member changed here since base takes our value, and a member unchanged here takes whatever the
// file holds, including its absence. With base 1, ours 2 and theirs 9 the result is 2; with ours
// still 1 it is 9.
TEST(PreferencesMerge, KeepsWhatOnlyTheFileChanged) {
  struct Case {
    const char *what;
    // base is the common starting point, ours the state in this process, theirs the file's current
    // content, and merged the expected result.
    json base, ours, theirs, merged;
  };
  // Lists of key and value pairs become JSON objects. The empty object has to be spelled
  // json::object(), because empty braces would give null.
  const Case cases[] = {
      {"nothing changed here", {{"a", 1}}, {{"a", 1}}, {{"a", 9}}, {{"a", 9}}},
      {"ours wins a member both changed", {{"a", 1}}, {{"a", 2}}, {{"a", 9}}, {{"a", 2}}},
      {"a member only the file has survives",
       {{"a", 1}},
       {{"a", 2}},
       {{"a", 1}, {"x", true}},
       {{"a", 2}, {"x", true}}},
      {"a member this process removed goes",
       {{"a", 1}, {"b", 1}},
       {{"a", 2}},
       {{"a", 1}, {"b", 1}},
       {{"a", 2}}},
      {"removed by the file and unchanged here stays gone",
       {{"a", 1}, {"b", 1}},
       {{"a", 2}, {"b", 1}},
       {{"a", 1}},
       {{"a", 2}}},
      {"removed by the file but changed here comes back",
       {{"b", 1}},
       {{"b", 5}},
       json::object(),
       {{"b", 5}}},
      {"nested sections merge member by member",
       {{"s", {{"p", 1}, {"q", 1}}}},
       {{"s", {{"p", 2}, {"q", 1}}}},
       {{"s", {{"p", 1}, {"q", 7}}}},
       {{"s", {{"p", 2}, {"q", 7}}}}},
      {"a value that is no longer an object is replaced whole",
       {{"s", {{"p", 1}}}},
       {{"s", {{"p", 2}}}},
       {{"s", json::array({1})}},
       {{"s", {{"p", 2}}}}},
  };
  for (const auto &c : cases) {
    // The merge writes its result into its third argument, so it works on a copy and the case
    // stays unchanged.
    json theirs = c.theirs;
    app::merge_preferences_json(c.base, c.ours, theirs);
    EXPECT_EQ(theirs, c.merged) << c.what;
  }
}

TEST(PreferencesSave, RememberedGpuBackendReachesTheNextStart) {
  const auto folder = startup_test::fresh_folder("prefs");
  const auto file = folder / "preferences.json";
  // futureSetting stands for a member that only the file knows. The exact text matters as well,
  // since the first step must leave it untouched byte for byte.
  startup_test::write_text(file, R"({"general": {"futureSetting": 3}, "performance": {}})");
  auto editor = bare_editor();
  use_preferences_file(*editor, file);
  app::preferences_save_step(*editor, 0);
  EXPECT_EQ(startup_test::read_text(file),
            R"({"general": {"futureSetting": 3}, "performance": {}})")
      << "an unchanged state writes nothing";

  app::gpu_startup::MarkerSlot slot;
  // This changes the preference inside the engine, not the file. The file receives gl only with
  // the following save step.
  app::finish_gpu_startup(*editor, slot, app::GpuBackend::Gl, app::GpuBackend::Auto);
  app::preferences_save_step(*editor, 1);
  const json written = json::parse(startup_test::read_text(file));
  EXPECT_EQ(written["performance"]["gpuBackend"], "gl");
  EXPECT_EQ(written["general"]["futureSetting"], 3) << "members only the file has are kept";
  // Equal revisions mean that nothing is pending; a later step has no reason to write again.
  EXPECT_EQ(editor->prefs_save.saved_revision, editor->engine.preferences_revision);
  // The value is read straight from the file, without an engine, to show that the saved text alone
  // carries the choice to another start.
  EXPECT_EQ(app::read_performance_preferences(file).gpu_backend, app::GpuBackend::Gl);
  EXPECT_TRUE(editor->status_message.empty());
}

TEST(PreferencesSave, AnEqualDocumentIsRecordedWithoutWriting) {
  auto editor = bare_editor();
  int writes = 0;
  editor->services.write_preferences = [&](std::span<const std::uint8_t>) {
    ++writes;
    return std::optional<std::string>();
  };
  set_preference(*editor, "performance.gpuBackend", "gl");
  // The second change returns to the default, so the document equals the baseline again although
  // preferences were set twice.
  set_preference(*editor, "performance.gpuBackend", "auto");
  app::preferences_save_step(*editor, 0);
  EXPECT_EQ(writes, 0);
  // The revision has to be recorded even without a write, or the cancelled change would stay
  // pending.
  EXPECT_EQ(editor->prefs_save.saved_revision, editor->engine.preferences_revision);
}

// Time is passed in as a number, so the test runs the whole retry schedule without waiting. The
// write hook notes the time of each attempt and fails until the flag is cleared.
TEST(PreferencesSave, FailuresBackOffReportAndClearOnSuccess) {
  auto editor = bare_editor();
  std::vector<double> attempts;
  double now = 100;
  bool failing = true;
  editor->services.write_preferences =
      [&](std::span<const std::uint8_t>) -> std::optional<std::string> {
    // The hook captures now by reference, and the loops below advance that same variable, so each
    // entry is the time of the step that made the attempt.
    attempts.push_back(now);
    return failing ? std::optional<std::string>("disk full") : std::nullopt;
  };
  set_preference(*editor, "performance.gpuBackend", "gl");
  // Steps come every half second, as frames would, and most of them must not attempt a write.
  // Halves are exact in binary, so the times can be compared for equality.
  for (; now < 190; now += 0.5)
    app::preferences_save_step(*editor, now);
  // The waits are 2, 4, 8 and 16 seconds and then 30, where doubling would give 32. The next
  // attempt would be due at 190, just after the loop ends.
  EXPECT_EQ(attempts, (std::vector<double>{100, 102, 106, 114, 130, 160}));
  EXPECT_EQ(editor->status_message, "Couldn't save preferences: disk full. Retrying…");
  EXPECT_TRUE(editor->status_is_error);
  // Six attempts have failed by now, yet there is a single notice: later failures must not add
  // another.
  ASSERT_EQ(editor->notices.size(), 1u) << "the third failure posts one notice";
  EXPECT_EQ(editor->notices[0].title, "Preferences can't be saved");
  EXPECT_EQ(editor->notices[0].lines[0], "disk full");
  // A large failure count still gives the cap of 30 seconds.
  EXPECT_EQ(app::preferences_retry_delay(40), 30.0);

  // A change while failing brings the next attempt to 2 seconds after the last one.
  attempts.clear();
  // The last attempt was at 160 and the next was due at 190. The change pulls it forward to 162,
  // so the step at 161.5 stays idle and the one at 162 writes.
  set_preference(*editor, "performance.gpuBackend", "vulkan");
  for (now = 161.5; now <= 162; now += 0.5)
    app::preferences_save_step(*editor, now);
  EXPECT_EQ(attempts, (std::vector<double>{162}));

  failing = false;
  // The attempt at 162 failed as well, and 200 lies beyond even the longest wait of 30 seconds
  // after it, so this step is sure to try.
  now = 200;
  app::preferences_save_step(*editor, now);
  EXPECT_EQ(editor->status_message, "Preferences saved");
  EXPECT_FALSE(editor->status_is_error);
  // Success takes back the notice and resets the failure count, so a later failure starts again
  // with the short wait.
  EXPECT_TRUE(editor->notices.empty());
  EXPECT_EQ(editor->prefs_save.failures, 0u);
}

TEST(PreferencesSave, SaveNowWritesAtOnceAndLeavesTheStatusAlone) {
  auto editor = bare_editor();
  // The hook returns this variable by reference capture; resetting it below turns the failing
  // writer into a working one.
  std::optional<std::string> failure = "no config directory";
  int writes = 0;
  editor->services.write_preferences = [&](std::span<const std::uint8_t>) {
    ++writes;
    return failure;
  };
  // The error comes back to the caller instead of going to the status line, which is checked to be
  // empty next.
  EXPECT_EQ(app::save_preferences_now(*editor), "no config directory");
  EXPECT_TRUE(editor->status_message.empty());
  failure.reset();
  EXPECT_EQ(app::save_preferences_now(*editor), std::nullopt);
  EXPECT_EQ(writes, 2) << "written even though nothing changed";

  // An empty hook stands for a program without a place to save.
  editor->services.write_preferences = nullptr;
  set_preference(*editor, "performance.gpuBackend", "gl");
  app::preferences_save_step(*editor, 0);
  EXPECT_EQ(editor->prefs_save.saved_revision, editor->engine.preferences_revision)
      << "without a writer every save counts as done";
}

TEST(PreferencesSave, AnUnreadableFileIsKeptAsideBeforeItIsReplaced) {
  // The three texts fail in different ways: one is cut off, one is valid JSON but an array, and
  // one is an object followed by further text.
  std::vector<std::string> unreadable = {R"({"general": {)", "[1, 2]", R"({"a": 1} x)"};
  for (const auto &hostile : testing_support::hostile_json_texts())
    unreadable.push_back(hostile.text);
  for (const std::string &broken : unreadable) {
    const auto folder = startup_test::fresh_folder("unreadable");
    const auto file = folder / "preferences.json";
    startup_test::write_text(file, broken);
    auto editor = bare_editor();
    use_preferences_file(*editor, file);
    // The optional tells a hook that was not called apart from one that was handed an empty text.
    std::optional<std::string> kept;
    editor->services.set_aside_preferences = [&](std::string_view text) {
      kept = std::string(text);
      return std::optional<std::string>();
    };
    set_preference(*editor, "performance.gpuBackend", "gl");
    app::preferences_save_step(*editor, 0);
    // The hook must receive the entire text unchanged, since the file itself is replaced in the
    // same step.
    EXPECT_EQ(kept, broken);
    const json written = json::parse(startup_test::read_text(file));
    EXPECT_EQ(written["performance"]["gpuBackend"], "gl");
    // The replacement starts from a complete new document, so it carries a version besides the
    // changed member.
    EXPECT_EQ(written["version"], 1);
  }
  // When the text cannot be kept, the file is left alone and the save retried.
  const auto folder = startup_test::fresh_folder("unkept");
  const auto file = folder / "preferences.json";
  startup_test::write_text(file, "{ typo");
  auto editor = bare_editor();
  use_preferences_file(*editor, file);
  // This hook reports that keeping the text failed, which must stop the replacement: the file
  // holds the only copy.
  editor->services.set_aside_preferences = [](std::string_view) {
    return std::optional<std::string>("disk full");
  };
  set_preference(*editor, "performance.gpuBackend", "gl");
  app::preferences_save_step(*editor, 0);
  EXPECT_EQ(startup_test::read_text(file), "{ typo");
  // The message nests both causes: the save failed because the text couldn't be kept, and that
  // failed because of the full disk.
  EXPECT_EQ(editor->status_message, "Couldn't save preferences: couldn't keep the unreadable "
                                    "preferences.json aside: disk full. Retrying…");
}

TEST(PreferencesSave, AnUnwritableFolderKeepsTheSettingsInMemory) {
  const auto folder = startup_test::fresh_folder("blocked");
  // A regular file takes the folder's place, so the path below it can't exist. The read hook
  // reports no file, and the failure comes from the write.
  startup_test::write_text(folder / "blocker", "a file where the settings folder should be");
  auto editor = bare_editor();
  use_preferences_file(*editor, folder / "blocker" / "preferences.json");
  set_preference(*editor, "performance.gpuBackend", "gl");
  app::preferences_save_step(*editor, 0);
  EXPECT_TRUE(editor->status_message.starts_with("Couldn't save preferences: "))
      << editor->status_message;
  EXPECT_NE(editor->status_message.find("blocker"), std::string::npos) << "the error names where";
  // The engine still answers with the new value, so a failed save does not roll the setting back.
  auto kept =
      engine::run_command(editor->engine, "prefs.get", {{"path", "performance.gpuBackend"}});
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->value.json(), "gl");
}

TEST(PreferencesLoad, UnreadableSettingsAreNamedAndRewrittenNextFrame) {
  const auto folder = startup_test::fresh_folder("load");
  const auto file = folder / "preferences.json";
  // uiScale is a choice given by name, so the number 5 is refused, while the valid gpuBackend
  // beside it must still be taken.
  startup_test::write_text(file,
                           R"({"performance": {"gpuBackend": "gl"}, "interface": {"uiScale": 5}})");
  auto editor = std::make_unique<app::EditorApp>();
  editor->engine = engine::engine_new(engine::command_catalogue());
  use_preferences_file(*editor, file);
  app::load_engine_preferences(*editor);
  auto backend =
      engine::run_command(editor->engine, "prefs.get", {{"path", "performance.gpuBackend"}});
  ASSERT_TRUE(backend);
  EXPECT_EQ(backend->value.json(), "gl") << "the file's settings reach the engine";
  ASSERT_EQ(editor->notices.size(), 1u);
  EXPECT_EQ(editor->notices[0].title, "Some preferences were reset");
  // The notice names the setting by section and field, joined with a dot.
  EXPECT_NE(editor->notices[0].lines[0].find("for interface.uiScale."), std::string::npos)
      << editor->notices[0].lines[0];
  // The revision is one ahead of the saved one on purpose: that pending change makes the next step
  // write the repaired document.
  EXPECT_EQ(editor->engine.preferences_revision, editor->prefs_save.saved_revision + 1);

  app::preferences_save_step(*editor, 0);
  const json written = json::parse(startup_test::read_text(file));
  EXPECT_TRUE(written["interface"]["uiScale"].is_string()) << "the default replaces the 5";
  EXPECT_EQ(written["performance"]["gpuBackend"], "gl");
}

// Two editors share one file to act as two runs. The first sets a brush and saves, and the second
// only loads.
TEST(PreferencesLoad, TheBrushOfOneRunIsCurrentInTheNext) {
  const auto folder = startup_test::fresh_folder("brush");
  const auto file = folder / "preferences.json";
  auto first = bare_editor();
  use_preferences_file(*first, file);
  app::load_engine_preferences(*first);
  ASSERT_TRUE(engine::run_command(first->engine, "tools.setBrush",
                                  {{"size", 42}, {"hardness", 0.5}, {"mode", "Multiply"}}));
  app::preferences_save_step(*first, 0);
  // No file existed in the fresh folder, so its presence proves that a brush change alone is
  // enough to cause a save.
  ASSERT_TRUE(std::filesystem::exists(file));

  auto next = std::make_unique<app::EditorApp>();
  next->engine = engine::engine_new(engine::command_catalogue());
  use_preferences_file(*next, file);
  app::load_engine_preferences(*next);
  auto brush = engine::run_command(next->engine, "brush.get", json::object());
  ASSERT_TRUE(brush);
  EXPECT_EQ(brush->value.json()["size"], 42);
  EXPECT_EQ(brush->value.json()["hardness"], 0.5);
  EXPECT_EQ(brush->value.json()["mode"], "Multiply");
  // Restoring the brush must not count as a change, unlike the repaired setting in the test above,
  // which leaves one revision to save.
  EXPECT_EQ(next->engine.preferences_revision, next->prefs_save.saved_revision)
      << "the restored brush is not written back";
  std::filesystem::remove_all(folder);
}

// The text is valid JSON of the wrong kind. With no change made after loading, the step leaves the
// file as it is; it is set aside and replaced only once there is something to save.
TEST(PreferencesLoad, TextThatIsNoObjectKeepsTheDefaultsAndTheFile) {
  const auto folder = startup_test::fresh_folder("array");
  const auto file = folder / "preferences.json";
  startup_test::write_text(file, "[1, 2]");
  auto editor = std::make_unique<app::EditorApp>();
  editor->engine = engine::engine_new(engine::command_catalogue());
  use_preferences_file(*editor, file);
  app::load_engine_preferences(*editor);
  EXPECT_TRUE(editor->status_message.starts_with("Preferences were reset: preferences: "))
      << editor->status_message;
  app::preferences_save_step(*editor, 0);
  EXPECT_EQ(startup_test::read_text(file), "[1, 2]") << "nothing changed, nothing written";
}

} // namespace
