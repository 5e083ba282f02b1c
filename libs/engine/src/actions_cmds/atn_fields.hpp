#pragma once
// Reading the items of a Photoshop action step's descriptor: key text, typed lookups by key and
// the table-driven reading of simple events into JSON parameters. Nothing here fails: a value
// that is not there (or not of the kind asked for) is none, and the converter decides whether
// that leaves a parameter out or refuses the step.

#include "psd/descriptor.hpp"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

using AtnItems = std::vector<std::pair<psd::DescriptorKey, psd::DescriptorValue>>;

// A key or an OSType read as text: trailing Unicode white space removed ("Rd  " reads "Rd").
std::string atn_key_text(std::string_view text);

// The first item whose key is `key` byte for byte (a 4-byte key also matches a 4-character
// code), whatever its kind; null when there is none.
const psd::DescriptorValue *atn_find_item(const AtnItems &items, std::string_view key);

// The first item with `key` as a finite number ("doub", "UntF", "long", "comp").
std::optional<double> atn_number(const AtnItems &items, std::string_view key);

// A Photoshop value ID (without trailing blanks) and the engine's name for it.
struct AtnCode {
  std::string_view photoshop;
  std::string_view engine;
};

// The engine's name for a Photoshop value id, by the first code whose id matches it with trailing
// white space ignored on both sides.
std::optional<std::string_view> atn_code_name(std::span<const AtnCode> codes,
                                              const std::string &value);

// Colour reads a colour descriptor as "#rrggbb" text; BlendMode an enumerated blend mode as the
// engine's display name.
enum class AtnFieldKind { Number, Boolean, Enumerated, BlendMode, Color };

// One parameter of a simple event: the descriptor key, the JSON parameter, how it is read, and
// for an enumerated value the codes it may take.
struct AtnField {
  std::string_view key;
  std::string_view param;
  AtnFieldKind kind = AtnFieldKind::Number;
  std::span<const AtnCode> codes{};
};

// The engine's display name of a Photoshop blend mode value id ("Mltp" gives "Multiply").
std::optional<std::string_view> atn_blend_name_for_code(std::string_view value);

// A colour descriptor's items as lower-case "#rrggbb" text: from "Rd  ", "Grn ", "Bl  ", else
// from hue, saturation and brightness, else from a grey percentage; none without any of them.
std::optional<std::string> atn_color_hex(const AtnItems &items);

// The colour of the first item with `key`: none when it is missing or of another kind, an
// unexpected value when it is a colour that does not convert.
std::optional<std::optional<std::string>> atn_color_item(const AtnItems &items,
                                                         std::string_view key);

// The parameters the fields give, in table order; a missing item or one of another kind leaves
// its parameter out; an enumerated value without a code or a colour that does not convert makes
// the whole read none.
std::optional<nlohmann::json> atn_read_fields(const AtnItems &items,
                                              std::span<const AtnField> fields);

} // namespace engine
