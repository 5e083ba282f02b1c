/*
 * Builds each reader error as a std::unexpected that a decode can return as it stands, and keeps
 * the per-thread flag that changes the wording for surplus array items. Every error ends in fail;
 * those about a found value go through describe first, and unknown names through expected_names.
 * BufferedRead sets and restores the flag, which surplus_items and reading_buffered consult.
 */
#include "codec/read_errors.hpp"

#include <fmt/format.h>

namespace format::codec {

namespace {

std::unexpected<ReadError> fail(std::string text) {
  return std::unexpected(ReadError{std::move(text)});
}

// Starts false on every thread, so a thread started during a buffered read does not inherit the
// mode.
thread_local bool buffered_read = false;

// Compact, on one line. The replace handler swaps invalid UTF-8 for U+FFFD; the default handler
// would throw while the error text is being built.
std::string dump_json(const nlohmann::json &value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace

std::string describe(const nlohmann::json &value) {
  switch (value.type()) {
  case nlohmann::json::value_t::null:
    return "null";
  case nlohmann::json::value_t::boolean:
    return fmt::format("boolean `{}`", value.get<bool>());
  case nlohmann::json::value_t::number_integer:
  case nlohmann::json::value_t::number_unsigned:
    return fmt::format("integer `{}`", dump_json(value));
  case nlohmann::json::value_t::number_float:
    return fmt::format("floating point `{}`", dump_json(value));
  // The dump brings its own quotes and escapes, so the format adds none.
  case nlohmann::json::value_t::string:
    return fmt::format("string {}", dump_json(value));
  case nlohmann::json::value_t::array:
    return "sequence";
  case nlohmann::json::value_t::object:
    return "map";
  default:
    return "value";
  }
}

std::string expected_names(std::span<const std::string_view> names) {
  if (names.empty())
    return "no variants";
  if (names.size() == 1)
    return fmt::format("`{}`", names[0]);
  if (names.size() == 2)
    return fmt::format("`{}` or `{}`", names[0], names[1]);
  std::string list = "one of ";
  for (std::size_t i = 0; i < names.size(); ++i)
    fmt::format_to(std::back_inserter(list), "{}`{}`", i == 0 ? "" : ", ", names[i]);
  return list;
}

std::unexpected<ReadError> missing_field(std::string_view key) {
  return fail(fmt::format("missing field `{}`", key));
}

std::unexpected<ReadError> invalid_type(const nlohmann::json &found, std::string_view expected) {
  return invalid_type_text(describe(found), expected);
}

std::unexpected<ReadError> invalid_type_text(std::string_view found, std::string_view expected) {
  return fail(fmt::format("invalid type: {}, expected {}", found, expected));
}

std::unexpected<ReadError> invalid_value(const nlohmann::json &found, std::string_view expected) {
  return fail(fmt::format("invalid value: {}, expected {}", describe(found), expected));
}

std::unexpected<ReadError> invalid_length(std::size_t length, std::string_view expected) {
  return fail(fmt::format("invalid length {}, expected {}", length, expected));
}

std::unexpected<ReadError> unknown_variant(std::string_view name,
                                           std::span<const std::string_view> names) {
  return fail(fmt::format("unknown variant `{}`, expected {}", name, expected_names(names)));
}

// Keeps the old mode rather than assuming false: when an inner guard ends inside an outer one, the
// flag stays true until the outer ends. Guards must therefore end in reverse order, on the thread
// that made them.
BufferedRead::BufferedRead() noexcept : previous_(buffered_read) { buffered_read = true; }

BufferedRead::~BufferedRead() { buffered_read = previous_; }

bool reading_buffered() noexcept { return buffered_read; }

// With 5 items for a capacity of 3, a plain read gives "invalid length 5, expected fewer elements
// in array" and a buffered one "invalid length 5, expected 3 elements in sequence".
std::unexpected<ReadError> surplus_items(std::size_t length, std::size_t capacity) {
  if (!buffered_read)
    return invalid_length(length, fewer_elements);
  return invalid_length(length, capacity == 1 ? std::string("1 element in sequence")
                                              : fmt::format("{} elements in sequence", capacity));
}

} // namespace format::codec
