#include "file_cmds/automate_commands.hpp"

#include "engine/action.hpp"
#include "engine/action_report.hpp"
#include "engine/batch_output_names.hpp"
#include "engine/catalogue.hpp"
#include "engine/file_names.hpp"
#include "engine/file_open.hpp"
#include "engine/jobs.hpp"
#include "engine/param_integer.hpp"
#include "engine/run_command.hpp"
#include "file_cmds/batch_inputs.hpp"
#include "file_cmds/flat_save.hpp"
#include "prefs_cmds/export_files.hpp"

#include "codecs/image_format.hpp"
#include "doc/document.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <memory>
#include <set>
#include <system_error>

namespace engine::file_cmds {
namespace {

using nlohmann::json;

constexpr std::string_view kBatch = "file.automate.batch";
constexpr std::size_t kMaxCalledActions = 4096;

EngineError batch_invalid(std::string text) {
  return EngineError::invalid_params(std::string(kBatch), std::move(text));
}

// Saving steps write where the recorded action said, not into the batch's output.
bool is_batch_step(std::string_view id) {
  for (std::string_view skipped :
       {"file.save", "file.saveAs", "file.saveACopy", "file.export.quickExport", "view.zoomIn",
        "view.zoomOut", "view.fitOnScreen", "view.actualPixels"})
    if (id == skipped)
      return false;
  return true;
}

struct BatchRun {
  std::vector<ActionStep> steps;
  std::shared_ptr<const std::vector<Action>> actions;
  std::vector<BatchInput> inputs;
  std::string output;
  std::string format; // "same", or the extension the outputs take
  std::string naming; // blank: each input's own name
  std::uint64_t first_serial = 1;
  std::string date; // YYYY-MM-DD, UTC, when the run started
  FlatSaveOptions save;
};

EngineResult<std::vector<ActionStep>> batch_steps(const json &params) {
  auto steps = action_steps_from_json(params, kBatch);
  if (!steps)
    return std::unexpected(std::move(steps.error()));
  std::vector<ActionStep> kept;
  for (ActionStep &step : *steps) {
    if (!is_batch_step(step.id))
      continue;
    if (!find_command(step.id))
      return std::unexpected(
          batch_invalid(fmt::format("unknown command `{}` in the action", step.id)));
    kept.push_back(std::move(step));
  }
  return kept;
}

EngineResult<std::shared_ptr<const std::vector<Action>>> called_actions(const Engine &engine,
                                                                        const json &params) {
  const auto it = params.find("calledActions");
  if (it == params.end() || it->is_null())
    return engine.actions;
  if (!it->is_array())
    return std::unexpected(batch_invalid("\"calledActions\": must be an array of actions"));
  if (it->size() > kMaxCalledActions)
    return std::unexpected(batch_invalid("\"calledActions\" holds more than 4096 actions"));
  std::vector<Action> actions;
  for (const json &value : *it) {
    auto action = action_from_json(value);
    if (!action)
      return std::unexpected(batch_invalid(fmt::format("\"calledActions\": {}", action.error())));
    actions.push_back(std::move(*action));
  }
  return std::make_shared<const std::vector<Action>>(std::move(actions));
}

EngineResult<std::vector<BatchInput>> batch_inputs(const json &params) {
  const auto it = params.find("input");
  std::vector<std::string> given;
  if (it != params.end() && it->is_string())
    given.push_back(it->get<std::string>());
  else if (it != params.end() && it->is_array())
    for (const json &entry : *it)
      if (entry.is_string())
        given.push_back(entry.get<std::string>());
  if (given.empty())
    return std::unexpected(batch_invalid("missing \"input\" (a folder or a list of paths)"));
  const auto subfolders = params.find("includeSubfolders");
  return gather_batch_inputs(given, subfolders != params.end() && subfolders->is_boolean() &&
                                        subfolders->get<bool>());
}

bool blank_text(std::string_view text) {
  return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// "naming" (a folder separator would write outside the output folder) and "startingSerial".
EngineResult<void> read_naming(const json &params, BatchRun &run) {
  if (const auto naming = params.find("naming"); naming != params.end() && naming->is_string())
    run.naming = naming->get<std::string>();
  if (run.naming.find_first_of("/\\") != std::string::npos)
    return std::unexpected(batch_invalid("`naming` must not hold a folder separator"));
  if (const auto serial = params.find("startingSerial");
      serial != params.end() && !serial->is_null()) {
    const auto number = non_negative_integer(*serial);
    if (!number || *number < 1 || *number > 4294967295u)
      return std::unexpected(batch_invalid(
          fmt::format("`startingSerial` must be 1..4294967295, got {}", serial->dump())));
    run.first_serial = *number;
  }
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  ::gmtime_r(&now, &utc);
  run.date = fmt::format("{:04}-{:02}-{:02}", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday);
  return {};
}

EngineResult<BatchRun> read_batch(const Engine &engine, const json &params) {
  if (!params.is_object())
    return std::unexpected(batch_invalid("parameters must be an object"));
  BatchRun run;
  auto steps = batch_steps(params);
  if (!steps)
    return std::unexpected(std::move(steps.error()));
  run.steps = std::move(*steps);
  const auto output = params.find("output");
  if (output == params.end() || !output->is_string() || output->get<std::string>().empty())
    return std::unexpected(batch_invalid("missing \"output\" (a folder)"));
  run.output = output->get<std::string>();
  auto inputs = batch_inputs(params);
  if (!inputs)
    return std::unexpected(std::move(inputs.error()));
  run.inputs = std::move(*inputs);
  if (auto naming = read_naming(params, run); !naming)
    return std::unexpected(std::move(naming.error()));
  const auto format = params.find("format");
  run.format = format != params.end() && format->is_string() ? format->get<std::string>() : "same";
  auto actions = called_actions(engine, params);
  if (!actions)
    return std::unexpected(std::move(actions.error()));
  run.actions = std::move(*actions);
  auto save = flat_save_options(params, kBatch);
  if (!save)
    return std::unexpected(std::move(save.error()));
  run.save = *save;
  return run;
}

void replace_all(std::string &text, std::string_view placeholder, std::string_view value) {
  for (std::size_t at = text.find(placeholder); at != std::string::npos;
       at = text.find(placeholder, at + value.size()))
    text.replace(at, placeholder.size(), value);
}

// The input's name, or the naming template filled for it; `position` counts every input.
std::string output_stem(const BatchRun &run, std::string_view input, std::size_t position) {
  const std::string stem = file_stem(file_name_part(input));
  if (blank_text(run.naming))
    return stem;
  std::string name = run.naming;
  replace_all(name, "{name}", stem);
  replace_all(name, "{serial}", fmt::format("{:03}", run.first_serial + position));
  replace_all(name, "{date}", run.date);
  return name;
}

// Where the input's result goes: its subfolder of the output, its name with the run's format or
// its own extension.
std::string output_path(const BatchRun &run, const BatchInput &input, std::size_t position) {
  const std::string_view name = file_name_part(input.path);
  const std::string stem = output_stem(run, input.path, position);
  std::string extension = run.format;
  if (run.format == "same") {
    const std::size_t dot = name.find_last_of('.');
    extension = dot == std::string_view::npos || dot == 0 ? "" : std::string(name.substr(dot + 1));
  }
  return join_path(join_path(run.output, input.subfolder),
                   extension.empty() ? stem : stem + "." + extension);
}

EngineResult<void> play_steps(Engine &engine, const std::vector<ActionStep> &steps) {
  for (const ActionStep &step : steps) {
    auto outcome = run_command(engine, step.id, step.params.json());
    if (!outcome)
      return std::unexpected(std::move(outcome.error()));
    json result = outcome->value.json();
    if (outcome->job) {
      auto finished = finish_command(engine, *outcome->job);
      if (!finished)
        return std::unexpected(std::move(finished.error()));
      result = std::move(*finished);
    }
    if (auto failed = action_error_report(step.id, result))
      return std::unexpected(EngineError::message(std::move(*failed)));
  }
  return {};
}

// Opens the input on an engine of its own, plays the steps and writes what is then active.
EngineResult<void> process_input(const BatchRun &run, const std::string &input,
                                 const std::string &output) {
  Engine private_engine = engine_new(command_catalogue());
  private_engine.actions = run.actions;
  auto opened =
      open_file_job_body(std::string(file_name_part(input)), FilePath{input}, 0, JobControl{});
  if (!opened)
    return std::unexpected(std::move(opened.error()));
  add_document(private_engine, std::move(opened->document), input);
  if (auto played = play_steps(private_engine, run.steps); !played)
    return played;
  const DocumentEntry *entry = active_entry(private_engine);
  if (!entry)
    return std::unexpected(EngineError::message("no active document"));
  auto bytes = encode_flat_document(*entry->state, output, run.save);
  if (!bytes)
    return std::unexpected(std::move(bytes.error()));
  std::error_code error;
  const std::string folder = std::filesystem::path(output).parent_path().string();
  if (!folder.empty())
    std::filesystem::create_directories(folder, error);
  if (error)
    return std::unexpected(EngineError::message(fmt::format("{}: {}", folder, error.message())));
  auto written =
      prefs::write_files_atomically({{output, std::string(bytes->begin(), bytes->end())}});
  if (!written)
    return std::unexpected(EngineError::message(std::move(written.error())));
  return {};
}

} // namespace

EngineResult<json> batch_cmd(Engine &engine, const json &params) {
  auto run = read_batch(engine, params);
  if (!run)
    return std::unexpected(std::move(run.error()));
  BatchOutputNames written;
  std::set<std::string> sources;
  for (const BatchInput &input : run->inputs)
    sources.insert(comparable_path(input.path));
  json files = json::array(), errors = json::array();
  for (std::size_t position = 0; position < run->inputs.size(); ++position) {
    const std::string &input = run->inputs[position].path;
    const std::string output = output_path(*run, run->inputs[position], position);
    if (sources.contains(comparable_path(output))) {
      errors.push_back(
          {{"file", input},
           {"error", fmt::format("not written: {} is an input of this run and is never "
                                 "replaced; choose another output folder",
                                 output)}});
      continue;
    }
    if (auto conflict = written.check(output)) {
      errors.push_back({{"file", input}, {"error", *conflict}});
      continue;
    }
    if (auto done = process_input(*run, input, output); !done) {
      errors.push_back({{"file", input}, {"error", done.error().display()}});
      continue;
    }
    written.record(output, input);
    files.push_back(output);
  }
  return json{{"errors", std::move(errors)}, {"files", std::move(files)}};
}

} // namespace engine::file_cmds
