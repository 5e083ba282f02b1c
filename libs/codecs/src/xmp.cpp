#include "codecs/xmp.hpp"

#include "base/ascii.hpp"

#include "codecs/exif.hpp"
#include "resolution_value.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fmt/format.h>
#include <string>

namespace codecs {
namespace {

constexpr std::string_view kIdentifier("http://ns.adobe.com/xap/1.0/\0", 29);
constexpr std::size_t kMaxJpegPacket = 65504;

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front()))
    s.remove_prefix(1);
  while (!s.empty() && is_space(s.back()))
    s.remove_suffix(1);
  return s;
}

std::optional<double> parse_decimal(std::string_view s) {
  if (s.empty())
    return std::nullopt;
  double v = 0;
  const char *first = s.data();
  if (*first == '+' && s.size() > 1 && s[1] != '-' && s[1] != '+')
    ++first;
  auto [end, ec] = std::from_chars(first, s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size())
    return std::nullopt;
  return v;
}

std::string rational_text(double v) {
  const auto [num, den] = resolution_rational(v);
  return fmt::format("{}/{}", num, den);
}

bool xml_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

bool element_end_char(char c) {
  return c == '\t' || c == '\r' || c == '\n' || c == ' ' || c == '/' || c == '>';
}

bool prefix_char(char c) { return base::is_ascii_alnum(c) || c == '-' || c == '.' || c == '_'; }

// Removes every element named `name` (under any namespace prefix).
std::string remove_elements(std::string_view text, std::string_view name) {
  const std::string needle = fmt::format(":{}", name);
  std::string out;
  std::size_t pos = 0;
  while (true) {
    const std::size_t at = text.find(needle, pos);
    if (at == std::string_view::npos) {
      out.append(text.substr(pos));
      return out;
    }
    const std::size_t after = at + needle.size();
    auto keep_needle = [&] {
      out.append(text.substr(pos, after - pos));
      pos = after;
    };
    std::size_t p = at;
    while (p > 0 && prefix_char(text[p - 1]))
      --p;
    const bool starts = p < at && p > 0 && text[p - 1] == '<' && after < text.size() &&
                        element_end_char(text[after]);
    if (!starts) {
      keep_needle();
      continue;
    }
    const std::size_t lt = p - 1;
    const std::size_t gt = text.find('>', after);
    if (gt == std::string_view::npos) {
      keep_needle();
      continue;
    }
    std::size_t end = 0;
    if (gt != after && text[gt - 1] == '/') {
      end = gt + 1;
    } else {
      const std::string closing = fmt::format("</{}{}>", text.substr(p, at - p), needle);
      const std::size_t c = text.find(closing, after);
      if (c == std::string_view::npos) {
        keep_needle();
        continue;
      }
      end = c + closing.size();
    }
    out.append(text.substr(pos, lt - pos));
    pos = end;
  }
}

} // namespace

std::string_view xmp_jpeg_identifier() { return kIdentifier; }

std::optional<double> parse_rational_text(std::string_view text) {
  text = trim(text);
  const auto slash = text.find('/');
  if (slash == std::string_view::npos)
    return parse_decimal(text);
  auto a = parse_decimal(trim(text.substr(0, slash)));
  auto b = parse_decimal(trim(text.substr(slash + 1)));
  if (!a || !b || *b == 0)
    return std::nullopt;
  return *a / *b;
}

std::vector<std::pair<std::size_t, std::size_t>> xmp_find_value(std::string_view text,
                                                                std::string_view name) {
  std::vector<std::pair<std::size_t, std::size_t>> out;
  if (name.empty())
    return out;
  std::size_t pos = 0;
  while (true) {
    const std::size_t at = text.find(name, pos);
    if (at == std::string_view::npos)
      return out;
    pos = at + name.size();
    if (at == 0)
      continue;
    const char before = text[at - 1];
    if (!(xml_space(before) || before == '<'))
      continue;
    std::size_t p = pos;
    while (p < text.size() && is_space(text[p]))
      ++p;
    if (p < text.size() && text[p] == '=') {
      ++p;
      while (p < text.size() && is_space(text[p]))
        ++p;
      if (p >= text.size() || (text[p] != '"' && text[p] != '\''))
        continue;
      const std::size_t close = text.find(text[p], p + 1);
      if (close == std::string_view::npos)
        continue;
      out.emplace_back(p + 1, close);
    } else if (pos < text.size() && text[pos] == '>') {
      const std::size_t close = text.find('<', pos + 1);
      if (close == std::string_view::npos)
        continue;
      out.emplace_back(pos + 1, close);
    }
  }
}

std::optional<std::string> xmp_reset_orientation(std::string_view text) {
  constexpr std::string_view kName = "tiff:Orientation";
  if (text.size() < kName.size() || text.find(kName) == std::string_view::npos)
    return std::nullopt;
  std::string out;
  std::size_t copied = 0, pos = 0;
  bool changed = false;
  while (true) {
    const std::size_t at = text.find(kName, pos);
    if (at == std::string_view::npos)
      break;
    std::size_t p = at + kName.size();
    char last = 0;
    while (p < text.size() && (xml_space(text[p]) || text[p] == '"' || text[p] == '\'' ||
                               text[p] == '=' || text[p] == '>'))
      last = text[p++];
    std::size_t digits = p;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9')
      ++digits;
    if ((last == '"' || last == '\'' || last == '>') && digits > p) {
      if (text.substr(p, digits - p) != "1") {
        out.append(text.substr(copied, p - copied));
        out.push_back('1');
        copied = digits;
        changed = true;
      }
      pos = digits;
    } else {
      pos = at + kName.size();
    }
  }
  if (!changed)
    return std::nullopt;
  out.append(text.substr(copied));
  return out;
}

std::optional<Resolution> xmp_resolution(std::string_view text) {
  double factor = 1;
  auto unit = xmp_find_value(text, "tiff:ResolutionUnit");
  if (!unit.empty()) {
    auto v = parse_rational_text(text.substr(unit[0].first, unit[0].second - unit[0].first));
    if (!v)
      return std::nullopt;
    if (*v == 2)
      factor = 1;
    else if (*v == 3)
      factor = 2.54;
    else
      return std::nullopt;
  }
  auto value = [&](std::string_view name) -> std::optional<double> {
    auto found = xmp_find_value(text, name);
    if (found.empty())
      return std::nullopt;
    return parse_rational_text(text.substr(found[0].first, found[0].second - found[0].first));
  };
  auto x = value("tiff:XResolution"), y = value("tiff:YResolution");
  if (!x || !y)
    return std::nullopt;
  return detail::checked_resolution(*x * factor, *y * factor);
}

std::optional<std::string> xmp_set_resolution(std::string_view text, float x, float y) {
  if (!detail::resolution_value_ok(x) || !detail::resolution_value_ok(y))
    return std::nullopt;
  if (auto current = xmp_resolution(text))
    if (std::abs(current->x - x) < 0.001 && std::abs(current->y - y) < 0.001)
      return std::nullopt;
  struct Replacement {
    std::size_t start, end;
    std::string text;
  };
  std::vector<Replacement> reps;
  for (auto [s, e] : xmp_find_value(text, "tiff:XResolution"))
    reps.push_back({s, e, rational_text(x)});
  for (auto [s, e] : xmp_find_value(text, "tiff:YResolution"))
    reps.push_back({s, e, rational_text(y)});
  for (auto [s, e] : xmp_find_value(text, "tiff:ResolutionUnit"))
    reps.push_back({s, e, "2"});
  if (reps.empty())
    return std::nullopt;
  std::stable_sort(reps.begin(), reps.end(),
                   [](const Replacement &a, const Replacement &b) { return a.start < b.start; });
  std::string out;
  std::size_t prev = 0;
  for (const auto &r : reps) {
    if (r.start < prev)
      continue;
    out.append(text.substr(prev, r.start - prev));
    out.append(r.text);
    prev = r.end;
  }
  out.append(text.substr(prev));
  if (out == text)
    return std::nullopt;
  return out;
}

std::optional<std::string> xmp_for_export(std::string_view text,
                                          std::optional<Resolution> resolution) {
  auto reset = xmp_reset_orientation(text);
  if (resolution) {
    const std::string_view t1 = reset ? std::string_view(*reset) : text;
    if (auto set = xmp_set_resolution(t1, resolution->x, resolution->y))
      return set;
  }
  return reset;
}

std::optional<std::string> jpeg_xmp_segment(std::string_view text,
                                            std::optional<Resolution> resolution) {
  auto prepared = xmp_for_export(text, resolution);
  std::string packet = prepared ? std::move(*prepared) : std::string(text);
  if (packet.size() > kMaxJpegPacket) {
    packet = remove_elements(packet, "DocumentAncestors");
    packet = remove_elements(packet, "TextLayers");
    if (packet.size() > kMaxJpegPacket)
      return std::nullopt;
  }
  std::string out(kIdentifier);
  out += packet;
  return out;
}

} // namespace codecs
