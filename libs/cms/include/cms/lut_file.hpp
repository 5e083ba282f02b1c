#pragma once
// Readers of `.cube`, `.look` and `.3dl` colour lookup files and the `.cube` writer.
//
// Every reader takes the whole file and returns either a valid `Lut3D` (see cms/lut3d.hpp) or a
// one-line error text; nothing is ever partially returned. Invalid UTF-8 is replaced, never an
// error. Text readers split lines at line feeds, drop a trailing carriage return and everything
// from the first '#', trim white space and skip empty lines.

#include "cms/lut3d.hpp"

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace cms {

// Picks the reader by the file name's extension (".3dl", ".look"), else by the text: a first
// non-blank '<' means `.look`, anything else `.cube`.
[[nodiscard]] base::Result<Lut3D, LutError> load_lut_file(std::string_view name,
                                                          std::span<const std::byte> bytes);

[[nodiscard]] base::Result<Lut3D, LutError> parse_cube(std::string_view text);
[[nodiscard]] base::Result<Lut3D, LutError> parse_look(std::string_view text);
[[nodiscard]] base::Result<Lut3D, LutError> parse_3dl(std::string_view text);

// The table as `.cube` text: optional TITLE, LUT_3D_SIZE, then one line per entry with six
// decimals. No domain lines are written.
std::string write_cube(const Lut3D &table);

// The numbers among the tokens after a line's keyword; exactly three, else "bad line `{}`".
[[nodiscard]] base::Result<std::array<float, 3>, LutError>
parse_float_triple(std::string_view line);

// The trimmed, unquoted text between the first <tag> and the next </tag>.
[[nodiscard]] std::optional<std::string> xml_element_text(std::string_view text,
                                                          std::string_view tag);

// Removes every leading and every trailing '"'.
std::string_view trim_quotes(std::string_view text);

} // namespace cms
