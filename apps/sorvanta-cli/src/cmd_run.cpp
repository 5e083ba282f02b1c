/*
 * Runs a list of engine commands on one document held in a headless session. cmd_run reads the
 * save options, opens or creates the document, pairs the --cmd and --params flags into steps,
 * executes them in order and saves if --out was given. Results go to the output stream as one JSON
 * line per step, warnings to the error stream. A SeenWarnings object is passed through the whole
 * run, so a font missing from the start is not reported again after each step.
 */
#include "handlers.hpp"

#include "automation/headless_execute.hpp"
#include "automation/headless_save.hpp"
#include "automation/headless_session.hpp"
#include "codecs/bounded_json.hpp"
#include "engine/action_report.hpp"
#include "engine/missing_fonts.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <set>

namespace cli {
namespace {

struct Step {
  std::string id;
  // Stays an empty object when no --params follows the --cmd.
  nlohmann::json params = nlohmann::json::object();
};

// Every distinct warning is written once per run.
struct SeenWarnings {
  std::set<std::string> seen;
  std::vector<std::string> keep_new(const std::vector<std::string> &warnings) {
    std::vector<std::string> fresh;
    // insert().second is true only for a text not yet in the set, so a repeat within the same list
    // is dropped too and the order of first appearance is kept.
    for (const auto &warning : warnings)
      if (seen.insert(warning).second)
        fresh.push_back(warning);
    return fresh;
  }
};

// The value, or the parser's description of the fault (line and column included).
std::expected<nlohmann::json, std::string> parse_json(const std::string &text) {
  auto parsed = codecs::parse_bounded_json(text);
  if (!parsed)
    return std::unexpected(parsed.error().detail());
  return std::move(*parsed);
}

std::vector<std::string> warnings_of(const nlohmann::json &result) {
  std::vector<std::string> out;
  if (result.is_object())
    if (const auto it = result.find("warnings"); it != result.end() && it->is_array())
      for (const auto &w : *it)
        if (w.is_string())
          out.push_back(w.get<std::string>());
  return out;
}

// Puts the starting document into the session, from --new JSON through the `file.new` command or
// from the single positional path. Both together, neither, or two paths end in the error at the
// bottom.
HandlerResult open_start(automation::HeadlessSession &session, const ParsedArgs &args,
                         SeenWarnings &seen, std::ostream &err) {
  const auto fresh = last_flag_value(args.flags, "--new");
  const bool has_new = has_flag(args.flags, "--new");
  if (has_new && fresh && args.positionals.empty()) {
    const auto params = parse_json(*fresh);
    if (!params)
      return std::unexpected(fmt::format("bad --new JSON: {}", params.error()));
    auto made = automation::headless_execute(session, "file.new", *params, true);
    if (!made)
      return std::unexpected(fmt::format("--new: {}", made.error().display()));
    return {};
  }
  if (!has_new && args.positionals.size() == 1) {
    auto opened = automation::headless_open(session, args.positionals[0]);
    if (!opened)
      return std::unexpected(opened.error().display());
    // These are printed unfiltered, then recorded in `seen` so that later steps and the save leave
    // them out.
    const auto warnings = warnings_of(*opened);
    print_warnings(err, warnings);
    (void)seen.keep_new(warnings);
    return {};
  }
  return std::unexpected(std::string("run needs exactly one of <file> or --new <json>"));
}

// The missing-font warnings of the active document not written yet in this run, written now.
std::vector<std::string> new_font_warnings(const automation::HeadlessSession &session,
                                           SeenWarnings &seen, std::ostream &err) {
  // The active document is an optional index into the documents, so it is checked for presence and
  // range before use; without one there is nothing to report.
  const auto active = session.engine.active_document;
  if (!active || *active >= session.engine.documents.size())
    return {};
  const auto &document = *session.engine.documents[*active].state;
  auto fresh = seen.keep_new(font_warnings(engine::missing_fonts_of_document(document)));
  print_warnings(err, fresh);
  return fresh;
}

// Walks the flags in command-line order, which is what ties a --params to the --cmd before it. For
// `--cmd a --params {"x":1} --cmd b`, step a gets {"x":1} and step b keeps {}. Flags with other
// names are passed over.
std::expected<std::vector<Step>, std::string> steps_of(const std::vector<Flag> &flags) {
  std::vector<Step> steps;
  for (const auto &flag : flags) {
    if (flag.name == "--cmd") {
      steps.push_back({flag.value.value_or(""), nlohmann::json::object()});
    } else if (flag.name == "--params") {
      if (steps.empty())
        return std::unexpected(std::string("--params must follow a --cmd"));
      auto params = parse_json(flag.value.value_or(""));
      if (!params)
        return std::unexpected(
            fmt::format("bad --params JSON for `{}`: {}", steps.back().id, params.error()));
      // Replaces rather than merges: with two --params after one --cmd, the second counts.
      steps.back().params = std::move(*params);
    }
  }
  return steps;
}

} // namespace

HandlerResult cmd_run(const ParsedArgs &args, std::ostream &out, std::ostream &err) {
  // Read first, so a bad save flag fails before a document is opened or a command runs.
  auto options = save_options_from_flags(args.flags);
  if (!options)
    return std::unexpected(std::move(options.error()));
  auto session = automation::new_headless_session();
  SeenWarnings seen;
  if (auto started = open_start(session, args, seen, err); !started)
    return started;
  auto steps = steps_of(args.flags);
  if (!steps)
    return std::unexpected(std::move(steps.error()));
  const auto out_path = last_flag_value(args.flags, "--out");
  // Having --out alone is enough: the file is then opened and saved again without a command.
  if (steps->empty() && !has_flag(args.flags, "--out"))
    return std::unexpected(std::string("run needs at least one --cmd (or --out)"));

  // The first failing step ends the run before the save below; lines already printed for earlier
  // steps stay printed. With no steps the loop never looks for missing fonts, which is why they
  // are checked once more after it.
  for (const auto &step : *steps) {
    auto result = automation::headless_execute(session, step.id, step.params, true);
    if (!result)
      return std::unexpected(fmt::format("`{}`: {}", step.id, result.error().display()));
    // A command can return a result that itself reports an error, and that counts as a failure as
    // well.
    if (const auto report = engine::action_error_report(step.id, *result))
      return std::unexpected(fmt::format("`{}`: {}", step.id, *report));
    nlohmann::json line{{"command", step.id}, {"result", *result}};
    if (auto fonts = new_font_warnings(session, seen, err); !fonts.empty())
      line["warnings"] = std::move(fonts);
    if (auto printed = print_json(out, line, true); !printed)
      return printed;
  }
  (void)new_font_warnings(session, seen, err);
  if (out_path) {
    auto saved = automation::headless_save(session, std::nullopt, *out_path,
                                           last_flag_value(args.flags, "--format"), *options);
    if (!saved)
      return std::unexpected(saved.error().display());
    // Save warnings pass through the same filter, so one already written on opening is not
    // repeated.
    print_warnings(err, seen.keep_new(warnings_of(*saved)));
  }
  return {};
}

} // namespace cli
