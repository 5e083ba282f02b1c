/*
 * Turns a record's field table into the JSON Schema of its parameters. record_schema starts an
 * empty set of shared definitions and passes it by reference through object_schema, field_schema
 * and type_schema, so a field that needs another record or an enumeration adds the definition
 * there and refers to it by `$ref`. The set is attached to the root at the end, since those
 * references are paths from the root.
 */
#include "automation/mcp_records.hpp"

#include "mcp/record_catalogue.hpp"

#include <nlohmann/json.hpp>

namespace automation {
namespace {

using Json = nlohmann::json;

Json object_schema(const RecordSpec &record, Json &defs);

Json ref_to(std::string_view name) { return Json{{"$ref", "#/$defs/" + std::string(name)}}; }

Json unsigned_schema(std::string_view format) {
  return Json{{"format", format}, {"minimum", 0}, {"type", "integer"}};
}

// The name is taken before the fields are walked, and the finished schema replaces the null, so a
// record used twice is built once.
void define(Json &defs, const RecordSpec &record) {
  if (defs.contains(record.name))
    return;
  defs[std::string(record.name)] = nullptr; // a record that refers to itself stops here
  Json schema = object_schema(record, defs);
  defs[std::string(record.name)] = std::move(schema);
}

Json type_schema(FieldType type, Json &defs) {
  switch (type) {
  case FieldType::Text:
    return Json{{"type", "string"}};
  case FieldType::Boolean:
    return Json{{"type", "boolean"}};
  case FieldType::U8: {
    Json schema = unsigned_schema("uint8");
    schema["maximum"] = 255;
    return schema;
  }
  case FieldType::U32:
    return unsigned_schema("uint32");
  case FieldType::U64:
    return unsigned_schema("uint64");
  case FieldType::Usize:
    return unsigned_schema("uint");
  case FieldType::F64:
    return Json{{"format", "double"}, {"type", "number"}};
  case FieldType::Any:
    return true;
  case FieldType::TextList:
    return Json{{"items", {{"type", "string"}}}, {"type", "array"}};
  case FieldType::F64Pair:
    return Json{{"items", {{"format", "double"}, {"type", "number"}}},
                {"maxItems", 2},
                {"minItems", 2},
                {"type", "array"}};
  case FieldType::PointerKind:
    defs["PointerKind"] = Json{{"enum", {"down", "move", "up"}}, {"type", "string"}};
    return ref_to("PointerKind");
  case FieldType::PointerEvents:
    // The name in the `$ref` below must equal the `name` of the record passed here, or the
    // reference would point at nothing; the same holds for RunParams.
    define(defs, pointer_event_record());
    return Json{{"items", ref_to("PointerEvent")}, {"type", "array"}};
  case FieldType::RunSteps:
    define(defs, run_params_record());
    return Json{{"items", ref_to("RunParams")}, {"type", "array"}};
  }
  return true;
}

bool allows_null(const Json &schema) {
  const auto type = schema.find("type");
  if (type == schema.end())
    return false;
  if (type->is_string())
    return *type == "null";
  return type->is_array() && std::find(type->begin(), type->end(), "null") != type->end();
}

// Adds null to what a schema accepts. `true` already takes it, a `type` of "integer" becomes
// ["integer", "null"], and a schema without `type`, such as a `$ref`, is wrapped in `anyOf`.
Json nullable(Json schema) {
  if (schema.is_boolean() || allows_null(schema))
    return schema;
  const auto type = schema.find("type");
  if (type != schema.end() && type->is_string()) {
    *type = Json::array({*type, "null"});
    return schema;
  }
  if (type != schema.end() && type->is_array()) {
    type->push_back("null");
    return schema;
  }
  return Json{{"anyOf", Json::array({std::move(schema), Json{{"type", "null"}}})}};
}

// Setting a member on the schema `true` first makes it the empty object.
Json &as_object(Json &schema) {
  if (!schema.is_object())
    schema = Json::object();
  return schema;
}

Json field_schema(const FieldSpec &field, Json &defs) {
  Json schema = type_schema(field.type, defs);
  // Null is added before the description and the default, so for a `$ref` those two end up beside
  // `anyOf`, not inside its first branch.
  if (field.presence == Presence::Optional)
    schema = nullable(std::move(schema));
  if (!field.description.empty())
    as_object(schema)["description"] = field.description;
  if (field.presence == Presence::Optional)
    as_object(schema)["default"] = nullptr;
  else if (field.presence == Presence::DefaultFalse)
    as_object(schema)["default"] = false;
  return schema;
}

Json object_schema(const RecordSpec &record, Json &defs) {
  Json schema{{"type", "object"}};
  if (!record.open)
    schema["additionalProperties"] = false;
  if (!record.description.empty())
    schema["description"] = record.description;
  for (const FieldSpec &field : record.fields) {
    schema["properties"][std::string(field.name)] = field_schema(field, defs);
    // The `required` list is created by the first required field, so a record with none has no
    // such key.
    if (field.presence == Presence::Required)
      schema["required"].push_back(field.name);
  }
  return schema;
}

} // namespace

Json record_schema(const RecordSpec &record) {
  Json defs = Json::object();
  Json schema = object_schema(record, defs);
  schema["$schema"] = kSchemaDialect;
  schema["title"] = record.name;
  if (!defs.empty())
    schema["$defs"] = std::move(defs);
  return schema;
}

} // namespace automation
