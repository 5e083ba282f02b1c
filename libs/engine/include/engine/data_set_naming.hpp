#pragma once
// File names of the data-set export: the "naming" template with "{name}" (the set's name, every
// character that is not a Unicode letter or digit or '-' made '_'), then "{index}" (the set's
// position among the chosen ones from 1, at least three digits) and then "{document}" (the
// document's name before its last '.') replaced wherever they occur; '.' and the format follow.
// Two names collide when their Unicode lower-case forms are equal. The whole batch of names is
// planned before anything is written.

#include "engine/engine_error.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

[[nodiscard]] std::string sanitize_data_set_name(std::string_view name);
[[nodiscard]] std::string document_stem(std::string_view document_name);
[[nodiscard]] std::string data_set_file_name(std::string_view naming, std::string_view set_name,
                                             std::size_t index, std::string_view document_name,
                                             std::string_view format);
[[nodiscard]] std::string collision_key(std::string_view file_name);

struct PlannedDataSet {
  std::size_t position = 0; // among the document's data sets
  std::string name;
  std::string file_name;
};

// The chosen sets ("dataSets": the names to export, default all; "format", default "png";
// "naming", default "{name}"; values of another type count as absent) in the document's order
// with their file names, or InvalidParams of "file.export.dataSetsAsFiles" for "no data sets to
// export" or two colliding names.
[[nodiscard]] EngineResult<std::vector<PlannedDataSet>>
plan_data_set_export(const nlohmann::json &data_sets, std::string_view document_name,
                     const nlohmann::json &params);

// The "name" of a data set record, empty when it has none.
[[nodiscard]] std::string data_set_name(const nlohmann::json &data_set);

} // namespace engine
