// droplet: the arguments packed into "file.automate.runDroplet", run on an engine of its own
// with the engine's ordinary file access, and its result reported file by file.

#include "handlers.hpp"

#include "engine/catalogue.hpp"
#include "engine/jobs.hpp"
#include "engine/run_command.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <ostream>

namespace cli {
namespace {

using nlohmann::json;

// Lets the report lines below print a result of unexpected shape as empty text, where get would
// throw.
std::string text_or_empty(const json &value) {
  return value.is_string() ? value.get<std::string>() : std::string();
}

// Returns a reference into result, so result must outlive it. The shared empty array is static
// because a local one would be gone when the caller reads it.
const json &array_member(const json &result, const char *name) {
  static const json empty = json::array();
  if (!result.is_object())
    return empty;
  const auto it = result.find(name);
  return it != result.end() && it->is_array() ? *it : empty;
}

} // namespace

HandlerResult cmd_droplet(const ParsedArgs &args, std::ostream &out, std::ostream &err) {
  if (args.positionals.empty())
    return std::unexpected(std::string("droplet needs <file.vmdroplet> and inputs"));
  if (args.positionals.size() == 1)
    return std::unexpected(std::string("droplet needs at least one input file or folder"));
  // The first positional is the droplet and the rest are inputs. They are always sent as an array,
  // even when there is just one: "d.vmdroplet a.png" gives "input": ["a.png"].
  json params{{"droplet", args.positionals[0]},
              {"input", json(std::vector<std::string>(args.positionals.begin() + 1,
                                                      args.positionals.end()))}};
  if (const auto output = last_flag_value(args.flags, "--out"))
    params["output"] = *output;

  engine::Engine engine = engine::engine_new(engine::command_catalogue());
  auto outcome = engine::run_command(engine, "file.automate.runDroplet", std::move(params));
  if (!outcome)
    return std::unexpected(outcome.error().display());
  json result = outcome->value.json();
  // The command may hand back a job instead of a finished result; the job's result then replaces
  // the first value, and the report below reads only this one.
  if (outcome->job) {
    auto finished = engine::finish_command(engine, *outcome->job);
    if (!finished)
      return std::unexpected(finished.error().display());
    result = std::move(*finished);
  }

  for (const json &file : array_member(result, "files"))
    out << fmt::format("ok    {}\n", text_or_empty(file));
  out.flush();
  const json &errors = array_member(result, "errors");
  for (const json &failure : errors) {
    // The default for absent members: it is null, which text_or_empty prints as nothing.
    const json none;
    // value returns a temporary, and binding it to a const reference keeps it alive for this pass
    // of the loop.
    const json &file = failure.is_object() ? failure.value("file", none) : none;
    const json &error = failure.is_object() ? failure.value("error", none) : none;
    err << fmt::format("FAIL  {}: {}\n", text_or_empty(file), text_or_empty(error));
  }
  // Decided by the error list alone, so files that succeeded are still printed when others failed.
  if (!errors.empty())
    return std::unexpected(fmt::format("{} file(s) failed", errors.size()));
  return {};
}

} // namespace cli
