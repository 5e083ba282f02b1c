/*
 * Converts a 16-bit gray tile to a JSON object and back, with the samples packed as base64 text.
 * Both directions put the low byte first, so a change to one needs the same change in the other.
 * The reader returns nothing when a key is absent or a type, range or byte count does not fit.
 */
#include "settings/gray_tile_json.hpp"

#include "settings/base64.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <vector>

namespace settings {

using json = nlohmann::json;

json gray_tile_json(const paint::GrayTile &tile) {
  std::vector<std::uint8_t> bytes;
  if (tile.samples) {
    bytes.reserve(tile.samples->size() * 2);
    for (std::uint16_t sample : *tile.samples) {
      // The sample 0x1234 goes out as 0x34, then 0x12.
      bytes.push_back(static_cast<std::uint8_t>(sample & 0xff));
      bytes.push_back(static_cast<std::uint8_t>(sample >> 8));
    }
  }
  return json{{"data", base64_encode(bytes)}, {"height", tile.height}, {"width", tile.width}};
}

std::optional<paint::GrayTile> gray_tile_from_json(const json &tile) {
  if (!tile.is_object())
    return std::nullopt;
  const json width = tile.value("width", json());
  const json height = tile.value("height", json());
  const json data = tile.value("data", json());
  if (!width.is_number_unsigned() || !height.is_number_unsigned() || !data.is_string() ||
      width.get<std::uint64_t>() > UINT32_MAX || height.get<std::uint64_t>() > UINT32_MAX)
    return std::nullopt;
  const auto bytes = base64_decode(data.get_ref<const std::string &>());
  // Both factors were limited to 32 bits above, so the product cannot overflow. A 2 by 3 tile
  // needs 6 samples, or 12 bytes.
  const std::uint64_t count = width.get<std::uint64_t>() * height.get<std::uint64_t>();
  if (!bytes || bytes->size() % 2 != 0 || bytes->size() / 2 != count)
    return std::nullopt;
  std::vector<std::uint16_t> samples(bytes->size() / 2);
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<std::uint16_t>((*bytes)[2 * i] | (*bytes)[2 * i + 1] << 8);
  return paint::GrayTile{width.get<std::uint32_t>(), height.get<std::uint32_t>(),
                         std::make_shared<const std::vector<std::uint16_t>>(std::move(samples))};
}

} // namespace settings
