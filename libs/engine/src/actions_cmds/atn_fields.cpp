/*
 * Reads values out of a descriptor's item list and translates them into the numbers, names and
 * colour text that engine commands take. The typed readers find their item through atn_find_item
 * and then check what kind of value it holds, and atn_read_fields drives them from a field table
 * to build one JSON object. Absence and failure are kept apart on the way: a missing item only
 * drops its parameter, while an enumerated value or colour that is present but has no translation
 * ends the read with none.
 */
#include "actions_cmds/atn_fields.hpp"

#include "settings/unicode_text.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>

#include <bit>
#include <cmath>
#include <cstdint>

namespace engine {
namespace {

using nlohmann::json;

// A big-endian signed integer as wide as Int, as "long" and "comp" values store it.
template <class Int> std::optional<double> raw_integer(const psd::RawValue &raw) {
  // The size must match exactly; a shorter or longer value is rejected rather than padded or cut.
  if (raw.bytes.size() != sizeof(Int))
    return std::nullopt;
  // The bytes are gathered in an unsigned type so that the shifts cannot overflow a signed one,
  // and the sign appears only in the final bit_cast. For example, FF FF FF FE becomes 0xFFFFFFFE
  // and then -2. A 64-bit value beyond 2^53 may be rounded when it becomes a double.
  std::make_unsigned_t<Int> bits = 0;
  for (const std::uint8_t byte : raw.bytes)
    bits = static_cast<std::make_unsigned_t<Int>>((bits << 8) | byte);
  return static_cast<double>(std::bit_cast<Int>(bits));
}

// The unit of a UnitFloat is dropped, so 50 percent and 50 pixels both read as 50. Integers arrive
// as raw bytes and are decoded by their type tag; any other raw type, and a boolean, gives none.
std::optional<double> number_of(const psd::DescriptorValue &value) {
  std::optional<double> number;
  if (const auto *d = std::get_if<double>(&value))
    number = *d;
  else if (const auto *unit = std::get_if<psd::UnitFloat>(&value))
    number = unit->value;
  else if (const auto *raw = std::get_if<psd::RawValue>(&value)) {
    const std::string_view type(raw->type.data(), raw->type.size());
    if (type == "long")
      number = raw_integer<std::int32_t>(*raw);
    else if (type == "comp")
      number = raw_integer<std::int64_t>(*raw);
  }
  // JSON has no notation for infinity or NaN, so such a value is treated as if it were not a
  // number.
  if (number && !std::isfinite(*number))
    return std::nullopt;
  return number;
}

// Ids are written here without trailing blanks, as in "H" and "Clr", because
// atn_blend_name_for_code compares them exactly. Its caller has to trim first.
constexpr AtnCode kBlendModes[] = {{"Nrml", "Normal"},
                                   {"Dslv", "Dissolve"},
                                   {"Drkn", "Darken"},
                                   {"Mltp", "Multiply"},
                                   {"CBrn", "Color Burn"},
                                   {"linearBurn", "Linear Burn"},
                                   {"darkerColor", "Darker Color"},
                                   {"Lghn", "Lighten"},
                                   {"Scrn", "Screen"},
                                   {"CDdg", "Color Dodge"},
                                   {"linearDodge", "Linear Dodge (Add)"},
                                   {"lighterColor", "Lighter Color"},
                                   {"Ovrl", "Overlay"},
                                   {"SftL", "Soft Light"},
                                   {"HrdL", "Hard Light"},
                                   {"vividLight", "Vivid Light"},
                                   {"linearLight", "Linear Light"},
                                   {"pinLight", "Pin Light"},
                                   {"hardMix", "Hard Mix"},
                                   {"Dfrn", "Difference"},
                                   {"Xclu", "Exclusion"},
                                   {"blendSubtraction", "Subtract"},
                                   {"blendDivide", "Divide"},
                                   {"H", "Hue"},
                                   {"Strt", "Saturation"},
                                   {"Clr", "Color"},
                                   {"Lmns", "Luminosity"},
                                   {"PsTh", "Pass Through"}};

// Clamping comes before the cast because converting a double outside the range of int is
// undefined. So -3 gives 0, 300 gives 255 and 127.5 rounds up to 128.
int channel_byte(double value) {
  return static_cast<int>(std::clamp(std::round(value), 0.0, 255.0));
}

std::string hex_text(double r, double g, double b) {
  return fmt::format("#{:02x}{:02x}{:02x}", channel_byte(r), channel_byte(g), channel_byte(b));
}

// The six-sector HSB model: hue in degrees, saturation and brightness in percent.
std::string hsb_hex(double hue, double saturation, double brightness) {
  // fmod keeps the sign of the hue, so -30 stays -30 and needs the added 360 to become 330.
  double h = std::fmod(hue, 360.0);
  if (h < 0)
    h += 360.0;
  const double s = std::clamp(saturation / 100.0, 0.0, 1.0);
  const double v = std::clamp(brightness / 100.0, 0.0, 1.0);
  // Worked through for hue 210, saturation 50 and brightness 80: c is 0.4, sector 3.5, x 0.2 and m
  // 0.4. Case 3 gives green 0.2 and blue 0.4, and adding m makes 0.4, 0.6 and 0.8, which is
  // "#6699cc".
  const double c = v * s;
  const double sector = h / 60.0;
  const double x = c * (1.0 - std::abs(std::fmod(sector, 2.0) - 1.0));
  const double m = v - c;
  double r = 0, g = 0, b = 0;
  // The remainder matters when a tiny negative hue plus 360 rounds to exactly 360: sector 6 then
  // wraps to case 0, which is red.
  switch (static_cast<int>(sector) % 6) {
  case 0:
    r = c, g = x;
    break;
  case 1:
    r = x, g = c;
    break;
  case 2:
    g = c, b = x;
    break;
  case 3:
    g = x, b = c;
    break;
  case 4:
    r = x, b = c;
    break;
  default:
    r = c, b = x;
    break;
  }
  return hex_text((r + m) * 255.0, (g + m) * 255.0, (b + m) * 255.0);
}

} // namespace

std::optional<std::string_view> atn_blend_name_for_code(std::string_view value) {
  for (const AtnCode &code : kBlendModes)
    if (code.photoshop == value)
      return code.engine;
  return std::nullopt;
}

std::optional<std::string_view> atn_code_name(std::span<const AtnCode> codes,
                                              const std::string &value) {
  const std::string wanted = atn_key_text(value);
  for (const AtnCode &code : codes)
    if (atn_key_text(code.photoshop) == wanted)
      return code.engine;
  return std::nullopt;
}

std::optional<std::string> atn_color_hex(const AtnItems &items) {
  const auto red = atn_number(items, "Rd  ");
  const auto green = atn_number(items, "Grn ");
  const auto blue = atn_number(items, "Bl  ");
  // A model is used only when all its components are readable; with one missing, the next model is
  // tried.
  if (red && green && blue)
    return hex_text(*red, *green, *blue);
  const auto hue = atn_number(items, "H   ");
  const auto saturation = atn_number(items, "Strt");
  const auto brightness = atn_number(items, "Brgh");
  if (hue && saturation && brightness)
    return hsb_hex(*hue, *saturation, *brightness);
  // The grey value counts towards black: 0 gives "#ffffff", 100 gives "#000000", and 40 gives 255
  // - 102 = 153, or "#999999".
  if (const auto grey = atn_number(items, "Gry "))
    return hex_text(255.0 - 2.55 * *grey, 255.0 - 2.55 * *grey, 255.0 - 2.55 * *grey);
  return std::nullopt;
}

std::optional<std::optional<std::string>> atn_color_item(const AtnItems &items,
                                                         std::string_view key) {
  using Colour = std::optional<std::string>;
  const psd::DescriptorValue *value = atn_find_item(items, key);
  // std::in_place makes the outer optional hold a value even when the colour inside is empty. That
  // is how a caller tells a colour that cannot be read from an item that is not a colour. A nested
  // descriptor with a null pointer counts as unreadable.
  if (const auto *nested = value ? std::get_if<psd::NestedDescriptor>(value) : nullptr)
    return std::optional<Colour>(std::in_place,
                                 nested->value ? atn_color_hex(nested->value->items) : Colour());
  // A global object is kept as its bytes: a colour there cannot be read, so it does not convert.
  const auto *raw = value ? std::get_if<psd::RawValue>(value) : nullptr;
  if (raw && std::string_view(raw->type.data(), raw->type.size()) == "GlbO")
    return std::optional<Colour>(std::in_place);
  return std::nullopt;
}

std::string atn_key_text(std::string_view text) {
  const std::string_view trimmed = settings::trim_unicode_space(text);
  if (trimmed.empty())
    return {};
  // Only the end is taken from the trimmed view, so leading white space is kept: " Rd  " gives 1 +
  // 2 = 3 characters, " Rd".
  const auto end = static_cast<std::size_t>(trimmed.data() - text.data()) + trimmed.size();
  return std::string(text.substr(0, end));
}

// The pointer refers into `items`, so it must not be used after that list changes or is destroyed.
// When a key occurs twice, the first item wins even if only the second is of the kind the caller
// wants.
const psd::DescriptorValue *atn_find_item(const AtnItems &items, std::string_view key) {
  for (const auto &[item_key, value] : items)
    if (item_key.text == key && (key.size() == 4 || !item_key.four_char))
      return &value;
  return nullptr;
}

std::optional<double> atn_number(const AtnItems &items, std::string_view key) {
  const psd::DescriptorValue *value = atn_find_item(items, key);
  return value ? number_of(*value) : std::nullopt;
}

std::optional<json> atn_read_fields(const AtnItems &items, std::span<const AtnField> fields) {
  // Starting from an object means that a read with no matching items gives {} and not JSON null.
  json params = json::object();
  for (const AtnField &field : fields) {
    const psd::DescriptorValue *value = atn_find_item(items, field.key);
    if (!value)
      continue;
    const std::string param(field.param);
    switch (field.kind) {
    case AtnFieldKind::Number:
      if (const auto number = number_of(*value))
        params[param] = *number;
      break;
    case AtnFieldKind::Boolean:
      if (const bool *flag = std::get_if<bool>(value))
        params[param] = *flag;
      break;
    case AtnFieldKind::BlendMode:
      if (const auto *enumerated = std::get_if<psd::Enumerated>(value)) {
        // Trimming turns a stored "H   " into the "H" that the blend table holds.
        const auto name = atn_blend_name_for_code(atn_key_text(enumerated->value));
        if (!name)
          return std::nullopt;
        params[param] = std::string(*name);
      }
      break;
    case AtnFieldKind::Color:
      if (const auto color = atn_color_item(items, field.key)) {
        if (!*color)
          return std::nullopt;
        params[param] = **color;
      }
      break;
    case AtnFieldKind::Enumerated:
      if (const auto *enumerated = std::get_if<psd::Enumerated>(value)) {
        const auto name = atn_code_name(field.codes, enumerated->value);
        // Leaving the parameter out instead would run the command without a setting that the step
        // did record, so the whole read is given up.
        if (!name)
          return std::nullopt;
        params[param] = std::string(*name);
      }
      break;
    }
  }
  return params;
}

} // namespace engine
