#pragma once
// A JSON value shared by its copies until one of them is changed: every engine starts with the
// same built-in brush presets, and copying that list for each engine (and each snapshot of its
// preset record) costs more than the rest of starting one. Reading never copies; `edit` gives a
// value of this copy's own, cloning it first when another copy still holds it.
//
// A plain value otherwise: equality compares the JSON. A default value is JSON null.

#include <nlohmann/json_fwd.hpp>

#include <memory>

namespace engine {

class SharedJson {
public:
  SharedJson() noexcept = default;
  explicit SharedJson(nlohmann::json value);

  static SharedJson array();

  // JSON null when nothing is held.
  [[nodiscard]] const nlohmann::json &json() const noexcept;
  // The value to change in place; a reference taken before a copy is made must not be kept.
  [[nodiscard]] nlohmann::json &edit();

  friend bool operator==(const SharedJson &a, const SharedJson &b) noexcept;

private:
  std::shared_ptr<nlohmann::json> value_;
};

} // namespace engine
