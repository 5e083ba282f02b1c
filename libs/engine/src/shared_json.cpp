#include "engine/shared_json.hpp"

#include <nlohmann/json.hpp>

namespace engine {

SharedJson::SharedJson(nlohmann::json value)
    : value_(std::make_shared<nlohmann::json>(std::move(value))) {}

SharedJson SharedJson::array() { return SharedJson(nlohmann::json::array()); }

const nlohmann::json &SharedJson::json() const noexcept {
  static const nlohmann::json null_value;
  return value_ ? *value_ : null_value;
}

nlohmann::json &SharedJson::edit() {
  if (!value_)
    value_ = std::make_shared<nlohmann::json>();
  else if (value_.use_count() > 1)
    value_ = std::make_shared<nlohmann::json>(*value_);
  return *value_;
}

bool operator==(const SharedJson &a, const SharedJson &b) noexcept {
  return a.value_ == b.value_ || a.json() == b.json();
}

} // namespace engine
