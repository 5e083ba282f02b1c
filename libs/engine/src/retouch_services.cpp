// What the command road uses of the retouching commands.

#include "engine/edit_target.hpp"

#include <nlohmann/json.hpp>

namespace engine {

EditTarget parse_edit_target(const nlohmann::json &params) {
  if (!params.is_object())
    return {};
  const auto it = params.find("target");
  if (it == params.end())
    return {};
  if (it->is_string()) {
    const auto &text = it->get_ref<const std::string &>();
    if (text == "mask")
      return {EditTarget::Kind::LayerMask, 0};
    if (text == "quickMask")
      return {EditTarget::Kind::QuickMask, 0};
    return {};
  }
  if (it->is_object()) {
    const auto channel = it->find("channel");
    if (channel != it->end() && channel->is_number_unsigned())
      return {EditTarget::Kind::Channel, channel->get<std::uint64_t>()};
    if (channel != it->end() && channel->is_number_integer() && channel->get<std::int64_t>() >= 0)
      return {EditTarget::Kind::Channel, static_cast<std::uint64_t>(channel->get<std::int64_t>())};
  }
  return {};
}

} // namespace engine
