#pragma once
// The engine's Measurement Log: rows of measured values, the data points each measurement
// source keeps, and the 21 columns rows are listed and exported by.
//
// The log belongs to the engine, not to a document: it is shared by every open document, is
// never saved with one, takes no part in undo and ends with the engine. Row ids come from one
// counter that never falls, so ids are not reused after rows are deleted. Every key list here
// is kept in the canonical column order (data_point_index). Nothing here fails.

#include "engine/command_spec.hpp"

#include "doc/json_value.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct Engine;

struct DataPointColumn {
  std::string_view key;
  std::string_view name; // the CSV header
};

// The 21 columns in canonical order.
std::span<const DataPointColumn> data_point_columns() noexcept;
// The key's place in the column table; none for any other text.
std::optional<std::size_t> data_point_index(std::string_view key) noexcept;
// The keys a source offers: "selection" 19, "ruler" 9, any other name the 8 of the count.
std::vector<std::string> data_point_keys(std::string_view source);

struct DataPointSelection {
  std::vector<std::string> selection;
  std::vector<std::string> ruler;
  std::vector<std::string> count;
  friend bool operator==(const DataPointSelection &, const DataPointSelection &) = default;
};

// Every offered key of every source.
DataPointSelection default_data_points();

struct MeasurementRow {
  std::uint64_t id = 0;
  doc::JsonValue values = doc::JsonValue::object(); // data-point key -> value, ordered by key
};

struct MeasurementLog {
  std::vector<MeasurementRow> rows; // recording order
  DataPointSelection data_points = default_data_points();
  std::uint64_t last_id = 0;     // a new row takes this plus 1
  std::uint64_t last_number = 0; // of the label "Measurement {}" last given
};

// {"id", "values"} of one row.
nlohmann::json measurement_row_json(const MeasurementRow &row);
// The column keys some row has a value for (null included), in canonical order.
std::vector<std::string> measurement_log_columns(std::span<const MeasurementRow> rows);
// The header of display names, then one line per row; every line ends with a line feed.
std::string measurement_log_csv(std::span<const MeasurementRow> rows);

// Availability of "measurementLog.delete": "the Measurement Log is empty" without rows.
[[nodiscard]] CheckResult check_measurement_log_not_empty(const Engine &engine);

} // namespace engine
