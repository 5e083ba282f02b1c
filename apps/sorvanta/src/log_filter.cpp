/*
 * Turns a comma-separated filter text such as "warn,net=debug" into a default level and a list of
 * per-target directives, then tells whether a message of a given level and target passes.
 * LogFilter::parse builds the list, enabled picks the longest matching name, and max_level gives
 * the highest level that could pass for some target. Levels are compared by number, so the
 * enumerators have to run from Off to Trace in the order of the name tables.
 */
#include "app/log_filter.hpp"

#include "app/text.hpp"
#include "base/ascii.hpp"

#include <array>

namespace app {

namespace {

bool matches(std::string_view name, std::string_view target) noexcept {
  // A trailing star is a plain prefix test: "net*" takes "network", while "net" takes "net" and
  // "net::tcp" but not "network".
  if (name.ends_with('*'))
    return target.starts_with(name.substr(0, name.size() - 1));
  if (target == name)
    return true;
  return target.size() > name.size() + 1 && target.starts_with(name) &&
         target.substr(name.size(), 2) == "::";
}

} // namespace

std::optional<LogLevel> parse_level(std::string_view name) noexcept {
  static constexpr std::array<std::string_view, 6> names{"off",  "error", "warn",
                                                         "info", "debug", "trace"};
  for (std::size_t i = 0; i < names.size(); ++i)
    if (base::ascii_iequals(name, names[i]))
      return static_cast<LogLevel>(i);
  return std::nullopt;
}

std::string_view level_label(LogLevel level) noexcept {
  static constexpr std::array<std::string_view, 6> labels{"OFF",  "ERROR", "WARN",
                                                          "INFO", "DEBUG", "TRACE"};
  return labels[static_cast<std::size_t>(level)];
}

LogFilter LogFilter::parse(const std::optional<std::string> &text) {
  std::string_view spec = kDefaultLogFilter;
  if (text && is_utf8(*text) && !trim(*text).empty())
    spec = *text;
  LogFilter filter;
  while (true) {
    const auto comma = spec.find(',');
    const std::string_view piece = trim(spec.substr(0, comma));
    if (!piece.empty()) {
      const auto equals = piece.find('=');
      if (equals != std::string_view::npos) {
        const std::string_view name = trim(piece.substr(0, equals));
        const auto level = parse_level(trim(piece.substr(equals + 1)));
        // A pair with an empty name or an unknown level, such as "net=loud", is dropped and the
        // other pieces still count.
        if (!name.empty() && level)
          filter.directives.push_back({std::string(name), *level});
      } else if (const auto level = parse_level(piece)) {
        filter.default_level = *level;
      } else {
        filter.directives.push_back({std::string(piece), LogLevel::Trace});
      }
    }
    if (comma == std::string_view::npos)
      break;
    spec.remove_prefix(comma + 1);
  }
  return filter;
}

bool LogFilter::enabled(LogLevel level, std::string_view target) const noexcept {
  if (level == LogLevel::Off)
    return false;
  // The longest matching name wins, its star counted, and >= lets the later of two equally long
  // ones win. With "net=warn,net::tcp=trace" the target "net::tcp" gets Trace.
  const LogDirective *best = nullptr;
  for (const auto &directive : directives)
    if (matches(directive.name, target) &&
        (best == nullptr || directive.name.size() >= best->name.size()))
      best = &directive;
  const LogLevel limit = best ? best->level : default_level;
  return level <= limit;
}

LogLevel LogFilter::max_level() const noexcept {
  LogLevel most = default_level;
  for (const auto &directive : directives)
    most = std::max(most, directive.level);
  return most;
}

} // namespace app
