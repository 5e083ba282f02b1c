// LUT file dispatch and the `.cube` writer.

#include "cms/lut_file.hpp"
#include "lut_text.hpp"

#include "base/ascii.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>

namespace cms {

base::Result<Lut3D, LutError> load_lut_file(std::string_view name,
                                            std::span<const std::byte> bytes) {
  const std::string lower = base::ascii_lowered(name);
  const std::string text = lut_text::utf8_lossy(bytes);
  if (lower.ends_with(".3dl"))
    return parse_3dl(text);
  if (lower.ends_with(".look"))
    return parse_look(text);
  const std::string_view content = lut_text::trim(text);
  if (!content.empty() && content.front() == '<')
    return parse_look(text);
  return parse_cube(text);
}

std::string write_cube(const Lut3D &table) {
  fmt::memory_buffer out;
  if (!table.title.empty()) {
    std::string title = table.title;
    std::ranges::replace(title, '"', '\'');
    fmt::format_to(std::back_inserter(out), "TITLE \"{}\"\n", title);
  }
  fmt::format_to(std::back_inserter(out), "LUT_3D_SIZE {}\n", table.size);
  // Six decimals, correctly rounded; to_chars keeps a 129-point table (2.1 million lines) fast.
  char line[3 * 64];
  for (std::size_t i = 0; i + 2 < table.data.size(); i += 3) {
    char *p = line;
    for (int c = 0; c < 3; ++c) {
      p = std::to_chars(p, line + sizeof line, table.data[i + c], std::chars_format::fixed, 6).ptr;
      *p++ = c < 2 ? ' ' : '\n';
    }
    out.append(line, p);
  }
  return fmt::to_string(out);
}

} // namespace cms
