// Fuzzes the parse of outside JSON: it must never throw or overflow the stack, and whatever it
// accepts must survive the recursive uses (copy, compare, write) that a deeper value would not.

#include "codecs/bounded_json.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char *>(data), size);
  const bool strict = size > 0 && data[0] % 2 == 1;
  const auto parsed = codecs::parse_bounded_json(text, {.refuse_repeated_keys = strict});
  if (!parsed) {
    if (parsed.error().what.empty())
      __builtin_trap();
    return 0;
  }
  const nlohmann::json copy = *parsed;
  if (copy != *parsed)
    __builtin_trap();
  const auto again = codecs::parse_bounded_json(copy.dump());
  if (!again || *again != copy)
    __builtin_trap();
  return 0;
}
