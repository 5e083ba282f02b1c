/*
 * Turns delimited text into data sets appended to the active document. The first non-blank row is
 * the header, which fixes the variable and value kind of each column; each later row becomes one
 * named set. Everything is built on a copy of the document that replaces the entry's state at the
 * end, so an error in any row imports nothing.
 */
#include "engine/data_sets.hpp"

#include "engine/csv_rows.hpp"
#include "engine/data_set_naming.hpp"

#include "base/ascii.hpp"
#include "doc/document.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <memory>

namespace engine {
namespace {

using nlohmann::json;

constexpr std::string_view kImportCommand = "file.import.variableDataSets";

EngineError import_invalid(std::string text) {
  return EngineError::invalid_params(std::string(kImportCommand), std::move(text));
}

// Uses a comma when the parameter is missing, not a string or empty. From a longer string the
// first character counts, so ";;" means a semicolon.
EngineResult<char> delimiter_of(const json &params) {
  const auto it = params.is_object() ? params.find("delimiter") : json::const_iterator();
  if (!params.is_object() || it == params.end() || !it->is_string() ||
      it->get_ref<const std::string &>().empty())
    return ',';
  const char first = it->get_ref<const std::string &>().front();
  // A byte from 0x80 up would be part of a multi-byte character, and quotes and line breaks
  // already have a meaning to the row reader.
  if (static_cast<unsigned char>(first) >= 0x80 || first == '"' || first == '\n' || first == '\r')
    return std::unexpected(import_invalid(
        "`delimiter` must be an ASCII character other than a quote or a line break"));
  return first;
}

// The value kind of the variable a column names: its definition's, text without one.
std::string column_kind(const json &defs, const std::string &variable) {
  if (defs.is_array())
    for (const json &def : defs)
      if (def.is_object() && def.value("name", json()) == variable) {
        const std::string type = def.value("type", std::string());
        // Any other type is stored as text. Applying a set compares this kind with the
        // definition's, so a value for an unknown type is skipped there.
        return type == "visibility" ? "visibility" : type == "pixelReplacement" ? "pixels" : "text";
      }
  return "text";
}

// Names are compared as json values, so a name that is not a string is simply unequal.
bool names_a_variable(const json &defs, const std::string &name) {
  if (defs.is_array())
    for (const json &def : defs)
      if (def.is_object() && def.value("name", json()) == name)
        return true;
  return false;
}

// Has three outcomes: a value, no value for an empty visibility cell, or an error. An empty text
// or pixel cell is still a value, the empty string.
EngineResult<std::optional<json>> cell_value(const std::string &kind, const std::string &cell,
                                             const std::string &variable, std::size_t row) {
  if (kind != "visibility")
    return std::optional<json>(json{{"variable", variable}, {"kind", kind}, {"value", cell}});
  if (cell.empty())
    return std::optional<json>();
  if (base::ascii_iequals(cell, "true") || base::ascii_iequals(cell, "false"))
    return std::optional<json>(
        json{{"variable", variable}, {"kind", kind}, {"value", base::ascii_iequals(cell, "true")}});
  return std::unexpected(import_invalid(
      fmt::format("row {}: `{}` is neither true nor false for the visibility variable `{}`", row,
                  cell, variable)));
}

// names and kinds run in parallel and include the data set name column when there is one, so a
// field's index in its row fits both.
struct Columns {
  std::vector<std::string> names;
  std::vector<std::string> kinds;
  bool name_column = false;
};

// The header needs at least one field. The byte-order mark must go first, or the first column
// would not match its variable.
EngineResult<Columns> read_header(CsvRow header, const json &defs) {
  if (!header.empty() && header.front().starts_with("\xEF\xBB\xBF"))
    header.front().erase(0, 3); // a byte-order mark some spreadsheets write
  Columns columns;
  // A first column that is no known variable holds the set names. With just Price defined,
  // "Set,Price" has a name column and "Price" has none.
  columns.name_column = !names_a_variable(defs, header.front());
  for (std::size_t i = 0; i < header.size(); ++i) {
    // The name column may have an empty heading; any other column needs one to be tied to a
    // variable.
    if (header[i].empty() && !(i == 0 && columns.name_column))
      return std::unexpected(
          import_invalid(fmt::format("column {} of the header names no variable", i + 1)));
    columns.names.push_back(header[i]);
    columns.kinds.push_back(column_kind(defs, header[i]));
  }
  return columns;
}

// A row may be shorter than the header, and its missing columns then give no values; a longer row
// is an error. number is used in messages, ordinal in the default name.
EngineResult<json> row_data_set(const Columns &columns, const CsvRow &row, std::size_t number,
                                std::size_t ordinal) {
  if (row.size() > columns.names.size())
    return std::unexpected(import_invalid(fmt::format("row {} has {} fields but the header {}",
                                                      number, row.size(), columns.names.size())));
  const std::size_t first = columns.name_column ? 1 : 0;
  std::string name = columns.name_column ? row.front() : std::string();
  if (name.empty())
    name = fmt::format("Data Set {}", ordinal);
  json values = json::array();
  for (std::size_t i = first; i < row.size(); ++i) {
    auto value = cell_value(columns.kinds[i], row[i], columns.names[i], number);
    if (!value)
      return std::unexpected(std::move(value.error()));
    if (*value)
      values.push_back(std::move(**value));
  }
  return json{{"name", std::move(name)}, {"values", std::move(values)}};
}

// Matches what the row reader makes of an empty line: one empty field.
bool blank(const CsvRow &row) { return row.size() == 1 && row.front().empty(); }

} // namespace

EngineResult<json> import_data_sets_text(Engine &engine, std::string_view text,
                                         const json &params) {
  DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  auto delimiter = delimiter_of(params);
  if (!delimiter)
    return std::unexpected(std::move(delimiter.error()));
  auto rows = read_csv_rows(text, *delimiter);
  if (!rows)
    return std::unexpected(import_invalid(std::move(rows.error())));
  // Blank rows go before the header is picked and rows are numbered, so row numbers in messages
  // count the remaining rows, with the header as 1.
  std::erase_if(*rows, blank);
  if (rows->empty())
    return std::unexpected(import_invalid("the file has no header row"));

  doc::Document next = *entry->state;
  // A reference into the copy, so pushing to it changes next and not the open document.
  json &sets = next.variables.data_sets.json();
  if (!sets.is_array())
    sets = json::array();
  auto columns = read_header(rows->front(), next.variables.defs.json());
  if (!columns)
    return std::unexpected(std::move(columns.error()));
  for (std::size_t r = 1; r < rows->size(); ++r) {
    // The ordinal follows the sets already stored: with two in the document, the first unnamed row
    // becomes "Data Set 3".
    auto set = row_data_set(*columns, (*rows)[r], r + 1, sets.size() + 1);
    if (!set)
      return std::unexpected(std::move(set.error()));
    sets.push_back(std::move(*set));
  }
  // Data sets are stored without a history step, as the Data Sets dialog stores them; the
  // document counts as changed.
  entry->state = std::make_shared<const doc::Document>(std::move(next));
  // The revision moves past the clean one, which is what marks the document as changed.
  ++entry->revision;
  return json{{"imported", rows->size() - 1}};
}

} // namespace engine
