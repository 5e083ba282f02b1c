/*
 * Changes which data point keys are kept for each measurement source, then answers with the
 * resulting lists, the defaults and the known columns. select_data_points works on a copy of the
 * selection held in the engine's measurement log and passes each source named in the params
 * through changed_list, which checks the keys and puts them in column order. The copy replaces the
 * shared selection only after every list has been accepted. Recording reads that same selection to
 * decide which values a row keeps.
 */
#include "image_cmds/analysis_data_points.hpp"

#include "engine/measurement_log.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <expected>
#include <string>
#include <vector>

namespace engine::image_cmds {
namespace {

using nlohmann::json;
using KeyList = std::vector<std::string>;

constexpr std::string_view kCommand = "image.analysis.selectDataPoints";

// Pairs a JSON member name with the list it stands for, so that parsing and output can loop over
// the sources instead of repeating the code for each.
struct Source {
  std::string_view name;
  KeyList DataPointSelection::*list;
};

constexpr Source sources[] = {{"selection", &DataPointSelection::selection},
                              {"ruler", &DataPointSelection::ruler},
                              {"count", &DataPointSelection::count}};

std::string not_offered(std::string_view key, std::string_view source, const KeyList &offered) {
  return fmt::format("`{}` is not a {} data point ({})", key, source, fmt::join(offered, "|"));
}

bool is_offered(const KeyList &offered, const std::string &key) {
  return std::find(offered.begin(), offered.end(), key) != offered.end();
}

// Builds the list from nothing, so keys not named are dropped and an empty array gives an empty
// list. The first bad element ends the call with an error.
std::expected<KeyList, std::string> keys_from_array(const json &array, std::string_view source,
                                                    const KeyList &offered) {
  KeyList keys;
  for (const json &element : array) {
    if (!element.is_string())
      return std::unexpected(fmt::format("`{}` entries must be strings", source));
    // get_ref throws on a type mismatch, so the string test above has to come first.
    const std::string &key = element.get_ref<const std::string &>();
    if (!is_offered(offered, key))
      return std::unexpected(not_offered(key, source, offered));
    keys.push_back(key);
  }
  return keys;
}

// Takes the list by value and edits that copy; keys that the object does not mention stay as they
// were.
std::expected<KeyList, std::string> keys_switched(KeyList keys, const json &switches,
                                                  std::string_view source, const KeyList &offered) {
  for (const auto &[key, on] : switches.items()) {
    if (!is_offered(offered, key))
      return std::unexpected(not_offered(key, source, offered));
    if (!on.is_boolean())
      return std::unexpected(fmt::format("`{}.{}` must be a bool", source, key));
    // Erasing before adding keeps a key that was already on from appearing twice. From
    // ["area","count"], {"area":true,"count":false} leaves ["area"].
    std::erase(keys, key);
    if (on.get<bool>())
      keys.push_back(key);
  }
  return keys;
}

std::expected<KeyList, std::string> changed_list(const KeyList &current, const json &member,
                                                 std::string_view source) {
  const KeyList offered = data_point_keys(source);
  std::expected<KeyList, std::string> keys =
      member.is_array()    ? keys_from_array(member, source, offered)
      : member.is_object() ? keys_switched(current, member, source, offered)
                           : std::unexpected(fmt::format(
                                 "`{}` must be a list of keys or an object of bools", source));
  // Switched-on keys were added at the end and arrays come in the caller's order, so both forms
  // are sorted here into column order. On failure there is no list to sort and the error passes
  // through.
  if (keys)
    std::stable_sort(keys->begin(), keys->end(), [](const std::string &a, const std::string &b) {
      return data_point_index(a) < data_point_index(b);
    });
  return keys;
}

// Only a real boolean true counts; 1 or "true" is ignored without an error.
bool reset_requested(const json &params) {
  const auto reset = params.find("reset");
  return reset != params.end() && reset->is_boolean() && reset->get<bool>();
}

json selection_json(const DataPointSelection &selection) {
  json out = json::object();
  for (const Source &source : sources)
    out[std::string(source.name)] = selection.*source.list;
  return out;
}

json columns_json() {
  json out = json::array();
  for (const DataPointColumn &column : data_point_columns())
    out.push_back({{"key", column.key}, {"name", column.name}});
  return out;
}

} // namespace

EngineResult<json> select_data_points(Engine &engine, const json &params) {
  DataPointSelection &current = engine.measurement_log.data_points;
  if (params.is_object()) {
    // A reset merely changes the starting point, and the lists in the same call apply on top:
    // {"reset":true,"count":[]} gives the defaults with an empty count list.
    DataPointSelection next = reset_requested(params) ? default_data_points() : current;
    for (const Source &source : sources) {
      const auto member = params.find(std::string(source.name));
      if (member == params.end())
        continue;
      auto keys = changed_list(next.*source.list, *member, source.name);
      // Returning here discards next, including lists already changed in earlier rounds.
      if (!keys)
        return std::unexpected(EngineError::invalid_params(std::string(kCommand), keys.error()));
      next.*source.list = std::move(*keys);
    }
    current = std::move(next);
  }
  // Params that are not an object skip the update, so the call then simply reads the selection.
  // current is a reference into the engine, so the answer shows the stored state.
  return json{{"dataPoints", selection_json(current)},
              {"available", selection_json(default_data_points())},
              {"columns", columns_json()}};
}

} // namespace engine::image_cmds
