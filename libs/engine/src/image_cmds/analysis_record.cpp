/*
 * Measures the active document from one source and appends the resulting rows to the engine's
 * measurement log. record_measurements settles the source, has measured_rows build complete rows,
 * and then cuts each down to the keys selected for that source before storing it. The log's
 * counters and rows are touched only once measuring has succeeded, and that order must be kept.
 */
#include "image_cmds/analysis_record.hpp"

#include "engine/measurement_log.hpp"
#include "engine/utc_timestamp.hpp"
#include "image_cmds/analysis_ruler_readout.hpp"
#include "image_cmds/analysis_selection_features.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cmath>

namespace engine::image_cmds {
namespace {

using nlohmann::json;

constexpr std::string_view kCommand = "image.analysis.recordMeasurements";

// Logical units per pixel: 200 pixels standing for 50 units give 0.25. A pixel length of zero or
// less gives 1.0, which avoids the division and leaves values in pixels.
double scale_factor(const doc::MeasurementScale &scale) {
  return scale.pixel_length > 0 ? scale.logical_length / scale.pixel_length : 1.0;
}

// Adds up the points of all groups, so groups of 3 and 2 markers give 5. Entries without a
// "points" array count as nothing.
std::uint64_t count_markers(const doc::Measurement &measurement) {
  std::uint64_t total = 0;
  for (const json &group : measurement.count_groups.json())
    if (const auto points = group.is_object() ? group.find("points") : group.end();
        points != group.end() && points->is_array())
      total += points->size();
  return total;
}

// A named source is returned without looking for its data; measured_rows reports a lack of it.
EngineResult<std::string> chosen_source(const doc::Document &document, const json &params) {
  // value() throws on anything but an object, hence the guard. A source that is not a string is
  // treated like a missing one and becomes "auto".
  const json given = params.is_object() ? params.value("source", json()) : json();
  const std::string source = given.is_string() ? given.get<std::string>() : "auto";
  if (source == "selection" || source == "ruler" || source == "count")
    return source;
  if (source != "auto")
    return std::unexpected(EngineError::invalid_params(
        std::string(kCommand),
        fmt::format("unknown source `{}` (auto|selection|ruler|count)", source)));
  // For "auto" a selection wins over a ruler line, and a ruler line over markers. With none of
  // them the answer is still "selection", which leaves the outcome to measure_selection.
  if (document.selection)
    return std::string("selection");
  if (!document.measurement.ruler.json().is_null())
    return std::string("ruler");
  return std::string(count_markers(document.measurement) > 0 ? "count" : "selection");
}

std::string date_time_of(const json &params) {
  const json given = params.is_object() ? params.value("dateTime", json()) : json();
  return given.is_string() ? given.get<std::string>() : utc_timestamp_text();
}

// The rows of one measurement before the data points are chosen.
EngineResult<std::vector<json>> measured_rows(const doc::Document &document,
                                              const std::string &source, const std::string &label,
                                              const std::string &date_time) {
  // Only the selection branch uses the factor; the ruler readout is given the scale itself.
  const double factor = scale_factor(document.measurement.scale);
  json row = common_measurement_values(document, source, label, date_time);
  if (source == "count") {
    row["count"] = count_markers(document.measurement);
    return std::vector<json>{std::move(row)};
  }
  if (source == "ruler") {
    const json &ruler = document.measurement.ruler.json();
    if (ruler.is_null())
      return std::unexpected(EngineError::message("no ruler line to measure"));
    const json readout = ruler_readout(ruler, document.measurement.scale);
    // A value missing from the readout becomes null instead of throwing.
    row["length"] = readout.value("length", json());
    row["angle"] = readout.value("angle", json());
    return std::vector<json>{std::move(row)};
  }
  auto measured = measure_selection(document);
  if (!measured)
    return std::unexpected(std::move(measured.error()));
  // The first row sums up the whole selection and carries the number of features.
  feature_measurement_values(row, measured->summary, measured->features.size(), factor);
  std::vector<json> rows{std::move(row)};
  // Separate rows are added only from two features up. Three features give four rows: the summary
  // with a count of 3, then "Feature 1" to "Feature 3" with a count of 1 each.
  if (measured->features.size() < 2)
    return rows;
  for (std::size_t i = 0; i < measured->features.size(); ++i) {
    json feature =
        common_measurement_values(document, source, fmt::format("Feature {}", i + 1), date_time);
    feature_measurement_values(feature, measured->features[i], 1, factor);
    rows.push_back(std::move(feature));
  }
  return rows;
}

// Returns a reference into points, so the result must not outlive it.
const std::vector<std::string> &kept_keys(const DataPointSelection &points,
                                          const std::string &source) {
  return source == "selection" ? points.selection : source == "ruler" ? points.ruler : points.count;
}

// Selected keys that the row does not have are skipped silently, so a stored row may hold fewer
// values than the selection lists.
json kept_values(const json &row, const std::vector<std::string> &keys) {
  json kept = json::object();
  for (const auto &[key, value] : row.items())
    if (std::find(keys.begin(), keys.end(), key) != keys.end())
      kept[key] = value;
  return kept;
}

} // namespace

json common_measurement_values(const doc::Document &document, std::string_view source,
                               const std::string &label, const std::string &date_time) {
  const doc::MeasurementScale &scale = document.measurement.scale;
  const double factor = scale_factor(scale);
  // The scale text looks like "200 pixels = 50.0000 mm". A factor that is not finite is stored as
  // null, because JSON has no number for it.
  return {{"label", label},
          {"dateTime", date_time},
          {"document", document.name},
          {"source", source == "selection" ? "Selection"
                     : source == "ruler"   ? "Ruler Tool"
                                           : "Count Tool"},
          {"scale", fmt::format("{} pixels = {:.4f} {}", scale.pixel_length, scale.logical_length,
                                scale.units)},
          {"scaleUnits", scale.units},
          {"scaleFactor", std::isfinite(factor) ? json(factor) : json()}};
}

EngineResult<json> record_measurements(Engine &engine, const json &params) {
  const DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  const doc::Document &document = *entry->state;
  auto source = chosen_source(document, params);
  if (!source)
    return std::unexpected(std::move(source.error()));
  MeasurementLog &log = engine.measurement_log;
  // Only reads the next number; the counter moves further down, after measured_rows has succeeded.
  const std::string label = fmt::format("Measurement {}", log.last_number + 1);
  auto rows = measured_rows(document, *source, label, date_time_of(params));
  if (!rows)
    return std::unexpected(std::move(rows.error()));
  ++log.last_number;
  const std::vector<std::string> &keys = kept_keys(log.data_points, *source);
  json appended = json::array();
  for (const json &row : *rows) {
    // Ids advance per row but the label number once per recording, so a selection with three
    // features uses one number and four ids.
    log.rows.push_back({++log.last_id, doc::JsonValue(kept_values(row, keys))});
    appended.push_back(measurement_row_json(log.rows.back()));
  }
  return json{{"source", *source}, {"rows", std::move(appended)}};
}

} // namespace engine::image_cmds
