#include "preset_store/preset_file.hpp"

#include "codecs/bounded_json.hpp"
#include "settings/preset_file.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace engine {

std::expected<nlohmann::json, std::string> read_preset_file(const nlohmann::json &data) {
  nlohmann::json document;
  if (data.is_string()) {
    // The text comes from outside: a number beyond a double or a run of '[' is refused, not
    // thrown or recursed into.
    auto parsed = codecs::parse_bounded_json(data.get_ref<const std::string &>());
    if (!parsed)
      return std::unexpected(fmt::format("not a preset file: {}", parsed.error().what));
    document = std::move(*parsed);
  } else {
    document = data;
  }
  auto read = settings::deserialize_preset_file(document);
  if (!read)
    return std::unexpected(fmt::format("not a preset file: {}", read.error().text));
  if ((*read)["format"] != "lumivandre-presets")
    return std::unexpected(
        fmt::format("not a preset file (format `{}`)", (*read)["format"].get<std::string>()));
  return std::move(*read);
}

} // namespace engine
