#include "cms/icc_text.hpp"

#include "base/utf8.hpp"
#include "be_bytes.hpp"
#include "cms/icc_signature.hpp"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace cms {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

std::string to_utf8(const std::u32string &cps) {
  std::string out;
  out.reserve(cps.size());
  for (char32_t cp : cps)
    base::append_utf8(out, cp);
  return out;
}

// UTF-8 to code points; each maximal invalid subpart becomes one U+FFFD.
std::u32string utf8_code_points(std::span<const std::uint8_t> b) {
  std::u32string out;
  out.reserve(b.size());
  std::size_t i = 0;
  while (i < b.size()) {
    const std::uint8_t lead = b[i];
    if (lead < 0x80) {
      out.push_back(lead);
      ++i;
      continue;
    }
    std::size_t need = 0;
    std::uint8_t lo = 0x80, hi = 0xBF;
    char32_t cp = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
      need = 1, cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      need = 2, cp = lead & 0x0F;
      lo = lead == 0xE0 ? 0xA0 : 0x80;
      hi = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      need = 3, cp = lead & 0x07;
      lo = lead == 0xF0 ? 0x90 : 0x80;
      hi = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
      out.push_back(kReplacement);
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    bool ok = true;
    for (std::size_t k = 0; k < need; ++k, ++j) {
      const std::uint8_t lim_lo = k == 0 ? lo : 0x80;
      const std::uint8_t lim_hi = k == 0 ? hi : 0xBF;
      if (j >= b.size() || b[j] < lim_lo || b[j] > lim_hi) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (b[j] & 0x3F);
    }
    out.push_back(ok ? cp : kReplacement);
    i = j;
  }
  return out;
}

bool is_white_space(char32_t c) noexcept {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::u32string trim(std::u32string s) {
  const auto first = std::find_if_not(s.begin(), s.end(), is_white_space);
  const auto last = std::find_if_not(s.rbegin(), s.rend(), is_white_space).base();
  return first < last ? std::u32string(first, last) : std::u32string{};
}

// Bytes up to the first zero byte, decoded leniently and trimmed.
std::string byte_text(std::span<const std::uint8_t> b) {
  const auto zero = std::find(b.begin(), b.end(), std::uint8_t{0});
  return to_utf8(trim(utf8_code_points(b.first(static_cast<std::size_t>(zero - b.begin())))));
}

std::u32string utf16_code_points(std::span<const std::uint16_t> units) {
  std::u32string out;
  out.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char32_t u = units[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      out.push_back(0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      out.push_back(kReplacement);
    } else {
      out.push_back(u);
    }
  }
  return out;
}

std::string desc_text(std::span<const std::uint8_t> t) {
  const std::uint64_t count = t.size() >= 12 ? be::u32(t, 8) : 0;
  if (12 + count > t.size())
    return {};
  return byte_text(t.subspan(12, static_cast<std::size_t>(count)));
}

constexpr std::size_t kMaxMlucRecords = 256;

std::string mluc_text(std::span<const std::uint8_t> t) {
  const std::size_t n = t.size();
  if (n < 16)
    return {};
  const std::uint32_t count = be::u32(t, 8);
  const std::uint64_t record_size = be::u32(t, 12);
  if (count == 0 || n < 28)
    return {};
  std::uint64_t length = 0, offset = 0;
  bool chosen = false;
  for (std::uint64_t i = 0; i < std::min<std::uint64_t>(count, kMaxMlucRecords); ++i) {
    const std::uint64_t at = 16 + i * record_size;
    if (at + 12 > n)
      break;
    const auto p = static_cast<std::size_t>(at);
    const bool english = t[p] == 'e' && t[p + 1] == 'n';
    if (!chosen || english) {
      length = be::u32(t, p + 4);
      offset = be::u32(t, p + 8);
      chosen = true;
    }
    if (english)
      break;
  }
  if (offset + length > n)
    return {};
  std::vector<std::uint16_t> units(static_cast<std::size_t>(length / 2));
  for (std::size_t k = 0; k < units.size(); ++k)
    units[k] = be::u16(t, static_cast<std::size_t>(offset) + 2 * k);
  std::u32string cps = utf16_code_points(units);
  while (!cps.empty() && cps.back() == 0)
    cps.pop_back();
  return to_utf8(trim(std::move(cps)));
}

} // namespace

std::string decode_utf8_lossy(std::span<const std::uint8_t> bytes) {
  return to_utf8(utf8_code_points(bytes));
}

std::string decode_utf16(std::span<const std::uint16_t> units) {
  return to_utf8(utf16_code_points(units));
}

std::string read_text_tag(std::span<const std::uint8_t> tag) {
  if (tag.size() < 4)
    return {};
  const std::uint32_t type = be::u32(tag, 0);
  if (type == signature("desc"))
    return desc_text(tag);
  if (type == signature("text"))
    return byte_text(tag.subspan(8 <= tag.size() ? 8 : tag.size()));
  if (type == signature("mluc"))
    return mluc_text(tag);
  return {};
}

} // namespace cms
