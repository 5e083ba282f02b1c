/*
 * Saves one group of brush presets: first the bitmaps, as tip files named by their content, then
 * the JSON file that refers to them by those names. Each preset is split in two, a record for the
 * file with placeholders in its bitmap fields, and a copy with stored references for the caller.
 * One GroupWork goes through all steps and gathers the byte counts, the names and the tip table of
 * the file. The group file is written last, so it is not replaced before the tips it names are in
 * the store.
 */
#include "preset_store/group_write.hpp"

#include "preset_store/tile_json.hpp"
#include "preset_store/tip_file.hpp"
#include "preset_store/tip_loading.hpp"

#include "paint/tip_preview.hpp"
#include "settings/brush_presets.hpp"
#include "settings/brush_settings.hpp"

#include <fmt/format.h>

#include <map>

namespace engine {
namespace {

using json = nlohmann::json;

// The limits are 16 MiB for a group file, 64 MiB for one encoded tip and 2 GiB for the store.
// Messages shift by 20 bits to show MiB, so the store's limit reads 2048.
constexpr std::uint64_t kMaxGroupFileBytes = 16777216;
constexpr std::uint64_t kMaxTipFileBytes = 67108864;
constexpr std::uint64_t kMaxStoreBytes = 2147483648;

// The state of one group while it is written.
struct GroupWork {
  // A reference, so tips written for a group that fails later still stand in the store's table.
  PresetStore &store;
  std::uint64_t used = 0;
  // Grows with each tip file this group adds, while `used` keeps the total from before the group.
  std::uint64_t new_tip_bytes = 0;
  std::vector<std::string> tips;
  std::map<std::string, json> tip_infos; // by content name, in byte order
};

struct Bitmap {
  std::string key;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  paint::GrayTile preview;
};

// `more` is the size of a file not yet counted. A total of exactly the limit still passes.
std::expected<void, std::string> store_full(const GroupWork &work, std::uint64_t more) {
  if (work.used + work.new_tip_bytes + more > kMaxStoreBytes)
    return std::unexpected(
        fmt::format("the preset store is full ({} MB limit)", kMaxStoreBytes >> 20));
  return {};
}

std::expected<void, std::string> store_tip_file(GroupWork &work, const paint::GrayTile &tile,
                                                const std::string &key, const std::string &preset) {
  // The key comes from the content, so a known key means the same pixels are stored already;
  // nothing is written or counted again.
  if (work.store.tip_sizes.contains(key))
    return {};
  const std::vector<std::uint8_t> bytes = encode_tip_file(tile);
  if (bytes.size() > kMaxTipFileBytes)
    return std::unexpected(fmt::format("the tip of `{}` is too large to save", preset));
  if (auto full = store_full(work, bytes.size()); !full)
    return full;
  work.new_tip_bytes += bytes.size();
  if (auto written = work.store.backend.write(tip_file_name(key), bytes); !written)
    return written;
  // Entered only after the write succeeded, since later lookups take a key in this table as proof
  // that the file exists.
  work.store.tip_sizes[key] = bytes.size();
  return {};
}

// The bitmap of one field, stored when the store lacks it; nothing when the field holds none.
std::expected<std::optional<Bitmap>, std::string> resolve_bitmap(GroupWork &work, const json *slot,
                                                                 const BitmapField &field,
                                                                 const std::string &preset) {
  // A field holding plain text, such as the "round" that empty_field puts in, has no bitmap and is
  // no error.
  if (slot == nullptr || !slot->is_object())
    return std::nullopt;
  Bitmap bitmap;
  // Inline pixels win over a stored reference when a field has both.
  if (const auto held = slot->find(field.inline_key); held != slot->end()) {
    const auto tile = settings::gray_tile_from_json(*held);
    if (!tile || !tile->well_formed())
      return std::unexpected(fmt::format("preset `{}` has an invalid tip", preset));
    bitmap = {tip_content_name(*tile), tile->width, tile->height,
              paint::tip_preview(*tile, kPreviewSide)};
    if (auto stored = store_tip_file(work, *tile, bitmap.key, preset); !stored)
      return std::unexpected(stored.error());
  } else if (const auto ref = slot->find("stored"); ref != slot->end()) {
    const json key = ref->value("key", json());
    const auto preview = settings::gray_tile_from_json(ref->value("preview", json()));
    // A reference carries only the key, the size and the preview, not the full pixels, so a tip
    // absent from the store cannot be written anew and the group fails.
    if (!key.is_string() || !work.store.tip_sizes.contains(key.get<std::string>()))
      return std::unexpected(
          fmt::format("the tip of `{}` is missing from the preset store", preset));
    if (!preview || !preview->well_formed())
      return std::unexpected(fmt::format("preset `{}` has an invalid tip", preset));
    bitmap = {key.get<std::string>(), ref->value("width", 0u), ref->value("height", 0u), *preview};
  } else {
    return std::nullopt;
  }
  // The preview is stored as a tip file of its own, under the name of its own content, for inline
  // and referenced bitmaps alike.
  const std::string preview_key = tip_content_name(bitmap.preview);
  if (auto stored = store_tip_file(work, bitmap.preview, preview_key, preset); !stored)
    return std::unexpected(stored.error());
  work.tips.push_back(bitmap.key);
  work.tips.push_back(preview_key);
  // Presets that share a bitmap share this entry, while `tips` above gets its names once for each
  // use.
  work.tip_infos[bitmap.key] = {
      {"width", bitmap.width}, {"height", bitmap.height}, {"preview", preview_key}};
  return bitmap;
}

// A field without its bitmap, as a stored preset's brush carries it.
json empty_field(const BitmapField &field) {
  if (field.inline_key == "tile")
    return json::parse(R"({"procedural": {"style": "paper", "size": 128, "seed": 1}})");
  return "round";
}

struct StoredForm {
  json stored;    // the StoredPreset record
  json reference; // the preset with its bitmaps as stored references
};

std::expected<StoredForm, std::string> stored_preset(GroupWork &work, const json &preset) {
  const std::string name = preset.value("name", std::string());
  // `brush` is the copy that loses its bitmaps, while `reference` keeps the rest of the preset as
  // given. Both are changed in the loop below.
  json brush = preset.value("brush", json::object());
  json reference = preset;
  json tips = json::object();
  for (const BitmapField &field : kBitmapFields) {
    json *slot = bitmap_slot(brush, field);
    auto bitmap = resolve_bitmap(work, slot, field, name);
    if (!bitmap)
      return std::unexpected(bitmap.error());
    if (!*bitmap)
      continue;
    tips[field.ref_key] = (*bitmap)->key;
    *bitmap_slot(reference["brush"],
                 field) = {{"stored", stored_tile_json((*bitmap)->key, (*bitmap)->width,
                                                       (*bitmap)->height, (*bitmap)->preview)}};
    *slot = empty_field(field);
  }
  // Reads the brush only now, with placeholders in its bitmap fields, so the record written to the
  // file holds no pixels.
  auto canonical = settings::deserialize_brush_settings(brush);
  if (!canonical)
    return std::unexpected(fmt::format("preset `{}`: {}", name, canonical.error().text));
  json stored = {{"name", name},
                 {"brush", std::move(*canonical)},
                 {"tips", std::move(tips)},
                 {"folder", preset.value("folder", json::array())},
                 {"captures", preset.value("captures", json())}};
  // A preset without captures has no such key in the file, rather than a null.
  if (stored["captures"].is_null())
    stored.erase("captures");
  return StoredForm{std::move(stored), std::move(reference)};
}

std::string group_file_text(const std::string &group, const json &stored,
                            const std::map<std::string, json> &tip_infos) {
  std::string out = R"({"format":"lumivandre-brush-group","version":1,"group":)";
  // The group name goes through dump(), which quotes and escapes it. Text that is not valid UTF-8
  // makes dump() throw, which write_group_file turns into an error.
  out += json(group).dump();
  out += R"(,"presets":[)";
  settings::write_stored_brush_presets(out, stored);
  out += ']';
  if (!tip_infos.empty()) {
    out += R"(,"tips":{)";
    bool first = true;
    for (const auto &[key, info] : tip_infos) {
      // Doubled braces are literal ones in the format string. The map is sorted by key, so the
      // same tips give the same text each time.
      out +=
          fmt::format(R"({}"{}":{{"width":{},"height":{},"preview":"{}"}})", first ? "" : ",", key,
                      info["width"].get<std::uint32_t>(), info["height"].get<std::uint32_t>(),
                      info["preview"].get_ref<const std::string &>());
      first = false;
    }
    out += '}';
  }
  out += '}';
  return out;
}

std::expected<GroupWritten, std::string> write_group(GroupWork &work, const std::string &group,
                                                     const std::string &file, const json &presets) {
  json stored = json::array();
  GroupWritten written;
  written.presets = json::array();
  for (const json &preset : presets) {
    auto form = stored_preset(work, preset);
    if (!form)
      return std::unexpected(form.error());
    stored.push_back(std::move(form->stored));
    written.presets.push_back(std::move(form->reference));
  }
  // Has to follow the loop, which fills `tip_infos` preset by preset.
  const std::string text = group_file_text(group, stored, work.tip_infos);
  if (text.size() > kMaxGroupFileBytes)
    return std::unexpected(
        fmt::format("the group is too large to save ({} MB limit)", kMaxGroupFileBytes >> 20));
  // The new tips are in `new_tip_bytes` by now, so this checks the earlier total, those tips and
  // the group file together.
  if (auto full = store_full(work, text.size()); !full)
    return std::unexpected(full.error());
  const auto bytes = std::span(reinterpret_cast<const std::uint8_t *>(text.data()), text.size());
  if (auto saved = work.store.backend.write(file, bytes); !saved)
    return std::unexpected(saved.error());
  written.tips = std::move(work.tips);
  written.size = text.size();
  return written;
}

} // namespace

std::expected<GroupWritten, std::string> write_group_file(PresetStore &store,
                                                          const std::string &group,
                                                          const std::string &file,
                                                          const json &presets, std::uint64_t used) {
  GroupWork work{.store = store, .used = used, .new_tip_bytes = 0, .tips = {}, .tip_infos = {}};
  // Reading a member of the wrong type throws, for example a preset whose name is a number. The
  // catch makes it an ordinary error result.
  try {
    return write_group(work, group, file, presets);
  } catch (const json::exception &error) {
    return std::unexpected(std::string(error.what()));
  }
}

} // namespace engine
