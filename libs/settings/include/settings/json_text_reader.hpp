#pragma once
// Reading a settings record straight from JSON text, as the preset store reads its files. The
// rules are those of the value reader (record_reader.hpp) with what only text shows:
//
// - an object's members are met in document order, so of several bad values the first in the
//   text is reported, and a field given twice fails with "duplicate field `{}`" (a map keeps
//   the later of two equal keys);
// - an array form with more elements than its record or fixed-length group fails with
//   "trailing characters"; an enumeration that is neither text nor an object with "expected
//   value"; the content of a struct variant may be the array of its fields;
// - arrays and objects nest at most 127 deep ("recursion limit exceeded");
// - every error ends with " at line {} column {}".

#include "settings/record_reader.hpp"

#include <string_view>

namespace settings {

[[nodiscard]] ReadResult read_json_text(const Type &type, std::string_view text);

} // namespace settings
