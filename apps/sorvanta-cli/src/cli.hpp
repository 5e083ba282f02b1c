#pragma once
// The spine of sorvanta-cli: the subcommand table, the one flag grammar every subcommand shares,
// the usage and version texts and the exit codes (0 success, help and version; 1 the
// subcommand failed, its text printed as "error: {}"; 2 a usage error, printed with the usage
// text). Nothing below `run` touches the process's streams or exit, so the whole front end runs
// on in-memory streams in tests. Results go to `out`; warnings and errors to `err`.

#include <nlohmann/json_fwd.hpp>

#include <expected>
#include <functional>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

struct Flag {
  std::string name; // with its leading "--"
  std::optional<std::string> value;
};

struct ParsedArgs {
  std::vector<std::string> positionals;
  std::vector<Flag> flags; // command-line order, repeats kept
};

using HandlerResult = std::expected<void, std::string>;
using Handler = std::function<HandlerResult(const ParsedArgs &, std::ostream &, std::ostream &)>;

struct SubcommandSpec {
  std::string_view name;
  std::vector<std::string_view> value_flags;
  std::vector<std::string_view> switches;
  Handler handler;
};

extern const std::string_view kUsage;
std::string version_text();

// The process arguments after the program name; the exit code.
int run(std::span<const std::string> args, std::ostream &out, std::ostream &err);
int dispatch(std::span<const std::string> args, std::ostream &out, std::ostream &err);

// The value of the last flag with that name; none when absent or when it has no value.
std::optional<std::string> last_flag_value(const std::vector<Flag> &flags, std::string_view name);
bool has_flag(const std::vector<Flag> &flags, std::string_view name);
void print_warnings(std::ostream &err, const std::vector<std::string> &warnings);
// One "font '{}' is not installed; text may render using a fallback face" per family, in order.
std::vector<std::string> font_warnings(const std::vector<std::string> &families);
// Compact: no white space; pretty: two spaces per level. A line feed follows.
[[nodiscard]] HandlerResult print_json(std::ostream &out, const nlohmann::json &value,
                                       bool compact);

// The text with every ill-formed UTF-8 sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view text);

} // namespace cli
