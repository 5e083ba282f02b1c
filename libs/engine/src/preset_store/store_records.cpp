/*
 * Turns the text of the store's files into checked JSON records. Tables of fields describe each
 * file's shape to the settings reader, which read_text calls for all three; the functions after it
 * add checks the tables do not express: the format, the version and the number of presets. Errors
 * are returned as bare reasons, to which the loader adds the file's name.
 */
#include "preset_store/store_records.hpp"

#include "codecs/bounded_json.hpp"
#include "settings/brush_presets.hpp"
#include "settings/json_text_reader.hpp"
#include "settings/preset_records.hpp"
#include "settings/schema.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace engine {
namespace {

using json = nlohmann::json;
using settings::Field;
using settings::Kind;
using settings::Type;

constexpr std::string_view kGroupFormat = "lumivandre-brush-group";

// The lists default to empty, so the loader can use all three without looking whether the file had
// them.
const Field index_fields[] = {
    {"version", &settings::types::any, "0"},
    {"groups", &settings::types::text_list, "[]"},
    {"hiddenBuiltins", &settings::types::text_list, "[]"},
    {"order", &settings::types::text_list, "[]"},
};
const Type index_file{.kind = Kind::Record, .name = "IndexFile", .fields = index_fields};

const Type tip_info_map{.kind = Kind::Map, .element = &settings::tip_info_type()};
const Field group_fields[] = {
    {"format", &settings::types::text, "", true},
    {"version", &settings::types::u32, "", true},
    {"group", &settings::types::text, "", true},
    {"presets", &settings::stored_preset_list_type(), "", true},
    {"tips", &tip_info_map, "{}"},
};
const Type group_file{.kind = Kind::Record, .name = "GroupFile", .fields = group_fields};

const Type action_list{.kind = Kind::List, .element = &settings::action_type()};
const Field actions_fields[] = {
    {"version", &settings::types::u32, "", true},
    {"actions", &action_list, "", true},
};
const Type actions_file{.kind = Kind::Record, .name = "ActionsFile", .fields = actions_fields};

std::expected<json, std::string> read_text(const Type &type, std::string_view text) {
  auto read = settings::read_json_text(type, text);
  if (!read)
    return std::unexpected(read.error().text);
  return std::move(*read);
}

// A file holding more presets than a group may is refused before its records are read, so that
// an oversized file costs a parse and not the reading of every brush in it. Text that does not
// parse, or nests too deep, is left to the record reader, whose message gives the position.
std::size_t oversized_preset_count(std::string_view text) {
  const auto parsed = codecs::parse_bounded_json(text);
  if (!parsed)
    return 0;
  const json &raw = *parsed;
  // value() throws on anything but an object, so the type is tested first. Another format or
  // version gives 0 too, which leaves the refusal to read_group_file's own checks and their
  // messages.
  if (!raw.is_object() || raw.value("format", json()) != kGroupFormat ||
      raw.value("version", json()) != 1)
    return 0;
  const auto presets = raw.find("presets");
  const bool over =
      presets != raw.end() && presets->is_array() && presets->size() > kMaxPresetsPerGroup;
  return over ? presets->size() : 0;
}

} // namespace

// The version is not checked afterwards, as the table takes any.
std::expected<json, std::string> read_index_file(std::string_view text) {
  return read_text(index_file, text);
}

// A count of 50001 is refused before the records are read; 50000 gives 0 and goes on.
std::expected<json, std::string> read_group_file(std::string_view text) {
  if (const std::size_t count = oversized_preset_count(text); count != 0)
    return std::unexpected(fmt::format("{} presets (limit {})", count, kMaxPresetsPerGroup));
  auto read = read_text(group_file, text);
  if (!read)
    return read;
  const std::string &format = (*read)["format"].get_ref<const std::string &>();
  if (format != kGroupFormat)
    return std::unexpected(fmt::format("unknown format `{}`", format));
  if ((*read)["version"] != 1)
    return std::unexpected(fmt::format("unsupported version {}", (*read)["version"].dump()));
  // Needed besides the first count, which gives 0 for a file written as an array of its members.
  if ((*read)["presets"].size() > kMaxPresetsPerGroup)
    return std::unexpected(
        fmt::format("{} presets (limit {})", (*read)["presets"].size(), kMaxPresetsPerGroup));
  return read;
}

// Only the list is returned; the version has done its work once it is checked.
std::expected<json, std::string> read_actions_file(std::string_view text) {
  auto read = read_text(actions_file, text);
  if (!read)
    return read;
  if ((*read)["version"] != 1)
    return std::unexpected(fmt::format("unsupported version {}", (*read)["version"].dump()));
  return std::move((*read)["actions"]);
}

} // namespace engine
