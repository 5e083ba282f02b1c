/*
 * Reduces two brush records to the settings that changed. Bitmaps that compare equal are first
 * replaced on both sides by the same small value; both records are then converted to their full
 * JSON form and compared key by key.
 */
#include "brush_cmds/brush_diff.hpp"

#include "brush_cmds/brush_merge.hpp"
#include "preset_store/tile_json.hpp"

#include "settings/brush_settings.hpp"

#include <nlohmann/json.hpp>

#include <optional>

namespace engine {
namespace {

using nlohmann::json;

const json &member(const json &object, const char *key) {
  // A missing key reads as null, so same_members treats an absent member and an explicit null as
  // equal.
  static const json none;
  const auto it = object.is_object() ? object.find(key) : object.end();
  return it == object.end() ? none : *it;
}

bool same_members(const json &a, const json &b, std::initializer_list<const char *> keys) {
  for (const char *key : keys)
    if (member(a, key) != member(b, key))
      return false;
  return true;
}

// Tips and patterns count as equal by their size and samples, or a stored one by its key and
// size (the previews are not compared).
bool same_bitmap(const json &a, const json &b) {
  if (!a.is_object() || !b.is_object())
    return a == b;
  // A bitmap is an object with a single key naming its form; two different forms are unequal
  // without looking at the samples.
  if (a.size() != 1 || b.size() != 1 || a.begin().key() != b.begin().key())
    return false;
  const json &x = a.begin().value();
  const json &y = b.begin().value();
  if (a.begin().key() == "stored")
    return same_members(x, y, {"key", "width", "height"});
  if (a.begin().key() == "procedural")
    return x == y;
  return same_members(x, y, {"width", "height", "data"});
}

std::optional<json> json_diff(const json &a, const json &b) {
  if (!a.is_object() || !b.is_object())
    return a == b ? std::nullopt : std::optional<json>(b);
  json out = json::object();
  for (const auto &[key, value] : b.items()) {
    const auto found = a.find(key);
    if (found == a.end())
      out[key] = value;
    else if (auto changed = json_diff(*found, value))
      out[key] = std::move(*changed);
  }
  // An empty result becomes nothing, so an unchanged nested object leaves no empty entry in its
  // parent.
  return out.empty() ? std::nullopt : std::optional<json>(std::move(out));
}

} // namespace

json brush_settings_diff(const json &a, const json &b) {
  // Works on copies, since the bitmap slots are overwritten below; a record that is not an object
  // counts as empty.
  json left = a.is_object() ? a : json::object();
  json right = b.is_object() ? b : json::object();
  for (const BitmapField &field : kBitmapFields) {
    json *x = bitmap_slot(left, field);
    json *y = bitmap_slot(right, field);
    // Both sides get the same value, so the bitmap drops out of the diff. Unequal bitmaps stay and
    // are reported.
    if (x != nullptr && y != nullptr && same_bitmap(*x, *y))
      *x = *y = field.inline_key == "tile" ? blank_brush_pattern() : json("round");
  }
  std::optional<json> diff =
      json_diff(settings::brush_to_json(left), settings::brush_to_json(right));
  return diff ? std::move(*diff) : json::object();
}

} // namespace engine
