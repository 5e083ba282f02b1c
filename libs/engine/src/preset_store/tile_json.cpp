#include "preset_store/tile_json.hpp"

#include "settings/base64.hpp"

#include <vector>

namespace engine {

using json = nlohmann::json;

json gray_tile_json(const paint::GrayTile &tile) {
  std::vector<std::uint8_t> bytes;
  if (tile.samples) {
    bytes.reserve(tile.samples->size() * 2);
    for (std::uint16_t sample : *tile.samples) {
      bytes.push_back(static_cast<std::uint8_t>(sample & 0xff));
      bytes.push_back(static_cast<std::uint8_t>(sample >> 8));
    }
  }
  return json{
      {"data", settings::base64_encode(bytes)}, {"height", tile.height}, {"width", tile.width}};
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
  const auto bytes = settings::base64_decode(data.get_ref<const std::string &>());
  const std::uint64_t count = width.get<std::uint64_t>() * height.get<std::uint64_t>();
  if (!bytes || bytes->size() % 2 != 0 || bytes->size() / 2 != count)
    return std::nullopt;
  std::vector<std::uint16_t> samples(bytes->size() / 2);
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<std::uint16_t>((*bytes)[2 * i] | (*bytes)[2 * i + 1] << 8);
  return paint::GrayTile{width.get<std::uint32_t>(), height.get<std::uint32_t>(),
                         std::make_shared<const std::vector<std::uint16_t>>(std::move(samples))};
}

json stored_tile_json(const std::string &key, std::uint64_t width, std::uint64_t height,
                      const paint::GrayTile &preview) {
  return json{
      {"height", height}, {"key", key}, {"preview", gray_tile_json(preview)}, {"width", width}};
}

namespace {

// The slot of `field` in a brush or a const brush.
template <class Json> Json *slot_of(Json &brush, const BitmapField &field) {
  if (!brush.is_object())
    return nullptr;
  Json *holder = &brush;
  if (!field.section.empty()) {
    const auto section = brush.find(field.section);
    if (section == brush.end() || !section->is_object())
      return nullptr;
    holder = &*section;
  }
  const auto slot = holder->find(field.member);
  return slot == holder->end() ? nullptr : &*slot;
}

} // namespace

json *bitmap_slot(json &brush, const BitmapField &field) { return slot_of(brush, field); }

const json *bitmap_slot(const json &brush, const BitmapField &field) {
  return slot_of(brush, field);
}

} // namespace engine
