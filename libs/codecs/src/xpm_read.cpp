// XPM reading: the strings of an XPM3 C source or the lines of an XPM2 file, a values string,
// a palette keyed by fixed-width character codes, and rows of those codes, into 8-bit RGBA.

#include "codecs/xpm.hpp"

#include "base/ascii.hpp"
#include "base/hex.hpp"

#include "alloc.hpp"
#include "tiff_ifd.hpp"
#include "xpm_colors.hpp"

#include <charconv>
#include <cstring>
#include <fmt/format.h>
#include <string>
#include <unordered_map>

namespace codecs {
namespace {

using Color = std::array<std::uint8_t, 4>;
using Strings = std::vector<std::string>;

CodecError xpm_error(std::string text) {
  return CodecError::malformed(ImageFormat::Xpm, std::move(text));
}

bool is_space(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

std::vector<std::string_view> words(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && is_space(s[i]))
      ++i;
    const std::size_t start = i;
    while (i < s.size() && !is_space(s[i]))
      ++i;
    if (i > start)
      out.push_back(s.substr(start, i - start));
  }
  return out;
}

bool utf8(std::string_view s) {
  return detail::valid_utf8({reinterpret_cast<const std::uint8_t *>(s.data()), s.size()});
}

CodecResult<Strings> c_strings(std::string_view src) {
  Strings out;
  for (std::size_t i = 0; i < src.size();) {
    if (src.compare(i, 2, "/*") == 0) {
      const std::size_t end = src.find("*/", i + 2);
      if (end == src.npos)
        return fail(xpm_error("unterminated C comment"));
      i = end + 2;
    } else if (src.compare(i, 2, "//") == 0) {
      while (i < src.size() && src[i] != '\n')
        ++i;
    } else if (src[i] == '"') {
      std::string s;
      for (++i;; ++i) {
        if (i >= src.size())
          return fail(xpm_error("unterminated XPM string"));
        if (src[i] == '"')
          break;
        if (src[i] == '\\') {
          if (++i >= src.size())
            return fail(xpm_error("truncated C escape"));
          const char e = src[i];
          s += e == '0' ? '\0' : e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : e;
        } else {
          s += src[i];
        }
      }
      out.push_back(std::move(s));
      ++i;
    } else {
      ++i;
    }
  }
  return out;
}

Strings xpm2_lines(std::string_view rest) {
  Strings out;
  bool started = false;
  std::size_t i = 0;
  while (i <= rest.size()) {
    std::size_t end = rest.find('\n', i);
    if (end == rest.npos)
      end = rest.size();
    std::string_view line = rest.substr(i, end - i);
    if (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    if (started || (!line.empty() && line[0] != '!')) {
      started = true;
      out.emplace_back(line);
    }
    if (end == rest.size())
      break;
    i = end + 1;
  }
  return out;
}

CodecResult<std::uint64_t> header_number(const char *field, const std::vector<std::string_view> &w,
                                         std::size_t index) {
  if (index >= w.size())
    return fail(xpm_error(fmt::format("missing {}", field)));
  std::string_view t = w[index];
  if (!t.empty() && t[0] == '+')
    t.remove_prefix(1);
  std::uint64_t v = 0;
  const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
  if (t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size())
    return fail(xpm_error(fmt::format("invalid {}", field)));
  return v;
}

} // namespace

std::optional<std::array<std::uint8_t, 4>> parse_xpm_color(std::string_view text) {
  std::string key;
  for (char c : text)
    if (c != ' ' && c != '-' && c != '_')
      key += base::ascii_lower(c);
  if (key == "none")
    return Color{0, 0, 0, 0};
  if (!text.empty() && text[0] == '#') {
    const std::string_view digits = text.substr(1);
    const std::size_t per = digits.size() / 3;
    if (digits.size() != 3 && digits.size() != 6 && digits.size() != 12)
      return std::nullopt;
    Color c{0, 0, 0, 255};
    for (int ch = 0; ch < 3; ++ch) {
      std::uint32_t v = 0;
      for (std::size_t k = 0; k < per; ++k) {
        const int h = base::hex_digit_value(digits[ch * per + k]);
        if (h < 0)
          return std::nullopt;
        v = v * 16 + static_cast<std::uint32_t>(h);
      }
      c[ch] = static_cast<std::uint8_t>(per == 1   ? v * 17
                                        : per == 2 ? v
                                                   : (v * 255 + 32767) / 65535);
    }
    return c;
  }
  if (auto named = detail::x11_color(key))
    return Color{(*named)[0], (*named)[1], (*named)[2], 255};
  return std::nullopt;
}

namespace {

CodecResult<Color> palette_color(std::string_view rest) {
  if (!utf8(rest))
    return fail(xpm_error("invalid colour name"));
  const auto w = words(rest);
  const auto rank = [](std::string_view k) {
    return k == "c" ? 4 : k == "g" ? 3 : k == "g4" ? 2 : k == "m" ? 1 : k == "s" ? 0 : -1;
  };
  int best = -1;
  std::string best_value;
  for (std::size_t i = 0; i < w.size();) {
    const int r = rank(w[i]);
    if (r < 0) {
      ++i;
      continue;
    }
    std::string value;
    std::size_t j = i + 1;
    for (; j < w.size() && rank(w[j]) < 0; ++j)
      value += (value.empty() ? "" : " ") + std::string(w[j]);
    if (r > 0 && !value.empty() && r > best) {
      best = r;
      best_value = value;
    }
    i = j;
  }
  const auto color = best < 0 ? std::nullopt : parse_xpm_color(best_value);
  if (!color)
    return fail(xpm_error("unsupported or missing XPM colour"));
  return *color;
}

} // namespace

CodecResult<FlatImage> decode_xpm(Bytes bytes, const DecodeLimits &limits) {
  if (bytes.size() > 268435456)
    return fail(CodecError::limit("XPM source exceeds 256 MiB"));
  const std::string_view src(reinterpret_cast<const char *>(bytes.data()), bytes.size());
  Strings strings;
  if (src.size() >= 9 && src.starts_with("/* XPM */")) {
    auto s = c_strings(src);
    if (!s)
      return fail(s.error());
    strings = std::move(*s);
  } else if (src.size() >= 7 && (src.starts_with("! XPM2\n") || src.starts_with("! XPM2\r\n"))) {
    strings = xpm2_lines(src.substr(src.find('\n') + 1));
  } else {
    return fail(xpm_error("not an XPM2/XPM3 image"));
  }
  if (strings.empty())
    return fail(xpm_error("missing image header"));
  if (!utf8(strings[0]))
    return fail(xpm_error("non-UTF-8 XPM header"));
  const auto values = words(strings[0]);
  std::uint64_t field[4];
  constexpr const char *kNames[] = {"width", "height", "palette size", "chars per pixel"};
  for (std::size_t i = 0; i < 4; ++i) {
    auto v = header_number(kNames[i], values, i);
    if (!v)
      return fail(v.error());
    field[i] = *v;
  }
  const auto [w64, h64, colors, cpp] = field;
  if (w64 == 0 || h64 == 0 || colors < 1 || colors > 65536 || cpp < 1 || cpp > 8)
    return fail(xpm_error("invalid XPM dimensions, palette size or chars per pixel"));
  if (w64 >> 32)
    return fail(xpm_error("width overflow"));
  if (h64 >> 32)
    return fail(xpm_error("height overflow"));
  const auto w = static_cast<std::uint32_t>(w64), h = static_cast<std::uint32_t>(h64);
  if (auto ok = check_decode_limits(limits, w, h, 4); !ok)
    return fail(ok.error());
  if (strings.size() < 1 + colors + h)
    return fail(xpm_error("truncated palette or image rows"));
  std::unordered_map<std::string_view, Color> palette;
  palette.reserve(static_cast<std::size_t>(colors));
  for (std::size_t i = 1; i <= colors; ++i) {
    const std::string_view line = strings[i];
    if (line.size() < cpp)
      return fail(xpm_error("truncated colour key"));
    auto color = palette_color(line.substr(cpp));
    if (!color)
      return fail(color.error());
    if (!palette.emplace(line.substr(0, cpp), *color).second)
      return fail(xpm_error("duplicate XPM palette key"));
  }
  auto out = detail::alloc_image(std::uint64_t{w} * h * 4);
  if (!out)
    return fail(out.error());
  for (std::uint32_t y = 0; y < h; ++y) {
    const std::string_view row = strings[1 + colors + y];
    if (row.size() != std::uint64_t{w} * cpp)
      return fail(xpm_error("XPM row has the wrong width"));
    std::uint8_t *dst = out->data() + std::size_t{y} * w * 4;
    for (std::uint32_t x = 0; x < w; ++x) {
      const auto it = palette.find(row.substr(x * cpp, cpp));
      if (it == palette.end())
        return fail(xpm_error("unknown palette key"));
      std::memcpy(dst + 4 * x, it->second.data(), 4);
    }
  }
  return new_flat_image(w, h, ChannelLayout::Rgba, FlatSamples{SampleType::U8, std::move(*out)});
}

} // namespace codecs
