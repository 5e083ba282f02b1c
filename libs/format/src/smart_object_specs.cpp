/*
 * Reads and writes a smart object's source and its stack mode. A source is written as an object
 * whose `kind` comes first, but it is read from either an object or an array with the tag as
 * element 0. Decoding finds the tag, resolves it to a variant index, then fetches that variant's
 * fields by key or by position. Values are built in locals and assigned to `out` at the end, so a
 * failed read leaves it unchanged.
 */
#include "records/smart_object_specs.hpp"

#include "codec/enum_codec.hpp"

namespace format::codec {

namespace {

// The order matters: the index found here is the numeric tag, and `decode` takes 0 to mean
// embedded.
constexpr std::array<std::string_view, 2> source_kind_names{"embedded", "linked"};

// The tag: a name, or (the value being buffered) the variant's position.
std::expected<std::size_t, ReadError> read_source_kind(const json &tag) {
  // Accepts non-negative integers however the parser stored them. So 1 gives linked, 2 is an
  // invalid value, and -1 falls through to the type error below.
  if (tag.is_number_unsigned() || (tag.is_number_integer() && tag.get<std::int64_t>() >= 0)) {
    const std::uint64_t index = tag.get<std::uint64_t>();
    if (index >= source_kind_names.size())
      return invalid_value(tag, "variant index 0 <= i < 2");
    return static_cast<std::size_t>(index);
  }
  if (!tag.is_string())
    return invalid_type(tag, "variant identifier");
  const std::string &name = tag.get_ref<const std::string &>();
  for (std::size_t i = 0; i < source_kind_names.size(); ++i)
    if (source_kind_names[i] == name)
      return i;
  return unknown_variant(name, source_kind_names);
}

// One required text field of the variant, from the object's members or the array's elements
// after the tag.
Status read_source_field(const json &j, std::string_view key, std::size_t position,
                         std::size_t count, std::string &out) {
  if (j.is_object()) {
    const auto it = j.find(key);
    if (it == j.end())
      return missing_field(key);
    return codec::decode(*it, out);
  }
  // Element 0 is the tag, so field `position` sits at `position + 1`. For `["embedded", "a.png"]`
  // the blob has position 1, and 1 + 1 >= 2 reports a length of 1, the number of fields present.
  if (position + 1 >= j.size())
    return invalid_length(position, count == 2
                                        ? "struct variant SmartSourceM::Embedded with 2 elements"
                                        : "struct variant SmartSourceM::Linked with 1 element");
  return codec::decode(j[position + 1], out);
}

} // namespace

ordered_json Codec<SmartSourceM>::encode(const SmartSourceM &s) {
  ordered_json out = ordered_json::object();
  if (const auto *embedded = std::get_if<EmbeddedSourceM>(&s)) {
    out.emplace("kind", "embedded");
    out.emplace("file_name", embedded->file_name);
    out.emplace("blob", embedded->blob);
  } else {
    out.emplace("kind", "linked");
    out.emplace("path", std::get<LinkedSourceM>(s).path);
  }
  return out;
}

Status Codec<SmartSourceM>::decode(const json &j, SmartSourceM &out) {
  const json *tag = nullptr;
  if (j.is_object()) {
    const auto it = j.find("kind");
    if (it == j.end())
      return missing_field("kind");
    tag = &*it;
  } else if (j.is_array()) {
    if (j.empty())
      return missing_field("kind");
    tag = &j[0];
  } else {
    return invalid_type(j, "internally tagged enum SmartSourceM");
  }
  auto kind = read_source_kind(*tag);
  if (!kind)
    return std::unexpected(std::move(kind.error()));
  // `read_source_kind` returns only 0 or 1, so whatever is not embedded here is linked.
  if (*kind == 0) {
    EmbeddedSourceM embedded;
    if (auto status = read_source_field(j, "file_name", 0, 2, embedded.file_name); !status)
      return status;
    if (auto status = read_source_field(j, "blob", 1, 2, embedded.blob); !status)
      return status;
    // The tag and two fields make three elements; a fourth is refused, and the reported length
    // leaves out the tag. Surplus keys of an object are not looked at.
    if (j.is_array() && j.size() > 3)
      return invalid_length(j.size() - 1, "2 elements in sequence");
    out = std::move(embedded);
    return {};
  }
  LinkedSourceM linked;
  if (auto status = read_source_field(j, "path", 0, 1, linked.path); !status)
    return status;
  if (j.is_array() && j.size() > 2)
    return invalid_length(j.size() - 1, "1 element in sequence");
  out = std::move(linked);
  return {};
}

ordered_json StackModeName::encode(const std::optional<std::string> &mode) {
  return mode ? ordered_json(*mode) : ordered_json(nullptr);
}

Status StackModeName::decode(const json &j, std::optional<std::string> &out) {
  // Null clears the mode, so a value already in `out` does not linger.
  if (j.is_null()) {
    out.reset();
    return {};
  }
  auto index = decode_name(j, stack_mode_names);
  if (!index)
    return std::unexpected(std::move(index.error()));
  // Stores the table's own spelling rather than the input, so the model holds one of the listed
  // names.
  out = std::string(stack_mode_names[*index]);
  return {};
}

} // namespace format::codec
