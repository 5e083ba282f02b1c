#include "handlers.hpp"

#include "automation/headless_session.hpp"

#include <nlohmann/json.hpp>

namespace cli {

HandlerResult cmd_info(const ParsedArgs &args, std::ostream &out, std::ostream & /*err*/) {
  if (args.positionals.size() != 1)
    return std::unexpected(std::string("info needs <file>"));
  const std::string &path = args.positionals[0];
  auto session = automation::new_headless_session();
  auto opened = automation::headless_open(session, path);
  if (!opened)
    return std::unexpected(opened.error().display());
  auto description = automation::headless_inspect(session, std::nullopt);
  if (!description)
    return std::unexpected(std::string("no document open"));

  nlohmann::json warnings = nlohmann::json::array();
  if (const auto it = opened->find("warnings"); it != opened->end() && it->is_array())
    for (const auto &warning : *it)
      if (std::find(warnings.begin(), warnings.end(), warning) == warnings.end())
        warnings.push_back(warning);
  (*description)["warnings"] = std::move(warnings);
  (*description)["file"] = path;
  for (const char *key : {"history", "canUndo", "canRedo", "revision"})
    description->erase(key);
  return print_json(out, *description, has_flag(args.flags, "--compact"));
}

} // namespace cli
