#pragma once
// Helpers shared by the record tests: reading a record from JSON text, writing it back as
// compact text, and running its number check from a start path.

#include "codec/codec.hpp"

#include <nlohmann/json.hpp>

#include <string>

namespace format_test {

template <class T> std::expected<T, format::ReadError> read_json_text(const std::string &text) {
  return format::codec::read_value<T>(nlohmann::json::parse(text));
}

template <class T> std::string written_text(const T &value) {
  return format::codec::encode(value).dump();
}

// The value written, parsed back into the reading tree (keys in ascending order).
template <class T> nlohmann::json written_tree(const T &value) {
  return nlohmann::json::parse(format::codec::encode(value).dump());
}

template <class T> format::CheckResult check_at(const T &value, std::string start) {
  format::CheckPath path(std::move(start));
  return format::codec::check(value, path);
}

inline format::CheckResult fails_at(std::string path) {
  return std::unexpected(format::ValidationFailure{std::move(path)});
}

} // namespace format_test
