#include "cli.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <ostream>

namespace cli {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
constexpr std::string_view kWriteFailed = "cannot write to the output stream";

// The length of the well-formed UTF-8 sequence at the start of `text`, or 0.
std::size_t sequence_length(std::string_view text) {
  const auto c = static_cast<unsigned char>(text[0]);
  if (c < 0x80)
    return 1;
  std::size_t extra = 0;
  std::uint32_t code = 0;
  if ((c & 0xE0) == 0xC0) {
    extra = 1;
    code = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    extra = 2;
    code = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    extra = 3;
    code = c & 0x07;
  } else {
    return 0;
  }
  if (extra >= text.size())
    return 0;
  for (std::size_t k = 1; k <= extra; ++k) {
    const auto next = static_cast<unsigned char>(text[k]);
    if ((next & 0xC0) != 0x80)
      return 0;
    code = (code << 6) | (next & 0x3F);
  }
  constexpr std::uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
  if (code < kMin[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
    return 0;
  return extra + 1;
}

} // namespace

std::string lossy_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const std::size_t n = sequence_length(text);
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

HandlerResult print_json(std::ostream &out, const nlohmann::json &value, bool compact) {
  std::string text;
  try {
    text = value.dump(compact ? -1 : 2);
  } catch (const nlohmann::json::exception &e) {
    return std::unexpected(std::string(e.what()));
  }
  out << text << '\n';
  out.flush();
  if (!out)
    return std::unexpected(std::string(kWriteFailed));
  return {};
}

} // namespace cli
