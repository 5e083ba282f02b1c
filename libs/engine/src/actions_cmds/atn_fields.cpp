#include "actions_cmds/atn_fields.hpp"

#include "settings/unicode_text.hpp"

#include <nlohmann/json.hpp>

#include <bit>
#include <cmath>
#include <cstdint>

namespace engine {
namespace {

using nlohmann::json;

// A big-endian signed integer as wide as Int, as "long" and "comp" values store it.
template <class Int> std::optional<double> raw_integer(const psd::RawValue &raw) {
  if (raw.bytes.size() != sizeof(Int))
    return std::nullopt;
  std::make_unsigned_t<Int> bits = 0;
  for (const std::uint8_t byte : raw.bytes)
    bits = static_cast<std::make_unsigned_t<Int>>((bits << 8) | byte);
  return static_cast<double>(std::bit_cast<Int>(bits));
}

std::optional<double> number_of(const psd::DescriptorValue &value) {
  std::optional<double> number;
  if (const auto *d = std::get_if<double>(&value))
    number = *d;
  else if (const auto *unit = std::get_if<psd::UnitFloat>(&value))
    number = unit->value;
  else if (const auto *raw = std::get_if<psd::RawValue>(&value)) {
    const std::string_view type(raw->type.data(), raw->type.size());
    if (type == "long")
      number = raw_integer<std::int32_t>(*raw);
    else if (type == "comp")
      number = raw_integer<std::int64_t>(*raw);
  }
  if (number && !std::isfinite(*number))
    return std::nullopt;
  return number;
}

std::optional<std::string_view> engine_code(std::span<const AtnCode> codes,
                                            const std::string &value) {
  const std::string wanted = atn_key_text(value);
  for (const AtnCode &code : codes)
    if (atn_key_text(code.photoshop) == wanted)
      return code.engine;
  return std::nullopt;
}

} // namespace

std::string atn_key_text(std::string_view text) {
  const std::string_view trimmed = settings::trim_unicode_space(text);
  if (trimmed.empty())
    return {};
  const auto end = static_cast<std::size_t>(trimmed.data() - text.data()) + trimmed.size();
  return std::string(text.substr(0, end));
}

const psd::DescriptorValue *atn_find_item(const AtnItems &items, std::string_view key) {
  for (const auto &[item_key, value] : items)
    if (item_key.text == key && (key.size() == 4 || !item_key.four_char))
      return &value;
  return nullptr;
}

std::optional<double> atn_number(const AtnItems &items, std::string_view key) {
  const psd::DescriptorValue *value = atn_find_item(items, key);
  return value ? number_of(*value) : std::nullopt;
}

std::optional<json> atn_read_fields(const AtnItems &items, std::span<const AtnField> fields) {
  json params = json::object();
  for (const AtnField &field : fields) {
    const psd::DescriptorValue *value = atn_find_item(items, field.key);
    if (!value)
      continue;
    const std::string param(field.param);
    switch (field.kind) {
    case AtnFieldKind::Number:
      if (const auto number = number_of(*value))
        params[param] = *number;
      break;
    case AtnFieldKind::Boolean:
      if (const bool *flag = std::get_if<bool>(value))
        params[param] = *flag;
      break;
    case AtnFieldKind::Enumerated:
      if (const auto *enumerated = std::get_if<psd::Enumerated>(value)) {
        const auto name = engine_code(field.codes, enumerated->value);
        if (!name)
          return std::nullopt;
        params[param] = std::string(*name);
      }
      break;
    }
  }
  return params;
}

} // namespace engine
