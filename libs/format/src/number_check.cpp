/*
 * Looks for the first non-finite number in a value and reports the path to it. CheckPath is one
 * growing string: each step is appended, and the returned Scope is given the length from before
 * it, so nested checks share the string and failure copies it out.
 */
#include "format/number_check.hpp"

#include <nlohmann/json.hpp>

#include <cmath>
#include <fmt/format.h>

namespace format {

CheckPath::Scope CheckPath::key(std::string_view key) {
  const std::size_t length = text_.size();
  text_ += '.';
  text_ += key;
  return Scope(*this, length);
}

CheckPath::Scope CheckPath::index(std::size_t index) {
  const std::size_t length = text_.size();
  fmt::format_to(std::back_inserter(text_), "[{}]", index);
  return Scope(*this, length);
}

// Quoting keeps a key such as a.b apart from two steps. Invalid UTF-8 is replaced, because the
// strict handler would throw.
CheckPath::Scope CheckPath::json_member(std::string_view key) {
  const std::size_t length = text_.size();
  text_ += '.';
  text_ += nlohmann::json(std::string(key))
               .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return Scope(*this, length);
}

// Drops the dot left by the first key, so .layers[0] is reported as layers[0].
ValidationFailure CheckPath::failure() const {
  const std::size_t start = text_.find_first_not_of('.');
  return ValidationFailure{start == std::string::npos ? std::string() : text_.substr(start)};
}

CheckResult test_f32(float value, const CheckPath &path) {
  if (std::isfinite(value))
    return {};
  return std::unexpected(path.failure());
}

CheckResult test_f64(double value, const CheckPath &path) {
  if (std::isfinite(value))
    return {};
  return std::unexpected(path.failure());
}

// Integers, strings, booleans and null fall through to success, as they cannot be NaN or infinite.
CheckResult check_free_json(const nlohmann::json &value, CheckPath &path) {
  if (value.is_number_float())
    return test_f64(value.get<double>(), path);
  if (value.is_array()) {
    for (std::size_t i = 0; i < value.size(); ++i) {
      auto scope = path.index(i);
      if (auto checked = check_free_json(value[i], path); !checked)
        return checked;
    }
    return {};
  }
  if (value.is_object()) {
    // The tree's objects keep their members in ascending key order already.
    for (auto it = value.begin(); it != value.end(); ++it) {
      auto scope = path.json_member(it.key());
      if (auto checked = check_free_json(it.value(), path); !checked)
        return checked;
    }
  }
  return {};
}

} // namespace format
