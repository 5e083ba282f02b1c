/*
 * Names the editor that fits the active layer's content, and shows a file in the desktop's file
 * manager. The check and the command for content options both go through editor_of, so they accept
 * and refuse the same layers. Revealing a file is split in two: plan_reveal_in_file_manager builds
 * the program and arguments without running anything, and reveal_in_file_manager either returns
 * that plan or starts it.
 */
#include "layer_cmds/content_options_commands.hpp"

#include "engine/engine.hpp"

#include "doc/layer.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char **environ;

namespace engine {
namespace {

using nlohmann::json;

// Looked up by the index of the adjustment variant, so the order must match the variant's
// alternatives.
constexpr std::string_view adjustment_names[] = {
    "brightnessContrast", "levels",        "curves",       "exposure",
    "vibrance",           "hueSaturation", "colorBalance", "blackWhite",
    "photoFilter",        "channelMixer",  "colorLookup",  "invert",
    "posterize",          "threshold",     "gradientMap",  "selectiveColor"};

// The editor's name, or the refusal for pixel layers and groups.
std::expected<std::string, std::string> editor_of(const doc::Layer &layer) {
  if (const auto *adjustment = std::get_if<doc::AdjustmentContent>(&layer.content)) {
    const std::size_t kind = adjustment->adjustment.index();
    // A kind kept only as PSD data opens the simplest editor.
    const std::string_view name =
        kind < std::size(adjustment_names) ? adjustment_names[kind] : std::string_view("invert");
    return fmt::format("adjustment:{}", name);
  }
  if (std::holds_alternative<doc::FillContent>(layer.content))
    return "fill";
  if (std::holds_alternative<doc::TextContent>(layer.content))
    return "text";
  if (std::holds_alternative<doc::ShapeContent>(layer.content))
    return "shape";
  if (std::holds_alternative<doc::SmartContent>(layer.content))
    return "smartObject";
  // Whatever is left at this point is refused, and anything that is not a group is reported as a
  // pixel layer.
  const bool group = std::holds_alternative<doc::GroupContent>(layer.content);
  return std::unexpected(
      fmt::format("{} layers have no content options", group ? "Group" : "Pixel"));
}

} // namespace

CheckResult check_content_options(const Engine &engine) {
  const auto layer = active_layer(engine);
  if (!layer)
    return std::unexpected(layer.error());
  if (auto editor = editor_of(**layer); !editor)
    return std::unexpected(editor.error());
  return {};
}

EngineResult<RevealPlan> plan_reveal_in_file_manager(std::string_view path) {
  // Tested before the platform split, so such paths are refused on every system.
  if (path.find_first_of("\",") != std::string_view::npos)
    return std::unexpected(EngineError::message(fmt::format(
        "{} can't be shown in Explorer: its path contains a comma or a quotation mark", path)));
#ifdef _WIN32
  // Explorer's own form: the one argument "/select," with the path, unquoted.
  return RevealPlan{"explorer", {fmt::format("/select,{}", path)}};
#else
  // Desktop file managers take no selection argument; the folder holding the file opens.
  const std::string_view::size_type slash = path.rfind('/');
  // \"/home/a/pic.png\" opens \"/home/a\", \"/pic.png\" keeps the slash and opens \"/\", and a
  // bare \"pic.png\" opens \".\".
  const std::string folder =
      slash == std::string_view::npos ? "." : std::string(path.substr(0, slash == 0 ? 1 : slash));
  return RevealPlan{"xdg-open", {folder}};
#endif
}

EngineResult<json> reveal_in_file_manager(std::string_view path, bool dry_run) {
  const auto plan = plan_reveal_in_file_manager(path);
  if (!plan)
    return std::unexpected(plan.error());
  if (dry_run)
    return json{{"program", plan->program}, {"args", plan->args}};
  // The pointers borrow the plan's strings, so the plan must outlive the spawn call. Each argument
  // is passed on whole with no shell in between, so spaces in a path need no quoting.
  std::vector<char *> argv{const_cast<char *>(plan->program.c_str())};
  for (const std::string &arg : plan->args)
    argv.push_back(const_cast<char *>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t child = 0;
  const int started =
      ::posix_spawnp(&child, plan->program.c_str(), nullptr, nullptr, argv.data(), environ);
  // posix_spawnp returns the error number itself, so errno is not consulted. Success means that
  // the program was started, not that a window opened.
  if (started != 0)
    return std::unexpected(
        EngineError::message(fmt::format("{}: {}", plan->program, std::strerror(started))));
  // Reaped on a thread of its own so no zombie stays; its exit status is never read.
  std::thread([child] { ::waitpid(child, nullptr, 0); }).detach();
  return json{{"path", path}};
}

} // namespace engine

namespace engine::layer_cmds {

// Reports the layer id and editor name and leaves the document unchanged; opening the editor is up
// to the caller.
EngineResult<nlohmann::json> layer_content_options(Engine &engine, const nlohmann::json &) {
  const auto layer = active_layer(engine);
  if (!layer)
    return std::unexpected(EngineError::message(layer.error()));
  auto editor = editor_of(**layer);
  if (!editor)
    return std::unexpected(EngineError::message(editor.error()));
  return nlohmann::json{{"layer", (*layer)->id}, {"editor", *editor}};
}

} // namespace engine::layer_cmds
