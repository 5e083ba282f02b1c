#pragma once
// Helpers of the preferences.json tests: a document read from a text, its error text without the
// position, and one value of the record by JSON pointer.

#include "app/preferences.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace prefs_testing {

inline std::expected<app::Preferences, app::PreferencesError> load(const std::string &text) {
  return app::load_preferences(text);
}

// The error's text before " at line ...", or "(read)" when the text reads.
inline std::string error_of(const std::string &text) {
  auto read = load(text);
  if (read)
    return "(read)";
  const std::string &full = read.error().text;
  const auto at = full.rfind(" at line ");
  return at == std::string::npos ? full : full.substr(0, at);
}

// The record read from `text`; a failure fails the test and gives null.
inline nlohmann::json record_of(const std::string &text) {
  auto read = load(text);
  EXPECT_TRUE(read) << text << ": " << (read ? "" : read.error().text);
  return read ? app::canonical_record(*read) : nlohmann::json();
}

inline nlohmann::json value_at(const std::string &text, const std::string &pointer) {
  const nlohmann::json record = record_of(text);
  return record.is_null() ? record : record.at(nlohmann::json::json_pointer(pointer));
}

// `value` nested in `levels` arrays: [[[ ... ]]].
inline std::string nested_arrays(int levels, const std::string &value = "0") {
  return std::string(static_cast<std::size_t>(levels), '[') + value +
         std::string(static_cast<std::size_t>(levels), ']');
}

} // namespace prefs_testing
