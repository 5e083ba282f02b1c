/*
 * Runs a saved droplet file over a set of images by turning it into one batch command. The droplet
 * supplies the steps and options, while the parameters name the input files or folders and may
 * override the output folder. Inputs must be expanded before the output folder is chosen, since
 * the default folder is derived from the first input. The batch's errors and file list are passed
 * back with the droplet path and output folder.
 */
#include "file_cmds/automate_commands.hpp"

#include "codecs/bounded_json.hpp"
#include "engine/file_open.hpp"
#include "engine/run_command.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <system_error>

namespace engine::file_cmds {
namespace {

using nlohmann::json;

constexpr std::string_view kRunDroplet = "file.automate.runDroplet";

EngineError droplet_invalid(std::string text) {
  return EngineError::invalid_params(std::string(kRunDroplet), std::move(text));
}

// The member under `key`, else under `fallback` when `key` is absent.
const json *member_or(const json &params, const char *key, const char *fallback) {
  // Presence alone decides: a null under key still hides the value under fallback. The result
  // points into params.
  auto it = params.find(key);
  if (it == params.end())
    it = params.find(fallback);
  return it == params.end() ? nullptr : &*it;
}

// options starts as an empty object so that lookups work without it. called_actions stays unset
// when the droplet has none, and the batch then gets no such member.
struct Droplet {
  json steps;
  json options = json::object();
  std::optional<json> called_actions;
};

// Checks just the outer shape: the marker key and an action object with steps. The steps
// themselves are copied unchecked and go to the batch command as they are.
EngineResult<Droplet> read_droplet(const std::string &path) {
  auto bytes = read_whole_file(path);
  if (!bytes)
    return std::unexpected(std::move(bytes.error()));
  auto parsed = codecs::parse_bounded_json(
      {reinterpret_cast<const char *>((*bytes)->data()), (*bytes)->size()});
  if (!parsed)
    return std::unexpected(droplet_invalid(fmt::format("{}: {}", path, parsed.error().what)));
  json &value = *parsed;
  if (!value.is_object() || !value.contains("lumivandreDroplet"))
    return std::unexpected(droplet_invalid(fmt::format("{} is not a Sorvanta droplet", path)));
  const auto action = value.find("action");
  if (action == value.end() || !action->is_object() || !action->contains("steps"))
    return std::unexpected(droplet_invalid("droplet has no action"));
  Droplet droplet;
  droplet.steps = (*action)["steps"];
  if (const auto options = value.find("options"); options != value.end())
    droplet.options = *options;
  if (const auto called = value.find("calledActions"); called != value.end())
    droplet.called_actions = *called;
  return droplet;
}

// Takes one string or an array, and entries of the array that are not strings are skipped. Folders
// are replaced in place by their listed files, so the given order is kept.
EngineResult<std::vector<std::string>> droplet_inputs(const json &params) {
  const json *given = member_or(params, "input", "files");
  std::vector<std::string> entries;
  if (given && given->is_string())
    entries.push_back(given->get<std::string>());
  else if (given && given->is_array())
    for (const json &entry : *given)
      if (entry.is_string())
        entries.push_back(entry.get<std::string>());
  if (!given || !(given->is_string() || given->is_array()))
    return std::unexpected(droplet_invalid("missing \"input\" (files or folders)"));
  std::vector<std::string> expanded;
  for (const std::string &entry : entries) {
    std::error_code error;
    // The error_code overload does not throw, so a path that does not exist counts as no folder
    // and is passed on as a file.
    if (!std::filesystem::is_directory(entry, error)) {
      expanded.push_back(entry); // Batch reports what cannot be opened
      continue;
    }
    auto listed = list_folder_files(entry);
    if (!listed)
      return std::unexpected(std::move(listed.error()));
    expanded.insert(expanded.end(), listed->begin(), listed->end());
  }
  // Also protects droplet_output_folder, which reads the first input without checking. An empty
  // folder or an array without strings ends here.
  if (expanded.empty())
    return std::unexpected(droplet_invalid("no input images"));
  return expanded;
}

const json *option(const json &options, const char *key) {
  if (!options.is_object())
    return nullptr;
  const auto it = options.find(key);
  return it == options.end() ? nullptr : &*it;
}

std::string output_folder(const json &params, const Droplet &droplet,
                          const std::vector<std::string> &inputs) {
  // An output given in the parameters wins even when it is not a string; the droplet's own option
  // is then not consulted and the default folder is used.
  const json *chosen =
      params.contains("output") ? &params["output"] : option(droplet.options, "output");
  return chosen && chosen->is_string() ? chosen->get<std::string>() : droplet_output_folder(inputs);
}

} // namespace

// Needs at least one input. "/a/b.jpg" gives "/a/droplet-output", a bare "b.jpg" gives
// "droplet-output", and "/b.jpg" has the parent "/", so no second slash is added.
std::string droplet_output_folder(const std::vector<std::string> &inputs) {
  const std::string folder = std::filesystem::path(inputs.front()).parent_path().string();
  if (folder.empty())
    return "droplet-output";
  if (folder.ends_with('/') || folder.ends_with('\\'))
    return folder + "droplet-output";
  return folder + "/droplet-output";
}

EngineResult<json> run_droplet_cmd(Engine &engine, const json &params) {
  // Parameters that are not an object stop here, so the helpers called later can look up members
  // directly.
  const json *path = params.is_object() ? member_or(params, "droplet", "path") : nullptr;
  if (!path || !path->is_string())
    return std::unexpected(droplet_invalid("missing \"droplet\""));
  const std::string droplet_path = path->get<std::string>();
  auto droplet = read_droplet(droplet_path);
  if (!droplet)
    return std::unexpected(std::move(droplet.error()));
  auto inputs = droplet_inputs(params);
  if (!inputs)
    return std::unexpected(std::move(inputs.error()));
  const std::string output = output_folder(params, *droplet, *inputs);

  json batch{{"steps", droplet->steps}, {"input", *inputs}, {"output", output}};
  const json *format = option(droplet->options, "format");
  // Without a format option the batch is asked for "same"; quality, by contrast, is left out when
  // the droplet does not set it.
  batch["format"] = format ? *format : json("same");
  if (const json *quality = option(droplet->options, "quality"))
    batch["quality"] = *quality;
  if (droplet->called_actions)
    batch["calledActions"] = *droplet->called_actions;
  // The result is needed below, so the command waits for the batch to finish. A failure of the
  // batch command itself is returned as it is.
  auto ran = execute_and_wait(engine, "file.automate.batch", std::move(batch));
  if (!ran)
    return std::unexpected(std::move(ran.error()));
  // A member the batch did not return becomes null, so the answer has the same four keys each
  // time.
  const auto member = [&](const char *key) { return ran->contains(key) ? (*ran)[key] : json(); };
  return json{{"droplet", droplet_path},
              {"errors", member("errors")},
              {"files", member("files")},
              {"output", output}};
}

} // namespace engine::file_cmds
