/*
 * Holds the text repair, flag lookup and printing helpers that the subcommands share. Flag lookups
 * work on the ordered list built by the parser; printing helpers write to the streams they are
 * given.
 */
#include "cli.hpp"

#include "base/utf8.hpp"
#include "engine/missing_fonts.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <ostream>

namespace cli {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
constexpr std::string_view kWriteFailed = "cannot write to the output stream";

} // namespace

// Copies valid sequences and puts one replacement character for each byte that starts none, then
// resumes at the next byte. "a\xFF\xFEb" becomes a, two replacement characters and b.
std::string lossy_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const std::size_t n = base::utf8_sequence_length(text);
    if (n == 0) {
      out += kReplacement;
      text.remove_prefix(1);
    } else {
      out += text.substr(0, n);
      text.remove_prefix(n);
    }
  }
  return out;
}

// Searches from the back, so `--quality 80 --quality 90` gives "90". Nothing is returned both for
// an absent flag and for a switch; has_flag tells them apart.
std::optional<std::string> last_flag_value(const std::vector<Flag> &flags, std::string_view name) {
  for (auto it = flags.rbegin(); it != flags.rend(); ++it)
    if (it->name == name)
      return it->value;
  return std::nullopt;
}

bool has_flag(const std::vector<Flag> &flags, std::string_view name) {
  return std::any_of(flags.begin(), flags.end(), [&](const Flag &f) { return f.name == name; });
}

void print_warnings(std::ostream &err, const std::vector<std::string> &warnings) {
  for (const auto &warning : warnings)
    err << fmt::format("warning: {}\n", warning);
}

std::vector<std::string> font_warnings(const std::vector<std::string> &families) {
  return engine::missing_font_warnings(families);
}

HandlerResult print_json(std::ostream &out, const nlohmann::json &value, bool compact) {
  std::string text;
  // dump throws on strings that are not valid UTF-8. Building the text first means nothing is
  // written in that case.
  try {
    text = value.dump(compact ? -1 : 2);
  } catch (const nlohmann::json::exception &e) {
    return std::unexpected(std::string(e.what()));
  }
  out << text << '\n';
  // Flushing brings a write error into the stream state, where the test below can see it.
  out.flush();
  if (!out)
    return std::unexpected(std::string(kWriteFailed));
  return {};
}

} // namespace cli
