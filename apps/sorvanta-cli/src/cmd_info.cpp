/*
 * Prints a JSON description of one file. describe first tries the headers alone and opens the
 * whole document only when they do not suffice; both ways end in the same Described pair. cmd_info
 * then merges the warnings into the description, adds the path and drops the members that concern
 * an editing session.
 */
#include "handlers.hpp"
#include "truncation_guard.hpp"

#include "automation/header_describe.hpp"
#include "automation/headless_session.hpp"
#include "engine/missing_fonts.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <optional>

namespace cli {
namespace {

// The warnings stay apart from the description until cmd_info has removed repeats.
struct Described {
  nlohmann::json description;
  std::vector<std::string> warnings;
};

// The headers alone where they tell everything the description holds, else a full open.
std::expected<Described, std::string> describe(const std::string &path) {
  std::optional<automation::HeaderDescription> quick;
  {
    // The inner block ends the guard's life right after the header read; the full open below runs
    // without it.
    const TruncationGuard guard(
        fmt::format("error: {} was cut short by another program while it was read\n", path));
    quick = automation::describe_from_headers(path);
  }
  // An empty result is no error: it only means that the document has to be opened.
  if (quick)
    return Described{std::move(quick->description.json()), std::move(quick->warnings)};
  auto session = automation::new_headless_session();
  auto opened = automation::headless_open(session, path);
  if (!opened)
    return std::unexpected(opened.error().display());
  auto description = automation::headless_inspect(session, std::nullopt);
  if (!description)
    return std::unexpected(std::string("no document open"));
  std::vector<std::string> warnings;
  if (const auto it = opened->find("warnings"); it != opened->end() && it->is_array())
    for (const auto &warning : *it)
      if (warning.is_string())
        warnings.push_back(warning.get<std::string>());
  // The inspection above succeeded, so a document is active and the optional index can be
  // dereferenced.
  const auto &active = session.engine.documents[*session.engine.active_document];
  for (auto &font : font_warnings(engine::missing_fonts_of_document(*active.state)))
    warnings.push_back(std::move(font));
  return Described{std::move(*description), std::move(warnings)};
}

} // namespace

HandlerResult cmd_info(const ParsedArgs &args, std::ostream &out, std::ostream & /*err*/) {
  if (args.positionals.size() != 1)
    return std::unexpected(std::string("info needs <file>"));
  const std::string &path = args.positionals[0];
  auto described = describe(path);
  if (!described)
    return std::unexpected(std::move(described.error()));
  nlohmann::json &description = described->description;

  nlohmann::json warnings = nlohmann::json::array();
  // Keeps the first of equal warnings and their order: A, B, A becomes A, B.
  for (const auto &warning : described->warnings)
    if (std::find(warnings.begin(), warnings.end(), warning) == warnings.end())
      warnings.push_back(warning);
  // Replaces any "warnings" member the description brought along.
  description["warnings"] = std::move(warnings);
  description["file"] = path;
  // Undo state and revision belong to a session, not to the file. Erasing a key that is absent
  // does nothing, so both kinds of description can pass here.
  for (const char *key : {"history", "canUndo", "canRedo", "revision"})
    description.erase(key);
  return print_json(out, description, has_flag(args.flags, "--compact"));
}

} // namespace cli
