#include "preset_store/preset_file.hpp"

#include "settings/preset_file.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace engine {

std::expected<nlohmann::json, std::string> read_preset_file(const nlohmann::json &data) {
  nlohmann::json document;
  if (data.is_string()) {
    try {
      document = nlohmann::json::parse(data.get_ref<const std::string &>());
    } catch (const nlohmann::json::parse_error &error) {
      return std::unexpected(fmt::format("not a preset file: {}", error.what()));
    }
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
