#include "file_cmds/automate_commands.hpp"

#include "engine/action.hpp"
#include "engine/action_report.hpp"
#include "engine/batch_output_names.hpp"
#include "engine/catalogue.hpp"
#include "engine/file_names.hpp"
#include "engine/file_open.hpp"
#include "engine/jobs.hpp"
#include "engine/run_command.hpp"
#include "file_cmds/flat_save.hpp"
#include "prefs_cmds/export_files.hpp"

#include "codecs/image_format.hpp"
#include "doc/document.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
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
  std::vector<std::string> inputs;
  std::string output;
  std::string format; // "same", or the extension the outputs take
  codecs::SaveOptions save;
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

EngineResult<std::vector<std::string>> batch_inputs(const json &params) {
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
  std::vector<std::string> inputs;
  for (const std::string &path : given) {
    std::error_code error;
    if (!std::filesystem::is_directory(path, error)) {
      inputs.push_back(path);
      continue;
    }
    auto listed = list_folder_files(path);
    if (!listed)
      return std::unexpected(std::move(listed.error()));
    inputs.insert(inputs.end(), listed->begin(), listed->end());
  }
  return inputs;
}

// "tgaBits" and "dpxBits" are checked even where the encoder has no use for them, so that a
// mistyped value is never taken silently.
EngineResult<codecs::SaveOptions> batch_save_options(const json &params) {
  codecs::SaveOptions options;
  if (const auto q = params.find("quality"); q != params.end() && q->is_number()) {
    const double quality = q->get<double>();
    if (std::isfinite(quality)) {
      options.jpeg_quality = options.webp_quality = encoder_quality(quality);
      options.webp_lossless = false;
    }
  }
  const auto unsigned_in = [](const json &value, std::initializer_list<std::uint64_t> allowed) {
    if (!value.is_number_unsigned())
      return false;
    for (std::uint64_t v : allowed)
      if (value.get<std::uint64_t>() == v)
        return true;
    return false;
  };
  if (const auto tga = params.find("tgaBits"); tga != params.end() && !tga->is_null())
    if (!unsigned_in(*tga, {24, 32}))
      return std::unexpected(
          batch_invalid(fmt::format("`tgaBits` must be 24 or 32, got {}", tga->dump())));
  if (const auto dpx = params.find("dpxBits"); dpx != params.end() && !dpx->is_null()) {
    if (!unsigned_in(*dpx, {8, 10, 12, 16}))
      return std::unexpected(
          batch_invalid(fmt::format("`dpxBits` must be 8, 10, 12 or 16, got {}", dpx->dump())));
    options.dpx_bits = static_cast<std::uint8_t>(dpx->get<std::uint64_t>());
  }
  return options;
}

EngineResult<BatchRun> read_batch(const Engine &engine, const json &params) {
  if (!params.is_object())
    return std::unexpected(batch_invalid("parameters must be an object"));
  for (const char *unbuilt : {"includeSubfolders", "naming"}) {
    const auto it = params.find(unbuilt);
    const bool asked = it != params.end() && ((it->is_boolean() && it->get<bool>()) ||
                                              (it->is_string() && !it->get<std::string>().empty()));
    if (asked)
      return std::unexpected(
          batch_invalid(fmt::format("`{}` is not part of this build yet; leave it out", unbuilt)));
  }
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
  const auto format = params.find("format");
  run.format = format != params.end() && format->is_string() ? format->get<std::string>() : "same";
  auto actions = called_actions(engine, params);
  if (!actions)
    return std::unexpected(std::move(actions.error()));
  run.actions = std::move(*actions);
  auto save = batch_save_options(params);
  if (!save)
    return std::unexpected(std::move(save.error()));
  run.save = *save;
  return run;
}

std::string join_path(std::string_view folder, std::string_view name) {
  if (folder.empty())
    return std::string(name);
  if (folder.ends_with('/') || folder.ends_with('\\'))
    return fmt::format("{}{}", folder, name);
  return fmt::format("{}/{}", folder, name);
}

// The input's name in the output folder, with the run's format or its own extension.
std::string output_path(const BatchRun &run, std::string_view input) {
  const std::string_view name = file_name_part(input);
  const std::string stem = file_stem(name);
  std::string extension = run.format;
  if (run.format == "same") {
    const std::size_t dot = name.find_last_of('.');
    extension = dot == std::string_view::npos || dot == 0 ? "" : std::string(name.substr(dot + 1));
  }
  return join_path(run.output, extension.empty() ? stem : stem + "." + extension);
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
  std::filesystem::create_directories(run.output, error);
  if (error)
    return std::unexpected(
        EngineError::message(fmt::format("{}: {}", run.output, error.message())));
  auto written =
      prefs::write_files_atomically({{output, std::string(bytes->begin(), bytes->end())}});
  if (!written)
    return std::unexpected(EngineError::message(std::move(written.error())));
  return {};
}

// The path made absolute and normal, links resolved where they exist, so that two spellings of
// one file compare equal.
std::string comparable_path(const std::string &path) {
  std::error_code error;
  const std::filesystem::path canonical = std::filesystem::weakly_canonical(path, error);
  return error ? std::filesystem::absolute(path, error).lexically_normal().string()
               : canonical.string();
}

} // namespace

EngineResult<std::vector<std::string>> list_folder_files(const std::string &folder) {
  std::error_code error;
  std::vector<std::string> files;
  std::filesystem::directory_iterator it(folder, error), end;
  for (; !error && it != end; it.increment(error)) {
    std::error_code kind;
    if (!std::filesystem::is_regular_file(it->path(), kind))
      continue;
    const std::string name = it->path().filename().string();
    if (codecs::format_from_path(name) != codecs::kUnknownFormat)
      files.push_back(join_path(folder, name));
  }
  if (error)
    return std::unexpected(EngineError::message(fmt::format("{}: {}", folder, error.message())));
  std::sort(files.begin(), files.end());
  return files;
}

EngineResult<json> batch_cmd(Engine &engine, const json &params) {
  auto run = read_batch(engine, params);
  if (!run)
    return std::unexpected(std::move(run.error()));
  BatchOutputNames written;
  std::set<std::string> sources;
  for (const std::string &input : run->inputs)
    sources.insert(comparable_path(input));
  json files = json::array(), errors = json::array();
  for (const std::string &input : run->inputs) {
    const std::string output = output_path(*run, input);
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
