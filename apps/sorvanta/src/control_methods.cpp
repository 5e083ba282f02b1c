/*
 * Routes a control request by its method name to the code that carries it out, and wraps the
 * outcome as an object with "ok" and either "result" or "error". Command requests go through
 * `execute`, which settles the id and parameters, applies the refusals and then picks the command
 * entry or the menu route. A started job can turn the outcome into an `AwaitJob` instead of an
 * immediate reply. The hooks used from `app.services` may be unset, so each is tested before it is
 * called.
 */
#include "app/control_methods.hpp"

#include "app/command_entry.hpp"
#include "app/command_from_ui.hpp"
#include "app/control_save.hpp"
#include "app/control_window_methods.hpp"
#include "app/editor_app.hpp"

#include "automation/dispatch.hpp"
#include "base/ascii.hpp"
#include "editor_ui/translate.hpp"
#include "engine/catalogue.hpp"
#include "engine/jobs.hpp"
#include "engine/run_command.hpp"
#include "engine/save_bits_params.hpp"
#include "engine/script_events.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>

namespace app {

using Json = nlohmann::json;

namespace {

constexpr std::array<std::string_view, 4> kViewCommands = {"view.zoomIn", "view.zoomOut",
                                                           "view.fitOnScreen", "view.actualPixels"};

// Null covers both a missing key and params that are not an object, so callers need no type check
// first. The pointer refers into `params` and lasts no longer than it does.
const Json *member(const Json &params, std::string_view key) {
  if (!params.is_object())
    return nullptr;
  const auto it = params.find(key);
  return it == params.end() ? nullptr : &*it;
}

// Anything but a boolean counts as the default, true.
bool wait_flag(const Json &params) {
  const Json *wait = member(params, "wait");
  return !wait || !wait->is_boolean() || wait->get<bool>();
}

ControlOutcome reply(Json value) { return ControlReply{doc::JsonValue(std::move(value))}; }

ControlOutcome reply(const CommandResult &result) {
  return reply(result ? control_ok(*result) : control_error(result.error()));
}

// Runs one command for a request, through the command entry or, for the menus and the window's
// own ids, as a menu would: a job it starts is waited for when the client asked to. A client's
// commands never run the user's script event bindings.
ControlOutcome run_control_command(EditorApp &app, bool wait, std::string_view id, Json params,
                                   bool as_menu) {
  const engine::ScriptEventsOff no_script_events(app.engine);
  // Cleared before the run so that a job id found afterwards belongs to this command and not to an
  // earlier one.
  app.last_started_job.reset();
  CommandResult result = as_menu ? run_command_from_ui(app, id, std::move(params))
                                 : run_command(app, id, std::move(params));
  // Takes the id and leaves the field empty, so the next reader does not see this job again.
  const auto job = std::exchange(app.last_started_job, std::nullopt);
  // A failed command is answered at once even if it started a job. With "wait" false the client
  // gets the command's own result while the job goes on.
  if (wait && job && result)
    return AwaitJob{*job};
  return reply(result);
}

// A modal dialog keeps the menus closed, except for the view commands.
bool menu_command_allowed(const EditorApp &app, std::string_view id) {
  return app.pending_dialogs.stack.empty() ||
         std::find(kViewCommands.begin(), kViewCommands.end(), id) != kViewCommands.end();
}

ControlOutcome execute(EditorApp &app, const Json &params, bool from_menu) {
  auto id = automation::string_param(params, "command");
  // "command" wins when both are given; "id" is read just as a fallback.
  if (!id)
    id = automation::string_param(params, "id");
  if (!id)
    return reply(control_error("missing `command`"));
  const Json *given = member(params, "params");
  // A missing "params" becomes an empty object, while a given one is passed on as it is, whatever
  // its type.
  Json command_params = given ? *given : Json::object();
  if (from_menu && !menu_command_allowed(app, *id))
    return reply(control_error("menu command is unavailable while a modal dialog is open"));
  // Runs after the modal check and before the command, so a refusal here has started nothing. Its
  // text becomes the error the client reads.
  if (app.services.automation_check)
    if (auto refused = app.services.automation_check(*id, command_params))
      return reply(control_error(*refused));
  // An id that is not in the engine's catalogue takes the menu route even when it came through
  // "engine.execute", since the window's own ids are handled there.
  const bool as_menu = from_menu || !engine::find_command(*id);
  return run_control_command(app, wait_flag(params), *id, std::move(command_params), as_menu);
}

ControlOutcome list_jobs(EditorApp &app) {
  auto listed = engine::execute_and_wait(app.engine, "jobs.list", Json::object());
  return reply(listed ? control_ok(std::move(*listed)) : control_error(listed.error().display()));
}

bool job_running(const EditorApp &app, std::uint64_t id) {
  return std::any_of(app.engine.jobs.begin(), app.engine.jobs.end(),
                     [id](const engine::Job &job) { return job.id == id; });
}

// A plain integer without sign, fraction or exponent.
bool is_job_id(const Json &value) {
  // The library keeps signed and unsigned integers as separate kinds, so a non-negative value may
  // arrive as either. 7 passes, while -1, 7.0 and "7" do not.
  return value.is_number_unsigned() ||
         (value.is_number_integer() && value.get<std::int64_t>() >= 0);
}

ControlOutcome cancel_jobs(EditorApp &app, const Json &params) {
  const Json *job = member(params, "job");
  if (job && !is_job_id(*job))
    return reply(control_error("`job` must be a job id"));
  // With "job" given, just that job is cancelled and an id that is not running is an error.
  // Without it all running jobs are cancelled, and having none is a success with a count of 0.
  if (job) {
    const auto id = job->get<std::uint64_t>();
    if (!job_running(app, id))
      return reply(control_error(fmt::format("no running job {}", id)));
    return reply(control_ok(Json{{"cancelled", engine::cancel_job(app.engine, id) ? 1 : 0}}));
  }
  // The ids are copied first so that the loop below does not walk `app.engine.jobs` while jobs are
  // being cancelled.
  std::vector<std::uint64_t> running;
  for (const auto &entry : app.engine.jobs)
    running.push_back(entry.id);
  std::uint64_t cancelled = 0;
  for (const auto id : running)
    cancelled += engine::cancel_job(app.engine, id) ? 1 : 0;
  return reply(control_ok(Json{{"cancelled", cancelled}}));
}

bool names_bundle(const std::string &path) {
  // The last dot counts, and case does not: "a.b.VELMAR" matches, "a.velmar.png" does not, nor
  // does a path without a dot.
  const auto dot = path.rfind('.');
  return dot != std::string::npos &&
         base::ascii_iequals(std::string_view(path).substr(dot + 1), "velmar");
}

void show_opened(EditorApp &app, const std::string &name) {
  app.status_message = ui::fill_placeholders(ui::tr("Opened {name}"), {{"name", name}});
  app.status_is_error = false;
}

// The document takes no path of its own: the requested path names a file beneath the read
// root, and a later save must not write it anywhere outside the write root.
ControlOutcome open_file(EditorApp &app, const Json &params) {
  const engine::ScriptEventsOff no_script_events(app.engine);
  const auto path = automation::string_param(params, "path");
  if (!path)
    return reply(control_error("missing `path`"));
  const AutomationServices &automation = app.services;
  // A bundle is tried first. If the hook succeeds but yields something other than an
  // `OpenedBundle`, control falls through to the plain read below.
  if (automation.automation_open_bundle && names_bundle(*path)) {
    auto opened = automation.automation_open_bundle(*path);
    if (!opened)
      return reply(control_error(opened.error()));
    if (auto *bundle = std::get_if<OpenedBundle>(&*opened)) {
      const std::string name = bundle->name;
      (void)engine::add_document(app.engine, std::move(bundle->document));
      show_opened(app, name);
      return reply(control_ok(Json{{"name", name}, {"path", *path}, {"warnings", Json::array()}}));
    }
  }
  if (!automation.automation_read)
    return reply(control_error("automation read authority is not configured"));
  auto read = automation.automation_read(*path);
  if (!read)
    return reply(control_error(read.error()));
  if (!app.services.open_file)
    return reply(control_error("opening files is not available"));
  // The reader gives a name and the content as a pair, and the opener gets these and not the
  // requested path. The reply and the status line use that name too.
  auto opened = app.services.open_file(read->first, read->second);
  if (!opened)
    return reply(control_error(opened.error()));
  (void)engine::add_document(app.engine, std::move(opened->document));
  show_opened(app, read->first);
  return reply(
      control_ok(Json{{"name", read->first}, {"path", *path}, {"warnings", opened->warnings}}));
}

// The save runs on the main thread, so the client always gets its final result.
ControlOutcome save(EditorApp &app, const Json &params) {
  // Checked before the save starts, so a bad value is refused with nothing written. Params that
  // are not an object are checked as an empty one.
  if (auto bits = engine::param_tga_bits(params.is_object() ? params : Json::object(), "app.save");
      !bits)
    return reply(control_error(bits.error().display()));
  const engine::ScriptEventsOff no_script_events(app.engine);
  return reply(save_for_control(app, automation::string_param(params, "path")));
}

ControlOutcome quit(EditorApp &app) {
  // This just raises the flags and returns, so the reply is still handed back in the normal way.
  app.quit_requested = true;
  app.close_requested = true;
  return reply(control_ok(nullptr));
}

ControlOutcome unknown(const std::string &method) {
  return reply(control_error(fmt::format("unknown method `{}`", method)));
}

} // namespace

Json control_ok(Json result) { return Json{{"ok", true}, {"result", std::move(result)}}; }

Json control_error(std::string_view message) {
  return Json{{"error", std::string(message)}, {"ok", false}};
}

// Names are compared exactly. The window's methods are asked last, so a name handled above cannot
// be taken over by them, and a name that nobody takes gets an error reply.
ControlOutcome handle_control_request(EditorApp &app, const std::string &method,
                                      const Json &params) {
  if (method == "engine.execute" || method == "ui.menu.invoke")
    return execute(app, params, method == "ui.menu.invoke");
  if (method == "engine.commands")
    return reply(run_command(app, "command.list", Json::object()));
  if (method == "jobs.list")
    return list_jobs(app);
  if (method == "jobs.cancel")
    return cancel_jobs(app, params);
  if (method == "app.open")
    return open_file(app, params);
  if (method == "app.save")
    return save(app, params);
  if (method == "app.quit")
    return quit(app);
  if (auto outcome = handle_window_method(app, method, params))
    return std::move(*outcome);
  return unknown(method);
}

} // namespace app
