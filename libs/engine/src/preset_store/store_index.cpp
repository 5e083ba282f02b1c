/*
 * Builds the index text by hand, one line for each list element, and leaves only the escaping of
 * keys and elements to dump().
 */
#include "preset_store/store_index.hpp"

#include "settings/brush_presets.hpp"

#include <nlohmann/json.hpp>

namespace engine {

std::string index_file_text(const nlohmann::json &index) {
  std::string out = "{";
  settings::PrettyObjectText object{out};
  settings::write_version_field(object);
  // The version field is already written, so each list can begin with a comma.
  for (const char *key : kIndexLists) {
    const nlohmann::json &list = index[key];
    out += ",\n  ";
    out += nlohmann::json(key).dump();
    out += ": [";
    for (std::size_t i = 0; i < list.size(); ++i) {
      out += i == 0 ? "\n    " : ",\n    ";
      out += list[i].dump();
    }
    out += list.empty() ? "]" : "\n  ]";
  }
  out += "\n}";
  return out;
}

} // namespace engine
