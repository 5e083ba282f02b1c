/*
 * Turns JSON parameters into a descriptor whose items come in a fixed order: preset kind, output
 * channels, monochrome flag. Each output array becomes a nested descriptor built by
 * output_channel. Input of the wrong type falls back to a default or is left out, so parameters
 * that are not an object still give the preset and a false flag.
 */
#include "channel_cmds/channel_mixer_descriptor.hpp"

#include <nlohmann/json.hpp>

#include <array>

namespace engine {
namespace {

using nlohmann::json;

// Four percentages [red, green, blue, constant]; a missing or non-numeric element is 0.
psd::Descriptor output_channel(const json &values) {
  static constexpr std::array<std::array<char, 4>, 4> keys{
      {{'R', 'd', ' ', ' '}, {'G', 'r', 'n', ' '}, {'B', 'l', ' ', ' '}, {'C', 'n', 's', 't'}}};
  psd::Descriptor out{"", {'C', 'h', 'M', 'x'}, {}};
  // The position in the array selects the key. [100] is written as 100, 0, 0, 0, and elements
  // after the fourth are ignored.
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const double value = i < values.size() && values[i].is_number() ? values[i].get<double>() : 0.0;
    out.items.emplace_back(psd::descriptor_key(keys[i]),
                           psd::UnitFloat{{'#', 'P', 'r', 'c'}, value});
  }
  return out;
}

} // namespace

psd::Descriptor channel_mixer_to_descriptor(const json &params) {
  psd::Descriptor out{"", {'C', 'h', 'n', 'M'}, {}};
  out.items.emplace_back(psd::text_key("presetKind"),
                         psd::Enumerated{"presetKindType", "presetKindCustom"});
  static constexpr std::array<std::pair<std::array<char, 4>, const char *>, 4> outputs{{
      {{'R', 'd', ' ', ' '}, "red"},
      {{'G', 'r', 'n', ' '}, "green"},
      {{'B', 'l', ' ', ' '}, "blue"},
      {{'G', 'r', 'y', ' '}, "gray"},
  }};
  // An output without an array is omitted altogether, not written as four zeros.
  for (const auto &[code, key] : outputs)
    if (params.is_object())
      if (const auto it = params.find(key); it != params.end() && it->is_array())
        out.items.emplace_back(psd::descriptor_key(code), psd::nest(output_channel(*it)));
  bool monochrome = false;
  if (params.is_object())
    if (const auto it = params.find("monochrome"); it != params.end() && it->is_boolean())
      monochrome = it->get<bool>();
  out.items.emplace_back(psd::descriptor_key({'M', 'n', 'c', 'h'}), monochrome);
  return out;
}

} // namespace engine
