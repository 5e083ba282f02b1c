#pragma once
// The first item of a reference value ("obj ") in an action step's descriptor, the part every
// converter looks at: its form, its class and what the form carries. The descriptor reader keeps
// references as their bytes; this reads them.

#include "psd/descriptor.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace engine {

struct AtnReferenceItem {
  std::string form;     // "Clss", "prop", "Enmr", "rele", "Idnt", "indx" or "name"
  std::string class_id; // as key text
  // The enumerated value id or the property key (as key text), or the name item's text.
  std::string value;
  std::int32_t offset = 0; // "rele"
};

// The first item of a reference value; none for another kind of value, an empty reference or
// bytes that do not read.
std::optional<AtnReferenceItem> atn_first_reference_item(const psd::DescriptorValue *value);

// The first items of a reference, or of each reference of a list of references, in order (none
// for an empty reference); none for another kind of value, a list holding other kinds or bytes
// that do not read.
std::optional<std::vector<std::optional<AtnReferenceItem>>>
atn_reference_list(const psd::DescriptorValue *value);

// The class id (as key text) of a class value ("type"); none for another kind of value.
std::optional<std::string> atn_class_value(const psd::DescriptorValue *value);

// The layer a reference item names as layer parameters: {"layer": name} for a name item, {} for
// the target layer, {"layer": "Background"} for the background property; none otherwise.
std::optional<nlohmann::json> atn_layer_target_params(const AtnReferenceItem &item);

} // namespace engine
