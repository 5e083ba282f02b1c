#pragma once
// The parameter records of the MCP tools, declared as data: each member's JSON name, type,
// presence and schema description. One declaration serves twice: the tool's input schema (JSON
// Schema 2020-12, named sub-schemas in "$defs") is generated from it, and the call's "arguments"
// are read against it strictly. Reading yields the arguments as a JSON object holding only the
// members that have a value (an optional member given as null is left out, a defaulted member
// that is absent gets its default), or one message in the forms a client can act on ("missing
// field `path`", "invalid type: string \"2\", expected usize", ...). A record is never partly
// read.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace automation {

enum class FieldType : std::uint8_t {
  Text,
  Boolean,
  U8,
  U32,
  U64,
  Usize,
  F64,
  Any,
  TextList,
  F64Pair,       // exactly two numbers
  PointerKind,   // "down", "move" or "up"
  PointerEvents, // any JSON array; described as a list of PointerEvent records
  RunSteps,      // a list of RunParams records
};

enum class Presence : std::uint8_t { Required, Optional, DefaultFalse };

struct FieldSpec {
  std::string_view name;
  FieldType type = FieldType::Text;
  Presence presence = Presence::Optional;
  std::string_view description; // empty: none
};

struct RecordSpec {
  std::string_view name;
  std::span<const FieldSpec> fields;
  std::string_view description; // empty: none
  bool open = false;            // open records accept members they do not declare
};

// The record's schema: "$schema", "title", "$defs" when it refers to named sub-records.
nlohmann::json record_schema(const RecordSpec &record);

// `arguments` may be null (read as {}).
[[nodiscard]] std::expected<nlohmann::json, std::string>
read_record(const RecordSpec &record, const nlohmann::json &arguments);

// The records, by name ("RunParams", "SaveParams", ...); the catalogue and the early checks
// of tool calls use them.
const RecordSpec &run_params_record();
const RecordSpec &batch_params_record();
const RecordSpec *find_record(std::string_view name);

inline constexpr std::string_view kSchemaDialect = "https://json-schema.org/draft/2020-12/schema";

} // namespace automation
