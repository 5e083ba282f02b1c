// The tables of the tile, brush tip and gradient preset records, and the tile data rule.

#include "settings/brush_records.hpp"

#include "settings/base64.hpp"
#include "settings/json_error.hpp"
#include "settings/json_text_reader.hpp"
#include "settings/record_reader.hpp"
#include "settings/record_writer.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace settings {
namespace {

using namespace types;
using json = nlohmann::json;

constexpr std::string_view kDataMismatch = "data did not match any variant of untagged enum DataIn";

// Base64 text is kept as it is until the tile is checked; numbers must all be numbers.
std::expected<json, JsonError> read_tile_data(const json &value) {
  // Text that is not base64 passes here and is refused later, in finish_tile.
  if (value.is_string())
    return value;
  if (value.is_array() &&
      std::all_of(value.begin(), value.end(), [](const json &x) { return x.is_number(); }))
    return value;
  return std::unexpected(JsonError{std::string(kDataMismatch)});
}

// Brings both accepted forms to 16-bit samples. The flag is needed because an empty result alone
// may also come from empty data.
std::vector<std::uint16_t> samples_of(const json &data, bool &bad_base64) {
  std::vector<std::uint16_t> samples;
  if (data.is_string()) {
    const auto bytes = base64_decode(data.get_ref<const std::string &>());
    if (!bytes) {
      bad_base64 = true;
      return samples;
    }
    // The low byte comes first: the bytes 0x34 0x12 give the sample 0x1234.
    for (std::size_t i = 0; i + 1 < bytes->size(); i += 2)
      samples.push_back(static_cast<std::uint16_t>((*bytes)[i] | ((*bytes)[i + 1] << 8)));
    return samples;
  }
  for (const json &x : data) {
    const float v = static_cast<float>(x.get<double>());
    // Numbers are grey levels from 0 to 1, and anything outside is clamped: 2.0 gives 65535, and
    // 0.5 gives 32767.5, rounded to 32768. NaN is replaced first, because it would pass through
    // clamp and lround has no defined result for it.
    const float clamped = std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
    samples.push_back(static_cast<std::uint16_t>(std::lround(clamped * 65535.0f)));
  }
  return samples;
}

// Runs once the three fields are read. It replaces "data" with base64 of the 16-bit samples
// whichever form came in, so later code meets one form.
std::expected<json, JsonError> finish_tile(json tile) {
  bool bad_base64 = false;
  const std::vector<std::uint16_t> samples = samples_of(tile["data"], bad_base64);
  if (bad_base64)
    return std::unexpected(JsonError{"invalid base64 in tile data"});
  // Widened to 64 bits so that the product of two 32-bit sides cannot wrap and match a wrong
  // sample count. A 2×3 tile needs 6 samples, which is 12 bytes or 16 base64 characters. A zero
  // side is refused even when there are no samples.
  const std::uint64_t width = tile["width"].get<std::uint64_t>();
  const std::uint64_t height = tile["height"].get<std::uint64_t>();
  if (width * height == 0 || width * height != samples.size())
    return std::unexpected(JsonError{
        fmt::format("tile data has {} samples, expected {}×{}", samples.size(), width, height)});
  std::vector<std::uint8_t> bytes;
  bytes.reserve(samples.size() * 2);
  for (std::uint16_t sample : samples) {
    // This byte order must match samples_of, or a tile written and read again would change its
    // samples.
    bytes.push_back(static_cast<std::uint8_t>(sample & 0xff));
    bytes.push_back(static_cast<std::uint8_t>(sample >> 8));
  }
  tile["data"] = base64_encode(bytes);
  return tile;
}

constexpr Type tile_data{.kind = Kind::Custom, .custom = read_tile_data};
constexpr Field gray_tile_fields[] = {
    {"width", &u32, "", true},
    {"height", &u32, "", true},
    {"data", &tile_data, "", true},
};
} // namespace

// The check belongs to the record itself, so the preview of a stored tile and a sampled tip go
// through it as well.
constexpr Type gray_tile_record{
    .kind = Kind::Record, .name = "GrayTileIn", .fields = gray_tile_fields, .finish = finish_tile};

namespace {
constexpr Field stored_tile_fields[] = {
    {"key", &types::text, "", true},
    {"width", &types::u32, "", true},
    {"height", &types::u32, "", true},
    {"preview", &gray_tile_record, "", true},
};
} // namespace

constexpr Type stored_tile_record = record("StoredTile", stored_tile_fields);

namespace {
// "round" is a bare name, the others are one-member objects around their tile. The first name is
// the default of an enumeration, so the order matters.
constexpr Variant tip_variants[] = {
    {"round"}, {"sampled", &gray_tile_record}, {"stored", &stored_tile_record}};
} // namespace

constexpr Type brush_tip_record = enumeration(tip_variants);

const Type &gray_tile_type() noexcept { return gray_tile_record; }
const Type &stored_tile_type() noexcept { return stored_tile_record; }
const Type &brush_tip_type() noexcept { return brush_tip_record; }

// Gives the data before any tile check: text comes back undecoded, and numbers are neither clamped
// nor scaled, just rounded to 32-bit floats, so 0.1 becomes 0.10000000149011612.
std::expected<json, JsonError> deserialize_data_in(const json &value) {
  auto read = read_tile_data(value);
  if (!read || read->is_string())
    return read;
  json floats = json::array();
  for (const json &x : *read)
    floats.push_back(static_cast<double>(static_cast<float>(x.get<double>())));
  return floats;
}

std::expected<json, JsonError> deserialize_data_in_stream(std::string_view text) {
  auto read = read_json_text(tile_data, text);
  if (!read)
    return read;
  // The first read applies the form rule; this second pass adds the rounding to 32-bit floats.
  return deserialize_data_in(*read);
}

std::expected<json, JsonError> deserialize_stored_tile(const json &value) {
  return read_value(stored_tile_record, value);
}

std::expected<json, JsonError> deserialize_stored_tile_stream(std::string_view text) {
  return read_json_text(stored_tile_record, text);
}

// The "stored" wrapper is the tagged form of the brush tip enumeration, so the result reads back
// as a brush tip.
json serialize_stored_tile_value(const json &tile) {
  return json{{"stored", write_value(stored_tile_record, tile)}};
}

std::expected<json, JsonError> deserialize_tile_data_stream(std::string_view text) {
  return read_json_text(gray_tile_record, text);
}

} // namespace settings
