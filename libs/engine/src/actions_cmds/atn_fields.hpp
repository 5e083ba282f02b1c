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

enum class AtnFieldKind { Number, Boolean, Enumerated };

// One parameter of a simple event: the descriptor key, the JSON parameter, how it is read, and
// for an enumerated value the codes it may take.
struct AtnField {
  std::string_view key;
  std::string_view param;
  AtnFieldKind kind = AtnFieldKind::Number;
  std::span<const AtnCode> codes{};
};

// The parameters the fields give, in table order; a missing item or one of another kind leaves
// its parameter out, an enumerated value without a code makes the whole read none.
std::optional<nlohmann::json> atn_read_fields(const AtnItems &items,
                                              std::span<const AtnField> fields);

} // namespace engine
