/*
 * Turns the file behind --actions into a BatchActions. load_batch_actions reads the whole file,
 * sends Photoshop action files to the converter, and checks all others for UTF-8 before
 * parse_batch_actions_json parses them. Both routes for a set choose one action and reduce it to a
 * single play step, keeping the whole set beside it; a plain step list becomes the steps directly
 * and leaves the set empty. Failures return as text and nothing is printed here.
 */
#include "batch_actions.hpp"

#include "base/ascii.hpp"
#include "base/utf8.hpp"
#include "codecs/bounded_json.hpp"
#include "engine/atn_actions.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace cli {
namespace {

using nlohmann::json;

constexpr std::string_view kActionWithoutSet =
    "--action picks an action from an Actions set ({\"actions\": [{\"name\", \"steps\"}…]}), but "
    "this file holds one action's steps";

std::expected<std::string, std::string> read_file(const std::string &path) {
  // Builds its text from errno, so it has to run before any other call that could change errno.
  const auto failed = [&] {
    return std::unexpected(fmt::format("{}: {}", path, std::strerror(errno)));
  };
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return failed();
  std::string bytes;
  char chunk[65536];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    // A signal can interrupt read before it delivers data; nothing is lost, so the loop asks
    // again.
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0) {
      // The text is built before close, which may set errno itself and hide why the read failed.
      auto error = failed();
      ::close(fd);
      return error;
    }
    // Zero bytes mean the end of the file, so an empty file gives an empty string, not an error.
    if (n == 0)
      break;
    bytes.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return bytes;
}

// The extension after the file name's last '.', unless that '.' starts the name.
bool atn_name(const std::string &path) {
  const auto slash = path.find_last_of('/');
  const std::string_view name = slash == std::string::npos
                                    ? std::string_view(path)
                                    : std::string_view(path).substr(slash + 1);
  const auto dot = name.find_last_of('.');
  return dot != std::string_view::npos && dot != 0 &&
         base::ascii_iequals(name.substr(dot + 1), "atn");
}

// The length 4 is given explicitly because the literal begins with NUL bytes and would otherwise
// make an empty view. The size test turns away shorter files.
bool atn_bytes(std::string_view bytes) {
  return bytes.size() >= 4 && bytes.substr(0, 4) == std::string_view("\0\0\0\x10", 4);
}

// Steps from sequence to sequence and takes a length of 0 as the mark of an ill-formed one. The
// offset counts from 0: two ASCII letters followed by the byte FF give 2.
std::optional<std::size_t> first_bad_utf8(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t n = base::utf8_sequence_length(text.substr(at));
    if (n == 0)
      return at;
    at += n;
  }
  return std::nullopt;
}

// A single element without a string "name" makes the whole array count as a step list, and so does
// an empty array.
bool is_named_set(const json &candidate) {
  if (!candidate.is_array() || candidate.empty())
    return false;
  for (const json &element : candidate)
    if (!element.is_object() || !element.contains("name") || !element["name"].is_string())
      return false;
  return true;
}

std::vector<engine::ActionStep> play_step(const std::string &name) {
  return {{"actions.play", doc::JsonValue(json{{"action", name}})}};
}

// One element that cannot be read fails the whole set, even when --action names another. Without
// --action the set must hold exactly one action.
std::expected<BatchActions, std::string> read_set(const json &candidate,
                                                  const std::optional<std::string> &action) {
  std::vector<engine::Action> set;
  for (const json &element : candidate) {
    auto read = engine::action_from_json(element);
    if (!read)
      return std::unexpected(fmt::format("Actions set: {}", read.error()));
    set.push_back(std::move(*read));
  }
  // Points into the set, which is complete by now: a later push_back could move the elements and
  // leave this dangling.
  const engine::Action *chosen = nullptr;
  if (action) {
    for (const auto &entry : set)
      if (entry.name == *action) {
        // When two actions share the name, the first in the set is taken.
        chosen = &entry;
        break;
      }
    if (!chosen)
      return std::unexpected(fmt::format("no action named `{}` in the set (it holds {})", *action,
                                         quoted_action_names(set)));
  } else if (set.size() != 1) {
    return std::unexpected(
        fmt::format("the Actions set holds {} actions: pick one with --action <name> ({})",
                    set.size(), quoted_action_names(set)));
  } else {
    chosen = &set.front();
  }
  BatchActions out;
  out.steps = play_step(chosen->name);
  out.set = std::move(set);
  return out;
}

// The chosen action of an .atn set, every action of the set loaded, and the warnings: the
// chosen action's unsupported steps (numbered from 1), then the reader's own.
std::expected<BatchActions, std::string>
load_atn_actions(const std::string &path, std::string_view bytes,
                 const std::optional<std::string> &action) {
  auto converted = engine::atn_to_actions(
      std::span(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size()));
  if (!converted)
    return std::unexpected(fmt::format("{}: {}", path, converted.error()));
  const auto &actions = converted->actions;
  const engine::Action *chosen = nullptr;
  if (action) {
    const auto it = std::find_if(actions.begin(), actions.end(),
                                 [&](const engine::Action &a) { return a.name == *action; });
    if (it == actions.end())
      return std::unexpected(fmt::format("no action named `{}` in the set `{}` (it holds {})",
                                         *action, converted->set_name,
                                         quoted_action_names(actions)));
    chosen = &*it;
  } else if (actions.empty()) {
    return std::unexpected(fmt::format("{}: the set holds no actions", path));
  } else if (actions.size() > 1) {
    return std::unexpected(
        fmt::format("the set `{}` holds {} actions: pick one with --action <name> ({})",
                    converted->set_name, actions.size(), quoted_action_names(actions)));
  } else {
    chosen = &actions.front();
  }
  std::vector<std::string> warnings;
  // The match is by name, so actions that share the chosen name all contribute their steps here.
  // Steps count from 0 in the converter's result, hence the + 1.
  for (const auto &step : converted->unsupported)
    if (step.action == chosen->name)
      warnings.push_back(
          fmt::format("`{}` step {}: Photoshop's \"{}\" ({}) has no Sorvanta equivalent yet",
                      step.action, step.step + 1, step.name, step.event));
  warnings.insert(warnings.end(), converted->warnings.begin(), converted->warnings.end());
  BatchActions out;
  out.steps = play_step(chosen->name);
  out.set = std::move(converted->actions);
  out.warnings = std::move(warnings);
  return out;
}

} // namespace

std::string quoted_action_names(const std::vector<engine::Action> &actions) {
  std::string out;
  for (const auto &action : actions) {
    if (!out.empty())
      out += ", ";
    out += fmt::format("`{}`", action.name);
  }
  return out;
}

std::expected<BatchActions, std::string>
parse_batch_actions_json(const std::string &text, const std::optional<std::string> &action) {
  auto parsed = codecs::parse_bounded_json(text);
  if (!parsed)
    return std::unexpected(fmt::format("actions JSON: {}", parsed.error().detail()));
  const json &document = *parsed;
  // An object without "actions" goes on whole, and so does a bare array; the checks below decide
  // what it is.
  const json &candidate =
      document.is_object() && document.contains("actions") ? document["actions"] : document;
  if (is_named_set(candidate))
    return read_set(candidate, action);
  // Reached only when the document is no named set, so a name given with --action has nothing to
  // select from and is refused rather than ignored.
  if (action)
    return std::unexpected(std::string(kActionWithoutSet));
  auto steps = engine::action_steps_from_json(candidate, "batch --actions");
  if (!steps)
    return std::unexpected(steps.error().display());
  BatchActions out;
  out.steps = std::move(*steps);
  return out;
}

std::expected<BatchActions, std::string>
load_batch_actions(const std::string &path, const std::optional<std::string> &action) {
  auto bytes = read_file(path);
  if (!bytes)
    return std::unexpected(std::move(bytes.error()));
  // Either sign is enough: Set.ATN goes to the converter whatever its bytes are, and a file with
  // the four leading bytes goes there whatever its name. This comes before the UTF-8 check because
  // an action file is binary.
  if (atn_name(path) || atn_bytes(*bytes))
    return load_atn_actions(path, *bytes, action);
  if (const auto bad = first_bad_utf8(*bytes))
    return std::unexpected(fmt::format("{}: invalid UTF-8 at byte {}", path, *bad));
  return parse_batch_actions_json(*bytes, action);
}

} // namespace cli
