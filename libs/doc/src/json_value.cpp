#include "doc/json_value.hpp"

#include <nlohmann/json.hpp>

#include <utility>

namespace doc {

namespace {

const nlohmann::json &null_json() noexcept {
  static const nlohmann::json null;
  return null;
}

} // namespace

JsonValue::JsonValue() noexcept = default;

JsonValue::JsonValue(nlohmann::json value)
    : value_(std::make_unique<nlohmann::json>(std::move(value))) {}

JsonValue::JsonValue(const JsonValue &other)
    : value_(other.value_ ? std::make_unique<nlohmann::json>(*other.value_) : nullptr) {}

JsonValue::JsonValue(JsonValue &&other) noexcept = default;

JsonValue &JsonValue::operator=(const JsonValue &other) {
  if (this != &other)
    value_ = other.value_ ? std::make_unique<nlohmann::json>(*other.value_) : nullptr;
  return *this;
}

JsonValue &JsonValue::operator=(JsonValue &&other) noexcept = default;

JsonValue::~JsonValue() = default;

JsonValue JsonValue::array() { return JsonValue(nlohmann::json::array()); }

JsonValue JsonValue::object() { return JsonValue(nlohmann::json::object()); }

const nlohmann::json &JsonValue::json() const noexcept { return value_ ? *value_ : null_json(); }

nlohmann::json &JsonValue::json() {
  if (!value_)
    value_ = std::make_unique<nlohmann::json>();
  return *value_;
}

bool operator==(const JsonValue &a, const JsonValue &b) noexcept { return a.json() == b.json(); }

} // namespace doc
