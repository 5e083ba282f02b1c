/*
 * Turns the text of a recovery record into a RecoveryInfo, or into nothing when a required value
 * is missing or a value has the wrong type. A record comes as an array of five values or as an
 * object with named members; both forms end in from_values, which applies the same type checks to
 * either.
 */
#include "format/recovery_records.hpp"

#include "codecs/bounded_json.hpp"

#include <nlohmann/json.hpp>

namespace format {
namespace {

using nlohmann::json;

// The JSON reader keeps the later of two equal keys; a record must not have any.
std::optional<json> parse_without_repeated_keys(std::string_view text) {
  auto value = codecs::parse_bounded_json(text, {.refuse_repeated_keys = true});
  if (!value)
    return std::nullopt;
  return std::move(*value);
}

std::optional<RecoveryInfo> from_values(const json *key, const json *name, const json *original,
                                        const json *saved_at, const json *revision) {
  // After parsing, is_number_unsigned holds for 5 but not for -1 or 5.0.
  if (!key || !key->is_string() || !name || !name->is_string() || !saved_at ||
      !saved_at->is_number_unsigned() || !revision || !revision->is_number_unsigned())
    return std::nullopt;
  RecoveryInfo info{key->get<std::string>(), name->get<std::string>(), std::nullopt,
                    saved_at->get<std::uint64_t>(), revision->get<std::uint64_t>()};
  // The path alone may be absent or null; any other type refuses the whole record.
  if (original && original->is_string())
    info.original_path = original->get<std::string>();
  else if (original && !original->is_null())
    return std::nullopt;
  return info;
}

// The pointer reaches into the object, so it is valid only while that object lives.
const json *member(const json &object, const char *name) {
  const auto it = object.find(name);
  return it == object.end() ? nullptr : &*it;
}

} // namespace

std::optional<RecoveryInfo> parse_recovery_record(std::string_view text) {
  const auto value = parse_without_repeated_keys(text);
  if (!value)
    return std::nullopt;
  if (value->is_array()) {
    if (value->size() != 5)
      return std::nullopt;
    const json &v = *value;
    return from_values(&v[0], &v[1], &v[2], &v[3], &v[4]);
  }
  if (!value->is_object())
    return std::nullopt;
  return from_values(member(*value, "key"), member(*value, "document_name"),
                     member(*value, "original_path"), member(*value, "saved_at"),
                     member(*value, "revision"));
}

} // namespace format
