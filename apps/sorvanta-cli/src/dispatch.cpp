/*
 * Turns the command line into one handler call and an exit status. run refuses arguments that are
 * not valid UTF-8 and passes the rest to dispatch, which answers help and version itself or finds
 * the subcommand in a table. That table row tells parse which flags take a value and which are
 * switches, and names the handler to call. The status is 0 on success or help, 1 when the handler
 * fails and 2 when the command line itself is wrong.
 */
#include "cli.hpp"

#include "cmd_mcp.hpp"
#include "handlers.hpp"

#include "base/utf8.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <ostream>

#ifndef SORVANTA_VERSION
// Used in version_text when the build does not define the version.
#define SORVANTA_VERSION "0.0.0"
#endif

namespace cli {

// Printed whole for help and for usage errors, whichever subcommand was named. It is kept by hand
// apart from the table below, so a flag added there must be described here too.
const std::string_view kUsage =
    "sorvanta-cli: headless Sorvanta\n"
    "\n"
    "USAGE:\n"
    "  sorvanta-cli convert <in> <out> [--format <ext>] [--quality <1-100>] [--tiff-layers] "
    "[--tga-bits <24|32>] [--dpx-bits <8|10|12|16>]\n"
    "      Convert between formats (.velmar, .psd, .png, .jpg, .tif, .webp, .exr, …).\n"
    "      TIFF output is flat unless --tiff-layers keeps the layers (Photoshop layer data).\n"
    "      --quality sets the JPEG or WebP quality; a WebP written with a quality is lossy, "
    "without one lossless.\n"
    "      --tga-bits sets a TGA's bits per pixel: 32 writes the alpha channel (or else the "
    "transparency) as\n"
    "      its alpha, 24 none. Without it: 32 with an alpha channel or transparency, else 24.\n"
    "      --dpx-bits sets a DPX's bits per sample. Without it: 8 for an 8-bit document, else 16.\n"
    "  sorvanta-cli info <file> [--compact]\n"
    "      Print the document as JSON (size, mode, depth, layer tree).\n"
    "  sorvanta-cli run (<file> | --new <json>) --cmd <id> [--params <json>] [--cmd …] [--out "
    "<file>] [--format <ext>] [--quality <1-100>] [--tiff-layers] [--tga-bits <24|32>] [--dpx-bits "
    "<8|10|12|16>]\n"
    "      Open a file, run engine commands in order, save the result. Each --params\n"
    "      applies to the preceding --cmd. Prints each command's JSON result.\n"
    "  sorvanta-cli batch --actions <actions.json|set.atn> [--action <name>] --in <dir> --out "
    "<dir> [--format <ext>] [--quality <1-100>] [--in-place] [--tiff-layers] [--tga-bits <24|32>] "
    "[--dpx-bits <8|10|12|16>]\n"
    "      Apply an action list to every image in a directory. A Photoshop Actions file (.atn) is "
    "a\n"
    "      set: its action --action names plays, as below. JSON steps are [id, params] pairs,\n"
    "      {\"command\": id, \"params\": {…}} objects or bare ids, as a recorded action or droplet "
    "stores them\n"
    "      (a list, or wrapped in {\"actions\": …}, {\"steps\": …} or a droplet). An Actions set "
    "(the Actions\n"
    "      panel's actions.json, {\"actions\": [{\"name\", \"steps\"}…]}) plays the action "
    "--action names (needed\n"
    "      when the set holds more than one) with the whole set loaded, so its steps can play "
    "other actions\n"
    "      of the set. An --out folder that is the --in folder is refused, as the results would "
    "replace\n"
    "      the originals; --in-place allows it.\n"
    "  sorvanta-cli droplet <file.vmdroplet> <file-or-dir>… [--out <dir>]\n"
    "      Run a droplet (File › Automate › Create Droplet) on images and folders.\n"
    "  sorvanta-cli commands [--json] [--filter <text>]\n"
    "      List the engine command registry.\n"
    "  sorvanta-cli mcp [--bridge <127.0.0.1:port>] [--control-token <64-hex> | "
    "--control-token-file <path>]\n"
    "      [--automation-read-root <dir>] [--automation-write-root <dir>] [--commands <file>]\n"
    "      Run the MCP server on stdio (headless engine, or bridge to a running `sorvanta "
    "--control <port>`).\n"
    "      --commands narrows exposed engine commands to the ids and prefix globs listed in "
    "<file>.\n"
    "  sorvanta-cli serve [--port <port>] [--control-token <64-hex> | --control-token-file "
    "<path>]\n"
    "      [--automation-read-root <dir>] [--automation-write-root <dir>]\n"
    "      Keep one headless session open and answer JSON lines ({\"id\",\"method\",\"params\"}) "
    "on stdio,\n"
    "      or on 127.0.0.1:<port>. Methods: engine.execute, jobs.list/cancel, engine.commands,\n"
    "      "
    "doc.open/new/place/save/exportLayers/exportDataSets/importDataSets/inspect/render/select/"
    "close, session.list, batch, methods\n"
    "      (docs/control-protocol.md#headless-server).\n"
    "\n"
    "  sorvanta-cli <subcommand> --help (or -h) prints this text. A flag the subcommand doesn't "
    "take is\n"
    "  an error.\n";

namespace {

// Each row holds the name, the flags that take a value, the switches without one, and the handler.
// A handler can only receive flags listed in its row, because parse rejects the others; a new flag
// therefore has to be added here before a handler can look it up.
const std::vector<SubcommandSpec> &subcommands() {
  static const std::vector<SubcommandSpec> table{
      {"convert",
       {"--format", "--quality", "--tga-bits", "--dpx-bits"},
       {"--tiff-layers"},
       cmd_convert},
      {"info", {}, {"--compact"}, cmd_info},
      {"run",
       {"--new", "--cmd", "--params", "--out", "--format", "--quality", "--tga-bits", "--dpx-bits"},
       {"--tiff-layers"},
       cmd_run},
      {"batch",
       {"--actions", "--action", "--in", "--out", "--format", "--quality", "--tga-bits",
        "--dpx-bits"},
       {"--in-place", "--tiff-layers"},
       cmd_batch},
      {"droplet", {"--out"}, {}, cmd_droplet},
      {"commands", {"--filter"}, {"--json"}, cmd_commands},
      {"mcp",
       {"--bridge", "--control-token", "--control-token-file", "--automation-read-root",
        "--automation-write-root", "--commands"},
       {},
       cmd_mcp},
      {"serve",
       {"--port", "--control-token", "--control-token-file", "--automation-read-root",
        "--automation-write-root"},
       {},
       cmd_serve},
  };
  return table;
}

bool contains(const std::vector<std::string_view> &names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The parsed flags, "help" when a -h or --help came first, or the first error's text.
struct ParseOutcome {
  ParsedArgs args;
  bool help = false;
  std::optional<std::string> error;
};

// Walks the arguments once and stops at the first help flag or fault. Flags keep their order and
// their repeats, which `run` needs to pair --params with --cmd and the last-one-wins lookups need
// as well.
ParseOutcome parse(const SubcommandSpec &spec, std::span<const std::string> args) {
  ParseOutcome outcome;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string &arg = args[i];
    // Tested before anything else, so help wins over errors further right, but not over one
    // further left. A help flag standing where a value is expected is taken as that value: `--out
    // --help` stores "--help".
    if (arg == "-h" || arg == "--help") {
      outcome.help = true;
      return outcome;
    }
    // Splits at the first equals sign, so `--quality=90` gives "--quality" and "90", and later
    // equals signs stay in the value. `--out=` gives an empty value, which is not the same as a
    // missing one.
    const auto equals = arg.find('=');
    if (arg.starts_with("--") && equals != std::string::npos && equals >= 2) {
      const std::string name = arg.substr(0, equals);
      if (contains(spec.switches, name))
        outcome.error = fmt::format("{} takes no value", name);
      else if (contains(spec.value_flags, name))
        outcome.args.flags.push_back({name, arg.substr(equals + 1)});
      else
        outcome.error = fmt::format("unknown flag {} for {}", name, spec.name);
    } else if (contains(spec.value_flags, arg)) {
      // The next argument is taken as the value whatever it looks like, even with leading dashes,
      // and ++i keeps the loop from reading it again as an argument of its own.
      if (i + 1 >= args.size())
        outcome.error = fmt::format("{} needs a value", arg);
      else
        outcome.args.flags.push_back({arg, args[++i]});
    } else if (contains(spec.switches, arg)) {
      // A switch is stored without a value, so has_flag finds it while last_flag_value returns
      // nothing for it.
      outcome.args.flags.push_back({arg, std::nullopt});
    } else if (arg.size() >= 2 && arg.starts_with("--")) {
      // A bare `--` lands here too, as there is no end-of-flags marker; a file whose name starts
      // with two dashes has to be written like `./--name`.
      outcome.error = fmt::format("unknown flag {} for {}", arg, spec.name);
    } else {
      // Arguments with a single dash, such as `-` or `-x`, count as positionals, `-h` excepted.
      outcome.args.positionals.push_back(arg);
    }
    if (outcome.error)
      return outcome;
  }
  return outcome;
}

} // namespace

std::string version_text() { return fmt::format("{} (dev build)", SORVANTA_VERSION); }

// Checks all arguments before looking at their meaning, so even `help` is refused with status 2
// when a later argument is malformed. The position in the message counts from 1.
int run(std::span<const std::string> args, std::ostream &out, std::ostream &err) {
  for (std::size_t i = 0; i < args.size(); ++i)
    if (!base::is_valid_utf8(args[i])) {
      // The argument is repaired with lossy_utf8 so that the message stays valid UTF-8.
      err << fmt::format("error: argument {} is not valid Unicode: `{}`\n\n{}\n", i + 1,
                         lossy_utf8(args[i]), kUsage);
      return 2;
    }
  return dispatch(args, out, err);
}

int dispatch(std::span<const std::string> args, std::ostream &out, std::ostream &err) {
  if (args.empty()) {
    err << kUsage;
    return 2;
  }
  const std::string &first = args[0];
  // Only the first argument is looked at, so `help run` prints the same text and ignores the rest.
  if (first == "help" || first == "-h" || first == "--help") {
    out << kUsage;
    return 0;
  }
  if (first == "version" || first == "--version") {
    out << fmt::format("sorvanta-cli {}\n", version_text());
    return 0;
  }
  const auto &table = subcommands();
  const auto spec = std::find_if(table.begin(), table.end(),
                                 [&](const SubcommandSpec &s) { return s.name == first; });
  if (spec == table.end()) {
    err << fmt::format("error: unknown command `{}`\n\n{}\n", first, kUsage);
    return 2;
  }
  // The subcommand's own name is cut off, so positionals hold just what follows it.
  const ParseOutcome parsed = parse(*spec, args.subspan(1));
  if (parsed.help) {
    out << kUsage;
    return 0;
  }
  if (parsed.error) {
    err << fmt::format("error: {}\n\n{}\n", *parsed.error, kUsage);
    return 2;
  }
  // A handler's failure prints its message without the usage text, since the command line was well
  // formed.
  if (auto done = spec->handler(parsed.args, out, err); !done) {
    err << fmt::format("error: {}\n", done.error());
    return 1;
  }
  return 0;
}

} // namespace cli
