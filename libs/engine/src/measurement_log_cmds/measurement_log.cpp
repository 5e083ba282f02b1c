/*
 * Holds the table of measurement columns and turns log rows into JSON and CSV. The table's order
 * rules the rest: the keys offered for a source are index ranges into it, and the columns of a log
 * come out in its order, whatever order the rows hold their values in. For CSV,
 * measurement_log_columns first picks the keys that occur, then each row fills those columns.
 */
#include "engine/measurement_log.hpp"

#include "engine/engine.hpp"

#include "settings/preset_record_io.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>

namespace engine {
namespace {

using nlohmann::json;

// The index constants below point into this table, so inserting, removing or moving an entry means
// adjusting them: "count" is at 7, "histogram" at 18, "length" at 19 and "angle" at 20.
constexpr std::array<DataPointColumn, 21> columns = {{
    {"label", "Label"},
    {"dateTime", "Date and Time"},
    {"document", "Document"},
    {"source", "Source"},
    {"scale", "Scale"},
    {"scaleUnits", "Scale Units"},
    {"scaleFactor", "Scale Factor"},
    {"count", "Count"},
    {"area", "Area"},
    {"perimeter", "Perimeter"},
    {"circularity", "Circularity"},
    {"height", "Height"},
    {"width", "Width"},
    {"grayMin", "Gray Value (Minimum)"},
    {"grayMax", "Gray Value (Maximum)"},
    {"grayMean", "Gray Value (Mean)"},
    {"grayMedian", "Gray Value (Median)"},
    {"integratedDensity", "Integrated Density"},
    {"histogram", "Histogram"},
    {"length", "Length"},
    {"angle", "Angle"},
}};

constexpr std::size_t kCommonKeys = 7;        // "label" .. "scaleFactor", offered by every source
constexpr std::size_t kSelectionKeysEnd = 19; // "count" .. "histogram" follow the common ones
// Equal to kCommonKeys because "count" is the first key after the common ones.
constexpr std::size_t kCountKey = 7;
constexpr std::size_t kRulerKeysBegin = 19; // "length", "angle"

void append_keys(std::vector<std::string> &keys, std::size_t begin, std::size_t end) {
  for (std::size_t i = begin; i < end; ++i)
    keys.emplace_back(columns[i].key);
}

// Text is returned bare, as dump would wrap it in quotes. An array is joined with spaces, so
// [3,0,12] becomes 3 0 12 and needs no CSV quoting.
std::string cell_text(const json &value) {
  if (value.is_null())
    return {};
  if (value.is_string())
    return value.get<std::string>();
  if (!value.is_array())
    return value.dump();
  std::string out;
  for (const json &element : value)
    out += (out.empty() ? "" : " ") + element.dump();
  return out;
}

// A cell that holds a separator, a quote or a line break is quoted, its quotes doubled.
std::string csv_cell(std::string text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos)
    return text;
  // For example a,"b" becomes "a,""b""".
  std::string out = "\"";
  for (char c : text)
    out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + '"';
}

} // namespace

std::span<const DataPointColumn> data_point_columns() noexcept { return columns; }

std::optional<std::size_t> data_point_index(std::string_view key) noexcept {
  const auto it = std::find_if(columns.begin(), columns.end(),
                               [&](const DataPointColumn &column) { return column.key == key; });
  if (it == columns.end())
    return std::nullopt;
  return static_cast<std::size_t>(it - columns.begin());
}

// Gives 9 keys for "ruler" (7 common and 2), 19 for "selection" (7 and 12), and 8 for any other
// source, unknown names included.
std::vector<std::string> data_point_keys(std::string_view source) {
  std::vector<std::string> keys;
  append_keys(keys, 0, kCommonKeys);
  if (source == "ruler")
    append_keys(keys, kRulerKeysBegin, columns.size());
  else if (source == "selection")
    append_keys(keys, kCommonKeys, kSelectionKeysEnd);
  else
    append_keys(keys, kCountKey, kCountKey + 1);
  return keys;
}

DataPointSelection default_data_points() {
  return {data_point_keys("selection"), data_point_keys("ruler"), data_point_keys("count")};
}

json measurement_row_json(const MeasurementRow &row) {
  return settings::measurement_to_json(json{{"id", row.id}, {"values", row.values.json()}});
}

// Looks for the table's keys alone, so a value under another key is not listed. One row holding
// the key is enough, even with a null value; an empty log has no columns.
std::vector<std::string> measurement_log_columns(std::span<const MeasurementRow> rows) {
  std::vector<std::string> present;
  for (const DataPointColumn &column : columns) {
    const std::string key(column.key);
    if (std::any_of(rows.begin(), rows.end(),
                    [&](const MeasurementRow &row) { return row.values.json().contains(key); }))
      present.push_back(key);
  }
  return present;
}

std::string measurement_log_csv(std::span<const MeasurementRow> rows) {
  const std::vector<std::string> keys = measurement_log_columns(rows);
  std::string text;
  // The index can be dereferenced unchecked because the keys came from the table. The names go out
  // unquoted, which holds as long as none contains a comma, quote or line break.
  for (std::size_t i = 0; i < keys.size(); ++i)
    text += (i ? "," : "") + std::string(columns[*data_point_index(keys[i])].name);
  text += '\n';
  for (const MeasurementRow &row : rows) {
    const json &values = row.values.json();
    for (std::size_t i = 0; i < keys.size(); ++i) {
      // A missing key and a null both give an empty cell; the comma is still written, which keeps
      // later cells under their headings.
      const auto it = values.find(keys[i]);
      text += (i ? "," : "") + (it == values.end() ? std::string() : csv_cell(cell_text(*it)));
    }
    text += '\n';
  }
  return text;
}

CheckResult check_measurement_log_not_empty(const Engine &engine) {
  if (engine.measurement_log.rows.empty())
    return std::unexpected(std::string("the Measurement Log is empty"));
  return {};
}

} // namespace engine
