#include "engine/script_events.hpp"

#include "engine/engine.hpp"
#include "engine/file_open.hpp"
#include "engine/script_steps.hpp"

#include "cms/icc_text.hpp"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace engine {
namespace {

using nlohmann::json;

constexpr std::string_view kEverything = "everything";

// The bindings of "scriptEvents" that answer `event`, in list order; none while the switch is
// off or no preferences were installed (script events start switched off).
std::vector<json> bindings_for(const Engine &engine, std::string_view event) {
  const json &record = engine.preference_record.json();
  const auto section = record.is_object() ? record.find("scriptEvents") : record.end();
  if (!record.is_object() || section == record.end() || !section->value("enabled", false))
    return {};
  std::vector<json> chosen;
  for (const json &binding : section->value("bindings", json::array())) {
    const std::string bound = binding.value("event", std::string());
    if (bound == event || bound == kEverything)
      chosen.push_back(binding);
  }
  return chosen;
}

// The steps given inline, else those of the script file, else none.
EngineResult<std::vector<ActionStep>> binding_steps(const json &binding) {
  const json steps = binding.value("steps", json());
  if (!steps.is_null())
    return parse_steps_value(steps, "scriptEvent");
  const json script = binding.value("script", json());
  if (!script.is_string())
    return std::vector<ActionStep>{};
  auto bytes = read_whole_file(script.get<std::string>());
  if (!bytes)
    return std::unexpected(std::move(bytes.error()));
  return parse_script_file(cms::decode_utf8_lossy(**bytes));
}

json run_binding(Engine &engine, std::string_view event, const json &binding) {
  json report = {{"event", event}, {"binding", binding.value("name", std::string())}};
  auto steps = binding_steps(binding);
  if (!steps)
    report["error"] = steps.error().display();
  else
    report["results"] = run_script_steps(engine, *steps);
  return report;
}

// Holds the flag that makes events fired by the bindings' own steps be ignored.
class RunningScope {
public:
  explicit RunningScope(bool &running) : running_(running) { running_ = true; }
  ~RunningScope() { running_ = false; }
  RunningScope(const RunningScope &) = delete;
  RunningScope &operator=(const RunningScope &) = delete;

private:
  bool &running_;
};

} // namespace

ScriptEventsOff::ScriptEventsOff(Engine &engine)
    : engine_(engine), was_off_(engine.script_event_runs.switched_off) {
  engine_.script_event_runs.switched_off = true;
}

ScriptEventsOff::~ScriptEventsOff() { engine_.script_event_runs.switched_off = was_off_; }

std::size_t fire_script_events(Engine &engine, std::string_view event) {
  if (engine.script_event_runs.running || engine.script_event_runs.switched_off)
    return 0;
  const std::vector<json> bindings = bindings_for(engine, event);
  if (bindings.empty())
    return 0;
  RunningScope scope(engine.script_event_runs.running);
  for (const json &binding : bindings) {
    json report = run_binding(engine, event, binding);
    auto &reports = engine.script_event_runs.reports;
    reports.emplace_back(std::move(report));
    while (reports.size() > kScriptEventReportsKept)
      reports.pop_front();
  }
  return bindings.size();
}

} // namespace engine
