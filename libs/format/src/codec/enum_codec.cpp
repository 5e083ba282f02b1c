/*
 * Reads an enumeration value as its index in a list of names, from a string or a one-member
 * object: with names a and b, both "b" and {"b": null} give 1.
 */
#include "codec/enum_codec.hpp"

namespace format::codec {

std::expected<std::size_t, ReadError> decode_name(const json &j,
                                                  std::span<const std::string_view> names) {
  std::string_view name;
  if (j.is_string()) {
    name = j.get_ref<const std::string &>();
  } else if (j.is_object()) {
    if (j.size() != 1)
      return invalid_value(j, "map with a single key");
    name = j.begin().key();
  } else {
    return invalid_type(j, "string or map");
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] != name)
      continue;
    const json *data = j.is_object() ? &j.begin().value() : nullptr;
    // Data beside the name must be null; an empty object also passes while reading_buffered()
    // holds.
    if (data != nullptr && !data->is_null() &&
        !(reading_buffered() && data->is_object() && data->empty()))
      return invalid_type(j.begin().value(), "unit");
    return i;
  }
  return unknown_variant(name, names);
}

} // namespace format::codec
