#pragma once
// The reader's error texts, built in one place so every record words them alike.

#include "format/read_error.hpp"

#include <nlohmann/json.hpp>

#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace format::codec {

using Status = std::expected<void, ReadError>;

// The found value as error texts describe it: "integer `5`", "string \"x\"", "map" ...
std::string describe(const nlohmann::json &value);

// "`A`", "`A` or `B`", "one of `A`, `B`, `C`".
std::string expected_names(std::span<const std::string_view> names);

std::unexpected<ReadError> missing_field(std::string_view key);
std::unexpected<ReadError> invalid_type(const nlohmann::json &found, std::string_view expected);
std::unexpected<ReadError> invalid_type_text(std::string_view found, std::string_view expected);
std::unexpected<ReadError> invalid_value(const nlohmann::json &found, std::string_view expected);
std::unexpected<ReadError> invalid_length(std::size_t length, std::string_view expected);
std::unexpected<ReadError> unknown_variant(std::string_view name,
                                           std::span<const std::string_view> names);

inline constexpr std::string_view fewer_elements = "fewer elements in array";

// A layer's content, and every record inside it, is read from a buffered copy of its part of
// the tree. Two rules differ there: an array with surplus items fails expecting "{n} elements in
// sequence" (n the items the record holds) rather than "fewer elements in array", and a unit
// enumeration given as a one-key map may hold an empty map as well as null. A reader of the
// content holds a `BufferedRead` while it reads; the mode is per thread and nests.
class [[nodiscard]] BufferedRead {
public:
  BufferedRead() noexcept;
  ~BufferedRead();
  BufferedRead(const BufferedRead &) = delete;
  BufferedRead &operator=(const BufferedRead &) = delete;

private:
  bool previous_;
};

bool reading_buffered() noexcept;

// The error for an array of `length` items where `capacity` is the most the record takes.
std::unexpected<ReadError> surplus_items(std::size_t length, std::size_t capacity);

} // namespace format::codec
