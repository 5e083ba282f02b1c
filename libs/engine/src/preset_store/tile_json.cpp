/*
 * Builds the JSON reference that stands for a stored bitmap and finds a bitmap field inside a
 * brush's JSON. The const and mutable lookups share one template, so both follow the same rules,
 * and the pointer they return leads into the brush itself: a caller can replace the value through
 * it.
 */
#include "preset_store/tile_json.hpp"

#include "settings/gray_tile_json.hpp"

namespace engine {

using json = nlohmann::json;

json stored_tile_json(const std::string &key, std::uint64_t width, std::uint64_t height,
                      const paint::GrayTile &preview) {
  return json{{"height", height},
              {"key", key},
              {"preview", settings::gray_tile_json(preview)},
              {"width", width}};
}

namespace {

// The slot of `field` in a brush or a const brush.
template <class Json> Json *slot_of(Json &brush, const BitmapField &field) {
  if (!brush.is_object())
    return nullptr;
  Json *holder = &brush;
  if (!field.section.empty()) {
    const auto section = brush.find(field.section);
    // A section that is absent or not an object counts as having no bitmap, so malformed settings
    // yield null rather than a json exception.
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
