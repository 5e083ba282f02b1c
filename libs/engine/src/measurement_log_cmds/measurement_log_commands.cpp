/*
 * Lists, deletes and exports Measurement Log rows. Delete and export read their parameters
 * leniently through the same helpers: a "rows" member that is no array counts as absent, after
 * which delete looks for "all" and export takes the whole log. List and export both get their
 * columns from measurement_log_columns, so they agree on keys and order.
 */
#include "measurement_log_cmds/measurement_log_commands.hpp"

#include "engine/measurement_log.hpp"

#include "format/atomic_write.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <optional>
#include <set>

namespace engine::measurement_log_cmds {
namespace {

using nlohmann::json;

// The array under "rows" when there is one.
const json *rows_member(const json &params) {
  if (!params.is_object())
    return nullptr;
  const auto rows = params.find("rows");
  // The pointer leads into params and is valid only as long as that object.
  return rows != params.end() && rows->is_array() ? &*rows : nullptr;
}

// The ids an array names: its non-negative integers; text, fractions, floats, negatives,
// null and booleans are passed over.
std::set<std::uint64_t> named_ids(const json &array) {
  std::set<std::uint64_t> ids;
  for (const json &element : array) {
    // The JSON parser stores non-negative integers as unsigned, but a value built in code from a
    // signed int is not; the second branch accepts those. [3, 3, -1, 2.0, "4"] names just 3.
    if (element.is_number_unsigned())
      ids.insert(element.get<std::uint64_t>());
    else if (element.is_number_integer() && element.get<std::int64_t>() >= 0)
      ids.insert(static_cast<std::uint64_t>(element.get<std::int64_t>()));
  }
  return ids;
}

// Rows keep the log's order, not that of the ids. An empty "rows" array chooses nothing, while an
// absent one chooses everything.
std::vector<MeasurementRow> chosen_rows(const MeasurementLog &log, const json &params) {
  const json *rows = rows_member(params);
  if (!rows)
    return log.rows;
  const std::set<std::uint64_t> ids = named_ids(*rows);
  std::vector<MeasurementRow> chosen;
  std::copy_if(log.rows.begin(), log.rows.end(), std::back_inserter(chosen),
               [&](const MeasurementRow &row) { return ids.contains(row.id); });
  return chosen;
}

// Demands a real boolean, so 1 or "true" does not clear the log.
bool deletes_all(const json &params) {
  if (!params.is_object())
    return false;
  const auto all = params.find("all");
  return all != params.end() && all->is_boolean() && all->get<bool>();
}

EngineResult<void> write_csv(const std::string &path, const std::string &text) {
  const auto *bytes = reinterpret_cast<const std::uint8_t *>(text.data());
  if (auto written = format::atomic_write_file(path, {bytes, text.size()}); !written)
    return std::unexpected(EngineError::message(written.error().text));
  return {};
}

} // namespace

EngineResult<json> list_measurements(Engine &engine, const json &) {
  const MeasurementLog &log = engine.measurement_log;
  json rows = json::array();
  for (const MeasurementRow &row : log.rows)
    rows.push_back(measurement_row_json(row));
  return json{{"rows", std::move(rows)}, {"columns", measurement_log_columns(log.rows)}};
}

EngineResult<json> delete_measurements(Engine &engine, const json &params) {
  std::vector<MeasurementRow> &rows = engine.measurement_log.rows;
  // Taken before erasing, so the answer counts rows really removed: with 5 rows, of which one has
  // id 2, the ids [2, 2, 99] give 1 deleted and 4 remaining.
  const std::size_t before = rows.size();
  // "rows" wins over "all": an empty array beside "all": true deletes nothing.
  if (const json *named = rows_member(params)) {
    const std::set<std::uint64_t> ids = named_ids(*named);
    std::erase_if(rows, [&](const MeasurementRow &row) { return ids.contains(row.id); });
  } else if (deletes_all(params)) {
    rows.clear();
  } else {
    return std::unexpected(
        EngineError::invalid_params("measurementLog.delete", "pass `rows`: [ids] or `all`: true"));
  }
  return json{{"deleted", before - rows.size()}, {"remaining", rows.size()}};
}

EngineResult<json> export_measurements(Engine &engine, const json &params) {
  const std::vector<MeasurementRow> rows = chosen_rows(engine.measurement_log, params);
  std::string text = measurement_log_csv(rows);
  // Parameters that are no object give the end iterator, so the test below covers them together
  // with a missing "path" and never dereferences the end.
  const auto path = params.is_object() ? params.find("path") : params.end();
  if (path == params.end() || !path->is_string())
    return json{{"csv", std::move(text)}, {"rows", rows.size()}};
  if (auto written = write_csv(path->get<std::string>(), text); !written)
    return std::unexpected(std::move(written.error()));
  return json{{"path", *path}, {"rows", rows.size()}};
}

} // namespace engine::measurement_log_cmds
