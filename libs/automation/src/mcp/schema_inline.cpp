/*
 * Expands local references inside a JSON schema in place. inline_schema_refs() swaps a reference
 * for a copy of its definition and runs again on the outcome, while inline_members() walks into
 * the keywords that hold subschemas; the two call each other until no known reference is left or
 * the depth limit is hit.
 */
#include "mcp/tool_catalogue.hpp"

#include <array>

namespace automation {
namespace {

// Counts references followed one inside another, not nesting of the schema. A definition that
// refers to itself would otherwise expand forever.
constexpr unsigned kMaxInlineDepth = 32;
constexpr std::string_view kRefPrefix = "#/$defs/";

const nlohmann::json *referenced(const nlohmann::json &schema, const nlohmann::json &defs) {
  const auto ref = schema.find("$ref");
  if (ref == schema.end() || !ref->is_string())
    return nullptr;
  const std::string_view text = ref->get_ref<const std::string &>();
  if (text.size() < kRefPrefix.size() || !text.starts_with(kRefPrefix) || !defs.is_object())
    return nullptr;
  // The rest of the text is one literal key: "#/$defs/Point" looks up "Point", and a further slash
  // would be part of the name.
  const auto found = defs.find(std::string(text.substr(kRefPrefix.size())));
  return found == defs.end() ? nullptr : &*found;
}

void inline_members(nlohmann::json &schema, const nlohmann::json &defs, unsigned depth) {
  // These hold a map from names to schemas, so only the values are visited. Treating the map
  // itself as a schema would mistake a property called "items" or "$ref" for a keyword.
  for (const char *key : {"properties", "patternProperties"}) {
    const auto members = schema.find(key);
    if (members != schema.end() && members->is_object())
      for (auto &[name, value] : members->items())
        inline_schema_refs(value, defs, depth);
  }
  for (const char *key :
       {"additionalProperties", "items", "prefixItems", "anyOf", "oneOf", "allOf", "not"}) {
    const auto member = schema.find(key);
    if (member != schema.end())
      inline_schema_refs(*member, defs, depth);
  }
}

} // namespace

void inline_schema_refs(nlohmann::json &schema, const nlohmann::json &defs, unsigned depth) {
  if (schema.is_boolean() && schema.get<bool>()) {
    schema = nlohmann::json::object();
    return;
  }
  if (schema.is_array()) {
    for (auto &item : schema)
      inline_schema_refs(item, defs, depth);
    return;
  }
  if (!schema.is_object())
    return;
  if (const nlohmann::json *definition =
          depth < kMaxInlineDepth ? referenced(schema, defs) : nullptr) {
    // Works on a copy so that defs stays intact for other references, and merges the neighbouring
    // members before schema is overwritten, since they live in it.
    nlohmann::json copy = *definition;
    if (copy.is_object())
      for (const auto &[key, value] : schema.items())
        if (key != "$ref")
          copy[key] = value;
    schema = std::move(copy);
    inline_schema_refs(schema, defs, depth + 1);
    return;
  }
  // Also reached with an unknown reference or at depth 32; the "$ref" then stays in the schema as
  // it is.
  inline_members(schema, defs, depth);
}

} // namespace automation
