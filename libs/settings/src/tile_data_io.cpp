/*
 * Reads and writes gray tile records as JSON text or as parsed values by handing the one
 * description from gray_tile_type() to the shared record functions, so both directions follow the
 * same fields.
 */
#include "settings/tile_data_io.hpp"

#include "settings/brush_records.hpp"
#include "settings/json_text_reader.hpp"
#include "settings/json_text_writer.hpp"
#include "settings/record_reader.hpp"
#include "settings/record_writer.hpp"

#include <nlohmann/json.hpp>

namespace settings {

using json = nlohmann::json;

std::expected<json, JsonError> deserialize_tile_data(std::string_view text) {
  return read_json_text(gray_tile_type(), text);
}

std::expected<json, JsonError> deserialize_tile_data_value(const json &value) {
  return read_value(gray_tile_type(), value);
}

void serialize_tile_data(std::string &out, const json &tile) {
  append_json_text(out, gray_tile_type(), tile);
}

json tile_data_to_json(const json &tile) { return write_value(gray_tile_type(), tile); }

// Wraps the tile in an object with the single member "stored", appended after whatever out already
// holds.
void serialize_preview_ref(std::string &out, const json &stored_tile) {
  out += "{";
  append_json_member(out, true, "stored", stored_tile_type(), stored_tile);
  out += "}";
}

} // namespace settings
