#pragma once
// Reading recorded action files (.atn, version 16): one named set of actions, each a named list
// of steps, each step an event (a string id or a four-character code), a display name, flags
// and an optional descriptor with the event's settings. Interpreting events is left to the
// action import. The colour index, the expanded flags and a step's dialog options byte are read
// past and not kept. Announced counts are trusted only once the bytes they need are there (15
// per action, 20 per step) and are capped (10,000 actions, 100,000 steps per action); bytes
// after the last action are a warning, never an error.

#include "psd/cursor.hpp"
#include "psd/descriptor.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace psd {

struct AtnEvent {
  enum class Kind : std::uint8_t { Text, Code };
  Kind kind = Kind::Code;
  std::string text; // Text: the string id; Code: the four bytes as stored
};

struct AtnStep {
  AtnEvent event;
  std::string name;
  std::optional<Descriptor> descriptor;
  // The descriptor's bytes exactly as stored (no version word), for writing the step back.
  std::vector<std::uint8_t> descriptor_bytes;
  bool enabled = true;
  bool show_dialog = false;
};

struct AtnAction {
  std::u16string name; // as stored, trailing NUL units included
  std::uint16_t function_key = 0;
  bool shift = false;
  bool command = false;
  std::vector<AtnStep> steps;
};

struct AtnSet {
  std::u16string name; // as stored
  std::vector<AtnAction> actions;
  std::vector<std::string> warnings;
};

[[nodiscard]] PsdResult<AtnSet> read_atn(std::span<const std::uint8_t> bytes);
// A u32 byte length and the bytes, as UTF-8 with invalid sequences replaced.
[[nodiscard]] PsdResult<std::string> read_atn_string(PsdCursor &cursor);

} // namespace psd
