#pragma once
// The subcommand handlers of the table in dispatch.cpp, and the helpers they share.

#include "automation/automation_roots.hpp"
#include "cli.hpp"
#include "io/save_options.hpp"

#include <nlohmann/json_fwd.hpp>

namespace cli {

HandlerResult cmd_convert(const ParsedArgs &args, std::ostream &out, std::ostream &err);
HandlerResult cmd_info(const ParsedArgs &args, std::ostream &out, std::ostream &err);
HandlerResult cmd_run(const ParsedArgs &args, std::ostream &out, std::ostream &err);
HandlerResult cmd_batch(const ParsedArgs &args, std::ostream &out, std::ostream &err);
HandlerResult cmd_droplet(const ParsedArgs &args, std::ostream &out, std::ostream &err);
HandlerResult cmd_commands(const ParsedArgs &args, std::ostream &out, std::ostream &err);
HandlerResult cmd_serve(const ParsedArgs &args, std::ostream &out, std::ostream &err);

// The image files directly inside the folder (links followed, sub-folders skipped) whose
// extension batch takes, as the folder joined with the name, in byte order of the names.
std::expected<std::vector<std::string>, std::string> batch_inputs(const std::string &folder);

// The last --automation-read-root and --automation-write-root opened as the automation roots.
std::expected<automation::AutomationRoots, std::string>
automation_roots_from_flags(const std::vector<Flag> &flags);

// --quality, --tga-bits, --dpx-bits and --tiff-layers read into save options (the last of each
// counts), checked in that order.
std::expected<io::SaveOptions, std::string> save_options_from_flags(const std::vector<Flag> &flags);

// The text line of one catalogue entry: id padded to 44 characters, label to 32, menu path.
std::string command_line_text(const nlohmann::json &entry);

} // namespace cli
