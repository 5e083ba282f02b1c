/*
 * Turns a json value into compact JSON text with a Type as guide. append_json_text picks a helper
 * by the type's kind, and the container helpers call it again for their children, appending to one
 * shared string. The type decides the order of record fields, which of them are left out and how
 * floats look. Where value and type do not match, the value is dumped as it stands.
 */
#include "settings/json_text_writer.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cmath>

namespace settings {
namespace {

using json = nlohmann::json;

void append_string(std::string &out, std::string_view text) {
  // The replace handler puts U+FFFD in place of invalid UTF-8, where the default handler would
  // throw.
  out += json(text).dump(-1, ' ', false, json::error_handler_t::replace);
}

void append_float(std::string &out, const json &value, bool narrow) {
  if (!value.is_number()) {
    out += value.dump();
    return;
  }
  const double number = value.get<double>();
  // JSON has no notation for NaN or infinity.
  if (!std::isfinite(number)) {
    out += "null";
    return;
  }
  // A float held as a double shows its rounding: 0.1f would print as 0.10000000149011612, but
  // narrowed back it gives 0.1.
  std::string text =
      narrow ? fmt::format("{}", static_cast<float>(number)) : fmt::format("{}", number);
  // Keeps whole numbers recognisable as floats, even when the value holds an integer: 3 is written
  // as 3.0.
  if (text.find_first_of(".e") == std::string::npos)
    text += ".0";
  out += text;
}

void append_sequence(std::string &out, const Type &element, const json &value) {
  out += '[';
  bool first = true;
  for (const json &item : value) {
    if (!first)
      out += ',';
    first = false;
    append_json_text(out, element, item);
  }
  out += ']';
}

void append_tuple(std::string &out, const Type &type, const json &value) {
  if (type.fields.empty()) {
    append_sequence(out, *type.element, value);
    return;
  }
  out += '[';
  // Elements past the last described field are written with a default-constructed Type.
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (i > 0)
      out += ',';
    append_json_text(out, i < type.fields.size() ? *type.fields[i].type : Type{}, value[i]);
  }
  out += ']';
}

void append_map(std::string &out, const Type &element, const json &value) {
  out += '{';
  bool first = true;
  for (const auto &[key, item] : value.items()) {
    append_json_member(out, first, key, element, item);
    first = false;
  }
  out += '}';
}

void append_record(std::string &out, const Type &type, const json &value) {
  out += '{';
  bool first = true;
  // Goes by the type's fields, so the output follows their order, and keys the type does not know
  // are dropped.
  for (const Field &field : type.fields) {
    const auto found = value.find(field.key);
    // empty() is true for null and for an empty array or object; a string counts as filled even
    // without characters.
    if (found == value.end() || (field.only_when_true && *found != true) ||
        (field.only_when_filled && found->empty()))
      continue;
    append_json_member(out, first, field.key, *field.type, *found);
    // Cleared only after a member was written, so skipped fields leave no stray comma.
    first = false;
  }
  out += '}';
}

void append_enum(std::string &out, const Type &type, const json &value) {
  // An object with one key may be a variant with its payload; a plain name or any other shape is
  // dumped unchanged.
  if (!value.is_object() || value.size() != 1) {
    out += value.dump();
    return;
  }
  const auto entry = value.begin();
  for (const Variant &variant : type.variants) {
    if (variant.payload != nullptr && variant.name == entry.key()) {
      out += '{';
      append_json_member(out, true, entry.key(), *variant.payload, entry.value());
      out += '}';
      return;
    }
  }
  out += value.dump();
}

} // namespace

void append_json_text(std::string &out, const Type &type, const json &value) {
  switch (type.kind) {
  case Kind::F32:
  case Kind::F64:
    append_float(out, value, type.kind == Kind::F32);
    return;
  case Kind::String:
    if (value.is_string()) {
      append_string(out, value.get_ref<const std::string &>());
      return;
    }
    break;
  case Kind::List:
    if (value.is_array()) {
      append_sequence(out, *type.element, value);
      return;
    }
    break;
  case Kind::Tuple:
    if (value.is_array()) {
      append_tuple(out, type, value);
      return;
    }
    break;
  case Kind::Map:
    if (value.is_object()) {
      append_map(out, *type.element, value);
      return;
    }
    break;
  case Kind::Record:
    if (value.is_object()) {
      append_record(out, type, value);
      return;
    }
    break;
  case Kind::Enum:
    append_enum(out, type, value);
    return;
  case Kind::Optional:
    if (!value.is_null()) {
      append_json_text(out, *type.element, value);
      return;
    }
    break;
  case Kind::Custom:
    if (type.written_as != nullptr) {
      append_json_text(out, *type.written_as, value);
      return;
    }
    break;
  default:
    break;
  }
  // Reached by kinds without a rule of their own, by a null optional and by values that do not fit
  // their type. No type shapes what lies below the value from here on.
  out += value.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string write_json_text(const Type &type, const json &value) {
  std::string out;
  append_json_text(out, type, value);
  return out;
}

void append_json_member(std::string &out, bool first, std::string_view key, const Type &type,
                        const json &value) {
  if (!first)
    out += ',';
  append_string(out, key);
  out += ':';
  append_json_text(out, type, value);
}

} // namespace settings
