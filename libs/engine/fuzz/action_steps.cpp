// Fuzzes the readers of recorded actions and step lists over any JSON text: they answer a value
// or an error, never crash.

#include "engine/action.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const auto value = nlohmann::json::parse(data, data + size, nullptr, false);
  if (value.is_discarded())
    return 0;
  (void)engine::action_steps_from_json(value, "fuzz");
  (void)engine::action_from_json(value);
  if (value.is_array())
    for (const auto &element : value)
      (void)engine::action_from_json(element);
  return 0;
}
