// The frame's side of the control protocol: the queue drained in order with its deadline and
// dispatch-state rules, and the command methods answered against a real engine.
#include "app/command_entry.hpp"
#include "app/control_methods.hpp"
#include "app/control_requests.hpp"
#include "app/editor_app.hpp"
#include "app/file_services.hpp"
#include "control_test_support.hpp"

#include "automation/automation_roots.hpp"
#include "engine/catalogue.hpp"
#include "engine/jobs.hpp"
#include "engine/preferences.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// The catalogue with one more command, "test.background", whose job ends when `release` is set
// and commits {"released": true}.
struct BackgroundGate {
  // Atomic because the test sets it while a running job may be reading it.
  std::atomic<bool> release{false};
};

// The shared table is const, so its specs are copied into a vector, the extra one is appended and
// a new table is built. The lambdas hold the gate by shared pointer, so it lives as long as any of
// them does.
std::shared_ptr<const engine::CommandTable>
table_with_background(std::shared_ptr<BackgroundGate> gate) {
  const auto all = engine::command_catalogue()->all();
  std::vector<engine::CommandSpec> specs(all.begin(), all.end());
  engine::CommandSpec background{"test.background", "Background", {}, "{}", {}, {}, {}, false};
  background.run = [gate](engine::Engine &engine, const json &) -> engine::EngineResult<json> {
    return engine::start_typed_job<int>(
        engine, {"Background", "Background", false},
        [gate](const engine::JobControl &control) -> engine::EngineResult<int> {
          // Cancelling ends the loop as well as releasing, which lets a test stop a job whose gate
          // stays shut.
          while (!gate->release && !control.cancelled())
            std::this_thread::sleep_for(1ms);
          return 1;
        },
        [](engine::Engine &, int) -> engine::EngineResult<json> {
          // The number the job returned is ignored; this step alone makes the command's result.
          return json{{"released", true}};
        });
  };
  specs.push_back(std::move(background));
  return engine::make_command_table(std::move(specs));
}

// Takes the place of the connection side: the fixture keeps the sending end of the request channel
// and the editor gets the receiving end, which drain_control_requests empties.
struct ControlFixture {
  std::shared_ptr<BackgroundGate> gate = std::make_shared<BackgroundGate>();
  std::unique_ptr<app::EditorApp> editor = std::make_unique<app::EditorApp>();
  std::optional<app::ControlSender> sender;

  ControlFixture() {
    editor->engine = engine::engine_new(table_with_background(gate));
    // Built without automation roots, so app.open and app.save answer that no authority is
    // configured until a test puts other automation services in place.
    editor->services = app::build_services(std::nullopt, nullptr);
    auto [to_frame, from_connections] = engine::make_channel<app::PendingControlRequest>();
    sender.emplace(std::move(to_frame));
    editor->control_requests = std::move(from_connections);
  }
  // The destructor body runs before the members are destroyed, so a job still looping is let go
  // while the editor exists.
  ~ControlFixture() { gate->release = true; }

  // Queues one request as a connection would and hands back the end its answer arrives on.
  engine::Receiver<json>
  queue(std::string method, json params,
        std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::now() +
                                                         app::kControlDeadline,
        app::DispatchState state = app::DispatchState::Queued) {
    // Each request has a reply channel of its own, so answers can be read in any order and cannot
    // be mixed up.
    auto [reply_sender, reply_receiver] = engine::make_channel<json>();
    EXPECT_TRUE(sender->send({std::move(method), std::move(params), deadline,
                              std::make_shared<engine::Sender<json>>(std::move(reply_sender)),
                              std::make_shared<std::atomic<app::DispatchState>>(state)}));
    return std::move(reply_receiver);
  }

  // The answer of one request run through a frame's drain.
  json ask(std::string method, json params = json::object()) {
    auto answer = queue(std::move(method), std::move(params));
    app::drain_control_requests(*editor);
    // Read after a single drain, so a request that is parked for its job gives "no answer" here;
    // such tests use queue and take themselves.
    return take(answer);
  }

  // Does not block and takes the message off the channel. The same receiver can be tried first to
  // show that nothing has come and again later for the real answer.
  static json take(engine::Receiver<json> &answer) {
    std::optional<json> value;
    if (answer.try_receive(value) != engine::ReceiveStatus::Message)
      return "no answer";
    return *value;
  }
};

// These two build the complete reply, so comparing with them also catches a missing or extra key.
json ok(json result) { return {{"ok", true}, {"result", std::move(result)}}; }
json refused(const std::string &text) { return {{"error", text}, {"ok", false}}; }

TEST(ControlRequests, RunInQueueOrderAndRefuseWhatWaitedTooLong) {
  ControlFixture f;
  const auto now = std::chrono::steady_clock::now();
  // All four requests are queued before the one drain, so their order in the queue is the only
  // thing that decides which runs first.
  auto first = f.queue("engine.execute",
                       {{"command", "file.new"}, {"params", {{"width", 8}, {"height", 4}}}});
  // This deadline passed a second ago, while the next request has 60 seconds left and can be
  // refused only for its Abandoned state.
  auto late = f.queue("engine.execute", {{"command", "file.new"}}, now - 1s);
  auto abandoned = f.queue("engine.execute", {{"command", "file.new"}}, now + 60s,
                           app::DispatchState::Abandoned);
  auto third = f.queue("engine.execute", {{"command", "document.inspect"}});
  app::drain_control_requests(*f.editor);

  EXPECT_EQ(ControlFixture::take(first)["ok"], true);
  const json not_run = refused(app::not_run_text());
  EXPECT_EQ(ControlFixture::take(late), not_run);
  EXPECT_EQ(ControlFixture::take(abandoned), not_run);
  EXPECT_TRUE(app::not_run_text().starts_with(
      "timeout: not run — the request was still queued when its 60s deadline passed"));
  const json inspected = ControlFixture::take(third);
  // The width of 8 comes from the first request, so the inspect ran after it and the two refusals
  // between them did not stop the drain.
  EXPECT_EQ(inspected["result"]["width"], 8) << inspected.dump();
  EXPECT_EQ(f.editor->engine.documents.size(), 1u) << "refused requests ran nothing";
  EXPECT_TRUE(f.editor->control_requests) << "the queue is put back after the drain";
  EXPECT_EQ(f.editor->last_command, "document.inspect");
}

TEST(ControlRequests, ChoosesTheCommandAndItsParams) {
  ControlFixture f;
  struct Case {
    json params;
    json expected;
  };
  const std::vector<Case> cases = {
      {json::object(), refused("missing `command`")},
      {{{"command", 5}}, refused("missing `command`")},
      {{{"command", "no.such"}}, refused("unknown command `no.such`")},
  };
  for (const auto &c : cases)
    EXPECT_EQ(f.ask("engine.execute", c.params), c.expected) << c.params.dump();
  // This also opens the document that the inspect calls below read.
  EXPECT_EQ(f.ask("engine.execute", {{"command", 5}, {"id", "file.new"}})["ok"], true)
      << "a command that is not text leaves the id to name it";
  const json array = f.ask("engine.execute", {{"command", "document.inspect"}, {"params", {1, 2}}});
  EXPECT_EQ(array["ok"], false) << "an array reaches the engine unchanged and is refused there";
  // A refusal by the engine reaches the status line with the same text as the reply.
  EXPECT_EQ(f.editor->status_message, array["error"]);
  EXPECT_TRUE(f.editor->status_is_error);
  EXPECT_EQ(f.ask("engine.execute", {{"command", "document.inspect"}})["ok"], true);
  EXPECT_TRUE(f.editor->status_message.empty()) << "a success clears the error";
  for (const auto &[dropped, text] :
       {std::pair{1, "1 sample point removed"}, std::pair{3, "3 sample points removed"}}) {
    // The count is set by hand so that a plain inspect can show the message: 1 gives the singular
    // text and 3 the plural, neither as an error.
    f.editor->engine.dropped_points = dropped;
    (void)f.ask("engine.execute", {{"command", "document.inspect"}});
    EXPECT_EQ(f.editor->status_message, text);
    EXPECT_FALSE(f.editor->status_is_error);
  }
  (void)f.ask("engine.execute", {{"command", "document.inspect"}});
  EXPECT_EQ(f.editor->status_message, "3 sample points removed") << "a plain message stays";
  // Method names are matched with their case.
  EXPECT_EQ(f.ask("Engine.Execute", {{"command", "file.new"}}),
            refused("unknown method `Engine.Execute`"));
  EXPECT_EQ(f.ask("ui.set"), refused("unknown method `ui.set`"))
      << "a method without its window pieces is never a fake success";
  EXPECT_EQ(f.ask("engine.commands")["result"].is_null(), false);
  EXPECT_EQ(f.ask("jobs.list")["ok"], true);
}

TEST(ControlRequests, GateAndFileCheckGuardOnlyControlRequests) {
  ControlFixture f;
  std::vector<std::string> checked;
  f.editor->services.automation_check = [](const std::string &id, const json &) {
    return id == "file.new" ? std::optional<std::string>("refused by the gate") : std::nullopt;
  };
  // Lets every command through and only notes its id, so the list shows which commands were
  // checked.
  f.editor->automation_file_check =
      [&checked](std::string_view id, const json &) -> std::expected<void, engine::EngineError> {
    checked.emplace_back(id);
    return {};
  };
  EXPECT_EQ(f.ask("engine.execute", {{"command", "file.new"}}), refused("refused by the gate"));
  EXPECT_TRUE(f.editor->engine.documents.empty());
  // No document is open, as the gate refused file.new, so the inspect itself fails. It still
  // reaches the file check first.
  EXPECT_EQ(f.ask("engine.execute", {{"command", "document.inspect"}})["ok"], false);
  // file.new is not in the list: the gate is asked before the file check, and its refusal ends the
  // request.
  EXPECT_EQ(checked, std::vector<std::string>{"document.inspect"});
  EXPECT_FALSE(f.editor->engine.command_hook) << "the check is only lent for the request";
  (void)app::run_command(*f.editor, "document.inspect", json::object());
  EXPECT_EQ(checked.size(), 1u) << "the window's own commands are not checked";
}

TEST(ControlRequests, MenuCommandsWaitForTheModalDialog) {
  ControlFixture f;
  // An empty entry is enough, since the refusal depends on a dialog being on the stack and not on
  // what it holds.
  f.editor->pending_dialogs.stack.push_back({});
  EXPECT_EQ(f.ask("ui.menu.invoke", {{"command", "file.new"}}),
            refused("menu command is unavailable while a modal dialog is open"));
  // Only the modal refusal is ruled out. Zooming may succeed or fail for another reason, and a
  // reply without "error" reads as null here.
  EXPECT_NE(f.ask("ui.menu.invoke", {{"command", "view.zoomIn"}})["error"],
            "menu command is unavailable while a modal dialog is open");
  f.editor->pending_dialogs.stack.clear();
  EXPECT_EQ(f.ask("ui.menu.invoke", {{"command", "file.new"}})["ok"], true);
}

TEST(ControlRequests, WaitDecidesWhenAJobIsAnswered) {
  ControlFixture f;
  // With wait set to false the reply comes at once and carries the job's id in place of its
  // result.
  const json pending = f.ask("engine.execute", {{"command", "test.background"}, {"wait", false}});
  ASSERT_EQ(pending["ok"], true) << pending.dump();
  EXPECT_EQ(pending["result"]["pending"], true);
  const std::uint64_t job = pending["result"]["job"];
  // The gate is still shut, so the job is surely running and the count is exactly 1.
  EXPECT_EQ(f.ask("jobs.cancel", {{"job", job}}), ok({{"cancelled", 1}}));

  // Only the JSON value false turns waiting off; true, a string and a number all wait.
  for (const json &wait : {json(true), json("no"), json(3)}) {
    auto answer = f.queue("engine.execute", {{"command", "test.background"}, {"wait", wait}});
    app::drain_control_requests(*f.editor);
    // Pumping while the gate is shut shows that the reply is held for the job and not merely for
    // the next pump.
    app::pump_command_jobs(*f.editor);
    EXPECT_EQ(ControlFixture::take(answer), "no answer") << "waits for the job: " << wait.dump();
    f.gate->release = true;
    // Each pump gives a finished job the chance to commit and answer. The loop stops once no reply
    // is waiting, or after 2000 sleeps of at least 1 ms, so a stuck job fails the test instead of
    // hanging it.
    for (int i = 0; i < 2000 && !f.editor->job_wait_replies.empty(); ++i) {
      std::this_thread::sleep_for(1ms);
      app::pump_command_jobs(*f.editor);
    }
    EXPECT_EQ(ControlFixture::take(answer), ok({{"released", true}}));
    // Shut again for the next value, whose job would otherwise finish at once and could spoil the
    // "no answer" check.
    f.gate->release = false;
  }
  f.editor->background_jobs = false;
  // Must be set before the request: an inline job runs within the call, so nothing could open the
  // gate afterwards and its loop would never end.
  f.gate->release = true;
  EXPECT_EQ(f.ask("engine.execute", {{"command", "test.background"}, {"wait", false}}),
            ok({{"released", true}}))
      << "with jobs inline the result is final";
}

TEST(ControlRequests, CancelsJobsByIdOrAll) {
  ControlFixture f;
  // Without a job id all jobs are meant, and finding none is a success with count 0. Naming a job
  // that is not running is an error, as the id 99 shows below.
  EXPECT_EQ(f.ask("jobs.cancel"), ok({{"cancelled", 0}}));
  // Negative, text and fractional ids are refused for their form, before any job is looked up.
  for (const json &job : {json(-1), json("1"), json(1.5)})
    EXPECT_EQ(f.ask("jobs.cancel", {{"job", job}}), refused("`job` must be a job id")) << job;
  EXPECT_EQ(f.ask("jobs.cancel", {{"job", 99}}), refused("no running job 99"));
  (void)f.ask("engine.execute", {{"command", "test.background"}, {"wait", false}});
  (void)f.ask("engine.execute", {{"command", "test.background"}, {"wait", false}});
  // Null params count as no params, so both jobs are cancelled. The gate was never opened, so
  // neither can have finished by itself.
  EXPECT_EQ(f.ask("jobs.cancel", json()), ok({{"cancelled", 2}}));
}

TEST(ControlRequests, OpensThroughTheReadRootAndQuits) {
  ControlFixture f;
  EXPECT_EQ(f.ask("app.open", {{"path", "a.png"}}),
            refused("automation read authority is not configured"));
  // No read root is set yet, so this answer shows that the path's type is checked before the
  // authority.
  EXPECT_EQ(f.ask("app.open", {{"path", 1}}), refused("missing `path`"));
  const auto root = std::filesystem::temp_directory_path() / "sorvanta-control-open";
  std::filesystem::create_directories(root);
  (void)f.ask("engine.execute",
              {{"command", "file.new"}, {"params", {{"width", 3}, {"height", 2}}}});
  // The test file comes from the app's own encoder. The 3x2 document it is made from stays open,
  // which is why two documents are counted after app.open.
  auto png = app::encode_document(*f.editor->engine.documents.back().state, "in.png", {});
  ASSERT_TRUE(png);
  // The temporary stream is closed at the end of this statement, so the bytes are on file before
  // app.open reads them.
  std::ofstream(root / "in.png", std::ios::binary)
      .write(reinterpret_cast<const char *>(png->bytes.data()),
             static_cast<std::streamsize>(png->bytes.size()));
  // Only a read root is given; the write root stays unset.
  auto roots = automation::AutomationRoots::open(root.string(), std::nullopt);
  ASSERT_TRUE(roots);
  // Assigns through the base class, so only the automation part is replaced and the other services
  // from build_services stay.
  static_cast<app::AutomationServices &>(f.editor->services) =
      app::automation_services(std::make_shared<const automation::AutomationRoots>(*roots));
  EXPECT_EQ(f.ask("app.open", {{"path", "in.png"}}),
            ok({{"name", "in.png"}, {"path", "in.png"}, {"warnings", json::array()}}));
  EXPECT_EQ(f.editor->engine.documents.size(), 2u);
  EXPECT_EQ(f.editor->status_message, "Opened in.png");
  EXPECT_FALSE(f.editor->engine.documents.back().path) << "no path outside the write root";
  // A path that climbs out of the root is refused.
  EXPECT_EQ(f.ask("app.open", {{"path", "../in.png"}})["ok"], false);
  // Unknown params do not stop a quit. The request only raises the two flags checked below, so the
  // editor is still there to inspect.
  EXPECT_EQ(f.ask("app.quit", {{"anything", 1}}), ok(nullptr));
  EXPECT_TRUE(f.editor->quit_requested && f.editor->close_requested);
  std::filesystem::remove_all(root);
}

TEST(ControlRequests, SavesBeneathTheWriteRoot) {
  ControlFixture f;
  // The document is checked first, then the path, then the write authority. The three refusals
  // here meet them in that order.
  EXPECT_EQ(f.ask("app.save", {{"path", "out.png"}}), refused("no document"));
  (void)f.ask("engine.execute",
              {{"command", "file.new"}, {"params", {{"width", 5}, {"height", 4}}}});
  EXPECT_TRUE(f.ask("app.save")["error"].get<std::string>().starts_with("pass `path`: "))
      << "a document without a layered file of its own needs a path";
  EXPECT_EQ(f.ask("app.save", {{"path", "out.png"}}),
            refused("automation write authority is not configured"));
  const auto root = std::filesystem::temp_directory_path() / "sorvanta-control-save";
  static_cast<app::AutomationServices &>(f.editor->services) = app_test::write_root_services(root);
  ASSERT_TRUE(f.editor->services.automation_write);
  // The bad tgaBits value is refused although the target is a PNG, and the exists check below
  // shows that neither refusal left a file.
  EXPECT_EQ(f.ask("app.save", {{"path", "out.png"}, {"tgaBits", 7}})["ok"], false);
  EXPECT_EQ(f.ask("app.save", {{"path", "../out.png"}})["ok"], false);
  EXPECT_FALSE(std::filesystem::exists(root / "out.png"));
  // This reference is used until the end, which holds because nothing below opens or closes a
  // document.
  auto &entry = f.editor->engine.documents.back();
  entry.clean_revision = 0; // unsaved changes
  // The save is answered within the single drain that ask runs, even with wait set.
  EXPECT_EQ(f.ask("app.save", {{"path", "out.png"}, {"wait", true}}),
            ok({{"path", "out.png"}, {"warnings", json::array()}}));
  EXPECT_GT(std::filesystem::file_size(root / "out.png"), 0u);
  EXPECT_EQ(entry.clean_revision, entry.revision) << "the document counts as saved";
  EXPECT_FALSE(entry.path) << "the path beneath the root is not taken as the document's file";
  std::filesystem::remove_all(root);
}

// Bindings for the new- and close-document events whose steps change nothing.
void load_document_event_bindings(engine::Engine &engine) {
  const json steps = json::array({json::array({"document.inspect", json::object()})});
  const json prefs = {{"scriptEvents",
                       {{"enabled", true},
                        {"bindings",
                         {{{"event", "newDocument"}, {"name", "new"}, {"steps", steps}},
                          {{"event", "closeDocument"}, {"name", "close"}, {"steps", steps}}}}}}};
  ASSERT_TRUE(engine::load_preferences_json(engine, prefs.dump()));
}

TEST(ControlRequests, ClientCommandsFireNoScriptEvents) {
  ControlFixture f;
  load_document_event_bindings(f.editor->engine);
  const auto &reports = f.editor->engine.script_event_runs.reports;
  // Both methods open a document, so a binding that fired would leave a report.
  for (const char *method : {"engine.execute", "ui.menu.invoke"}) {
    EXPECT_EQ(f.ask(method, {{"command", "file.new"}})["ok"], true) << method;
    EXPECT_TRUE(reports.empty()) << method;
  }
  // Client commands are kept quiet by a flag apart from the preference, so reading the preference
  // during such a request still gives true.
  const json manager = f.ask("engine.execute", {{"command", "file.scripts.scriptEventsManager"}});
  EXPECT_EQ(manager["result"]["enabled"], true) << "the client still sees the user's switch";

  ASSERT_TRUE(app::run_command(*f.editor, "file.new", json::object()));
  ASSERT_EQ(reports.size(), 1u) << "the window's own command fires its binding once";
  EXPECT_EQ(reports[0].json()["event"], "newDocument");
}

TEST(ControlRequests, ScriptEventsComeBackAfterFailedAndParkedRequests) {
  ControlFixture f;
  load_document_event_bindings(f.editor->engine);
  // Bound by reference so that each check below reads the live flag; a copy would keep its first
  // value.
  const bool &off = f.editor->engine.script_event_runs.switched_off;
  // "wide" is no number, so the command fails and the flag has to be put back on the error path.
  EXPECT_EQ(
      f.ask("engine.execute", {{"command", "file.new"}, {"params", {{"width", "wide"}}}})["ok"],
      false);
  EXPECT_FALSE(off) << "a failed command";
  EXPECT_EQ(f.ask("app.save", {{"path", "out.png"}}), refused("no document"));
  EXPECT_FALSE(off) << "a failed save";

  auto parked = f.queue("engine.execute", {{"command", "test.background"}});
  app::drain_control_requests(*f.editor);
  EXPECT_EQ(ControlFixture::take(parked), "no answer");
  // The flag is back as soon as the request is parked, not when its job ends, so the user's own
  // commands fire events in the meantime.
  EXPECT_FALSE(off) << "a reply waiting for its job";
  f.gate->release = true;
  for (int i = 0; i < 2000 && !f.editor->job_wait_replies.empty(); ++i) {
    std::this_thread::sleep_for(1ms);
    app::pump_command_jobs(*f.editor);
  }
  EXPECT_EQ(ControlFixture::take(parked), ok({{"released", true}}));

  ASSERT_TRUE(app::run_command(*f.editor, "file.new", json::object()));
  // Proves by behaviour what the flag only suggests: events fire again, and the requests above
  // left no reports of their own.
  EXPECT_EQ(f.editor->engine.script_event_runs.reports.size(), 1u);
}

} // namespace
