/*
 * Reads JSON text into a json value shaped by a Type. The text is first parsed into a tree of
 * nodes, then read_node walks tree and Type together, picking a reader by the type's kind; the
 * container readers call it again for their children. Scalars, and some containers whose shape
 * does not fit, go to read_value as in-memory JSON. An error gets its position where it is first
 * raised and passes up unchanged; the first one ends the read.
 */
#include "settings/json_text_reader.hpp"

#include "json_text_tree.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <vector>

namespace settings {
namespace {

using json = nlohmann::json;
using text_tree::located;
using text_tree::Node;

ReadResult read_node(const Type &type, const Node &node);

// Appends a position to the error's text. An error that came out of read_node must not pass
// through here again, or it would carry two positions.
std::unexpected<JsonError> fail(JsonError error, text_tree::Position where) {
  return std::unexpected(located(std::move(error), where));
}

// A value without structure of its own is read by the value reader.
ReadResult read_leaf(const Type &type, const Node &node) {
  // to_json copies the whole subtree, and an error from inside it is reported at the end of this
  // node, the finest position known here.
  auto read = read_value(type, text_tree::to_json(node));
  if (!read)
    return fail(std::move(read.error()), node.end);
  return read;
}

std::unexpected<JsonError> trailing(const Node &extra) {
  return fail(JsonError{"trailing characters"}, extra.start);
}

const Field *find_field(const Type &type, std::string_view key, std::size_t &index) {
  for (std::size_t i = 0; i < type.fields.size(); ++i) {
    const Field &field = type.fields[i];
    // The empty check keeps a field without an alias from matching an empty key in the text.
    if (field.key == key || (!field.alias.empty() && field.alias == key)) {
      index = i;
      return &field;
    }
  }
  return nullptr;
}

// Works in two passes: the first reads the members in document order, the second fills in what was
// absent. A default is used only for a key that does not appear, not for one whose value fails to
// read.
ReadResult record_from_object(const Type &type, const Node &node) {
  json out = json::object();
  std::vector<bool> filled(type.fields.size(), false);
  for (std::size_t i = 0; i < node.items.size(); ++i) {
    std::size_t index = 0;
    const Field *field = find_field(type, node.keys[i], index);
    if (field == nullptr)
      continue;
    // Tracking by field index also catches a key given once under its name and once under its
    // alias. Keys that match no field were skipped above, so repeating one of those is no error.
    if (filled[index])
      return fail(duplicate_field(field->key), node.key_ends[i]);
    auto read = read_node(*field->type, node.items[i]);
    if (!read)
      return read;
    out[std::string(field->key)] = std::move(*read);
    filled[index] = true;
  }
  for (std::size_t i = 0; i < type.fields.size(); ++i) {
    if (filled[i])
      continue;
    // Reported at the object's last character, since a missing key has no position of its own.
    if (type.fields[i].required)
      return fail(missing_field(type.fields[i].key), node.end);
    out[std::string(type.fields[i].key)] = field_default(type.fields[i]);
  }
  return out;
}

// Items are matched to fields by position, and a short array is filled up with defaults until a
// required field is missing. With fields a, b (defaulted) and c (required), the text [1] fills b
// and then fails with invalid length 2.
ReadResult record_from_array(const Type &type, const Node &node) {
  json out = json::object();
  for (std::size_t i = 0; i < type.fields.size(); ++i) {
    const Field &field = type.fields[i];
    if (i < node.items.size()) {
      auto read = read_node(*field.type, node.items[i]);
      if (!read)
        return read;
      out[std::string(field.key)] = std::move(*read);
    } else if (field.required) {
      // The count names the missing field's position: defaulted fields before it count as read.
      return fail(invalid_length(
                      i, fmt::format("struct {} with {} elements", type.name, type.fields.size())),
                  node.end);
    } else {
      out[std::string(field.key)] = field_default(field);
    }
  }
  // Surplus items are checked only after the known fields were read, so a bad value among those is
  // reported first.
  if (node.items.size() > type.fields.size())
    return trailing(node.items[type.fields.size()]);
  return out;
}

ReadResult read_record(const Type &type, const Node &node) {
  ReadResult read;
  if (node.kind == Node::Kind::Object)
    read = record_from_object(type, node);
  else if (node.kind == Node::Kind::Array)
    read = record_from_array(type, node);
  else
    return fail(invalid_type(node.scalar, fmt::format("struct {}", type.name)), node.end);
  // finish sees the record only when each field is present, read or defaulted. A failed read
  // returns as it is, because its error already has a position; an error from finish gets the end
  // of the record.
  if (!read || type.finish == nullptr)
    return read;
  auto finished = type.finish(std::move(*read));
  if (!finished)
    return fail(std::move(finished.error()), node.end);
  return finished;
}

ReadResult read_list(const Type &type, const Node &node) {
  if (node.kind != Node::Kind::Array)
    return read_leaf(type, node); // the value reader words the refusal
  json out = json::array();
  for (const Node &item : node.items) {
    auto read = read_node(*type.element, item);
    if (!read)
      return read;
    out.push_back(std::move(*read));
  }
  return out;
}

ReadResult read_map(const Type &type, const Node &node) {
  if (node.kind != Node::Kind::Object)
    return read_leaf(type, node);
  json out = json::object();
  for (std::size_t i = 0; i < node.items.size(); ++i) {
    auto read = read_node(*type.element, node.items[i]);
    if (!read)
      return read;
    out[node.keys[i]] = std::move(*read); // a repeated key keeps its later value
  }
  return out;
}

ReadResult read_tuple(const Type &type, const Node &node) {
  // An array that is too short is left to the value reader, which also keeps items[i] below within
  // bounds.
  if (node.kind != Node::Kind::Array || node.items.size() < type.length)
    return read_leaf(type, node);
  json out = json::array();
  for (std::size_t i = 0; i < type.length; ++i) {
    // Without fields the elements share one type; otherwise fields must hold at least type.length
    // entries.
    const Type &element = type.fields.empty() ? *type.element : *type.fields[i].type;
    auto read = read_node(element, node.items[i]);
    if (!read)
      return read;
    out.push_back(std::move(*read));
  }
  if (node.items.size() > type.length)
    return trailing(node.items[type.length]);
  return out;
}

const Variant *find_variant(const Type &type, std::string_view name) {
  for (const Variant &variant : type.variants)
    if (variant.name == name)
      return &variant;
  return nullptr;
}

ReadResult read_enum(const Type &type, const Node &node) {
  // Only a string or an object can name a variant; the rest is refused at its first character
  // rather than at its end.
  if (node.kind == Node::Kind::Array ||
      (node.kind == Node::Kind::Scalar && !node.scalar.is_string()))
    return fail(JsonError{"expected value"}, node.start);
  if (node.kind == Node::Kind::Scalar || node.items.size() != 1)
    return read_leaf(type, node);
  // An object with a single key is a variant with its payload. An unknown name, or a variant that
  // takes no payload, goes to the value reader.
  const Variant *variant = find_variant(type, node.keys[0]);
  if (variant == nullptr || variant->payload == nullptr)
    return read_leaf(type, node);
  const Node &body = node.items[0];
  // From text a struct variant's content may also be the array of its fields.
  if (variant->object_body && body.kind == Node::Kind::Scalar)
    return read_leaf(type, node);
  auto payload = read_node(*variant->payload, body);
  if (!payload)
    return payload;
  json out = json::object();
  out[node.keys[0]] = std::move(*payload);
  return out;
}

ReadResult read_node(const Type &type, const Node &node) {
  switch (type.kind) {
  case Kind::Record:
    return read_record(type, node);
  case Kind::List:
    return read_list(type, node);
  case Kind::Map:
    return read_map(type, node);
  case Kind::Tuple:
    return read_tuple(type, node);
  case Kind::Enum:
    return read_enum(type, node);
  case Kind::Optional:
    // Null is settled here; anything else is read as if the type were not optional.
    if (node.kind == Node::Kind::Scalar && node.scalar.is_null())
      return json(nullptr);
    return read_node(*type.element, node);
  default:
    return read_leaf(type, node);
  }
}

} // namespace

ReadResult read_json_text(const Type &type, std::string_view text) {
  auto tree = text_tree::parse(text);
  if (!tree)
    return std::unexpected(std::move(tree.error()));
  return read_node(type, *tree);
}

} // namespace settings
