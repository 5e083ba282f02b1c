/*
 * Parses the raw bytes of references and class values, and turns a parsed reference into the
 * parameters of a layer command. The public readers check the four-character type tag, open a
 * cursor on the bytes and pass it down to the helpers. These share the cursor's position, so each
 * field has to be consumed in stored order even when its content is not used. Where two optionals
 * are nested, the outer one is empty when the bytes do not read and the inner one when a reference
 * has no items.
 */
#include "actions_cmds/atn_reference.hpp"

#include "actions_cmds/atn_fields.hpp"

#include "psd/cursor.hpp"
#include "psd/descriptor_read.hpp"

#include <nlohmann/json.hpp>

#include <bit>

namespace engine {
namespace {

// A key: a u32 length, zero meaning a four-character code follows.
std::optional<std::string> read_key_text(psd::PsdCursor &cursor) {
  const auto length = cursor.read_u32();
  if (!length)
    return std::nullopt;
  const auto bytes = cursor.read_bytes(*length == 0 ? 4 : *length);
  if (!bytes)
    return std::nullopt;
  return atn_key_text(
      std::string_view(reinterpret_cast<const char *>(bytes->data()), bytes->size()));
}

// What follows the class for each form but "Clss"; false when it does not read.
bool read_form_value(psd::PsdCursor &cursor, AtnReferenceItem &item) {
  if (item.form == "prop") {
    auto key = read_key_text(cursor);
    item.value = key.value_or("");
    return key.has_value();
  }
  if (item.form == "Enmr") {
    // The type is read and thrown away, but it cannot be skipped: the value starts right after it.
    const auto type = read_key_text(cursor);
    const auto value = type ? read_key_text(cursor) : std::nullopt;
    item.value = value.value_or("");
    return value.has_value();
  }
  if (item.form == "rele" || item.form == "Idnt" || item.form == "indx") {
    const auto number = cursor.read_u32();
    // The bits are reinterpreted as signed, so 0xFFFFFFFF becomes -1, which atn_import_move takes
    // as one step down the stack.
    item.offset = number ? std::bit_cast<std::int32_t>(*number) : 0;
    return number.has_value();
  }
  if (item.form == "name") {
    const auto text = psd::read_unicode_string(cursor);
    item.value = text ? psd::unicode_to_string(*text) : std::string();
    return text.has_value();
  }
  // The length of an unknown form is not known either, so nothing after it could be located and
  // the read has to fail.
  return false;
}

// One whole reference item at the cursor.
std::optional<AtnReferenceItem> read_item(psd::PsdCursor &cursor) {
  const auto form = cursor.read_code();
  if (!form || !psd::read_unicode_string(cursor))
    return std::nullopt;
  AtnReferenceItem item;
  item.form = std::string(form->data(), form->size());
  auto class_id = read_key_text(cursor);
  if (!class_id)
    return std::nullopt;
  item.class_id = std::move(*class_id);
  if (item.form != "Clss" && !read_form_value(cursor, item))
    return std::nullopt;
  return item;
}

// A whole reference at the cursor: none when it does not read, else its first item (none for an
// empty reference).
std::optional<std::optional<AtnReferenceItem>> read_reference(psd::PsdCursor &cursor) {
  const auto count = cursor.read_u32();
  // Rejects a count the remaining bytes cannot hold before looping, as an item takes at least
  // eight bytes: with 40 bytes left, a count of 6 fails.
  if (!count || cursor.remaining() / 8 < *count)
    return std::nullopt;
  std::optional<AtnReferenceItem> first;
  // Later items are parsed and discarded so that the cursor ends at the next list element; one
  // that does not read fails the whole reference.
  for (std::uint32_t i = 0; i < *count; ++i) {
    auto item = read_item(cursor);
    if (!item)
      return std::nullopt;
    if (i == 0)
      first = std::move(*item);
  }
  return first;
}

} // namespace

std::optional<AtnReferenceItem> atn_first_reference_item(const psd::DescriptorValue *value) {
  const auto *raw = value ? std::get_if<psd::RawValue>(value) : nullptr;
  if (!raw || std::string_view(raw->type.data(), raw->type.size()) != "obj ")
    return std::nullopt;
  psd::PsdCursor cursor(raw->bytes);
  auto first = read_reference(cursor);
  return first ? std::move(*first) : std::nullopt;
}

std::optional<std::vector<std::optional<AtnReferenceItem>>>
atn_reference_list(const psd::DescriptorValue *value) {
  const auto *raw = value ? std::get_if<psd::RawValue>(value) : nullptr;
  if (!raw)
    return std::nullopt;
  const std::string_view type(raw->type.data(), raw->type.size());
  psd::PsdCursor cursor(raw->bytes);
  if (type == "obj ") {
    auto first = read_reference(cursor);
    if (!first)
      return std::nullopt;
    return std::vector<std::optional<AtnReferenceItem>>{std::move(*first)};
  }
  if (type != "VlLs")
    return std::nullopt;
  const auto count = cursor.read_u32();
  if (!count || cursor.remaining() / 4 < *count)
    return std::nullopt;
  std::vector<std::optional<AtnReferenceItem>> firsts;
  for (std::uint32_t i = 0; i < *count; ++i) {
    const auto element = cursor.read_code();
    if (!element || std::string_view(element->data(), element->size()) != "obj ")
      return std::nullopt;
    auto first = read_reference(cursor);
    if (!first)
      return std::nullopt;
    // An empty reference keeps its place as an empty element, so layer_list refuses it instead of
    // missing it.
    firsts.push_back(std::move(*first));
  }
  return firsts;
}

std::optional<std::string> atn_class_value(const psd::DescriptorValue *value) {
  const auto *raw = value ? std::get_if<psd::RawValue>(value) : nullptr;
  if (!raw || std::string_view(raw->type.data(), raw->type.size()) != "type")
    return std::nullopt;
  psd::PsdCursor cursor(raw->bytes);
  // The string before the key is not used but must be consumed to reach it.
  if (!psd::read_unicode_string(cursor))
    return std::nullopt;
  return read_key_text(cursor);
}

// An empty object and no result differ: the first stands for the target layer, which needs no
// name, and the second for a reference that cannot be expressed, such as one by index.
std::optional<nlohmann::json> atn_layer_target_params(const AtnReferenceItem &item) {
  if (item.form == "name")
    return nlohmann::json{{"layer", item.value}};
  if (item.form == "Enmr" && item.value == "Trgt")
    return nlohmann::json::object();
  if (item.form == "prop" && item.value == "Bckg")
    return nlohmann::json{{"layer", "Background"}};
  return std::nullopt;
}

} // namespace engine
