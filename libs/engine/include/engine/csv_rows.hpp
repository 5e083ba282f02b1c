#pragma once
// Rows of delimited text (the CSV files of data-set imports): fields end at the delimiter, rows
// at a line feed, a carriage return and line feed, or a lone carriage return. A field that
// begins with '"' is quoted: it runs to the next lone '"', a doubled '""' inside it stands for
// one quote, and delimiters and line breaks inside it belong to the field. A line break at the
// very end ends the last row and adds none. The text is only read; nothing is trimmed.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

using CsvRow = std::vector<std::string>;

// "line {n}: a quoted field is not closed" (the line where it opens) or "line {n}: text after
// the closing quote of a field", lines counted from 1.
[[nodiscard]] std::expected<std::vector<CsvRow>, std::string> read_csv_rows(std::string_view text,
                                                                            char delimiter);

} // namespace engine
