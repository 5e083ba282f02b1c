#pragma once
// A JSON value held by a document record (variables, measurement marks, smart-filter parameters,
// style attributes, file options). The records carry such values through without looking inside,
// so the value is kept behind a pointer and this header needs only the forward declarations:
// code that reads or edits the value includes <nlohmann/json.hpp> itself and uses `json()`.
//
// A plain value: copies are deep, equality compares the JSON. A default or moved-from value is
// JSON null and holds no allocation.

#include <nlohmann/json_fwd.hpp>

#include <memory>

namespace doc {

class JsonValue {
public:
  JsonValue() noexcept;
  explicit JsonValue(nlohmann::json value);
  JsonValue(const JsonValue &other);
  JsonValue(JsonValue &&other) noexcept;
  JsonValue &operator=(const JsonValue &other);
  JsonValue &operator=(JsonValue &&other) noexcept;
  ~JsonValue();

  static JsonValue array();
  static JsonValue object();

  const nlohmann::json &json() const noexcept;
  nlohmann::json &json();

  friend bool operator==(const JsonValue &a, const JsonValue &b) noexcept;

private:
  std::unique_ptr<nlohmann::json> value_; // null stands for JSON null
};

} // namespace doc
