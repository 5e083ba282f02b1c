#pragma once
// The Photoshop action events the action-file import turns into engine steps, in table order
// (the first row that matches an event wins): each row's event code and string id, its title,
// and how its descriptor becomes steps. Events without a row stay Photoshop steps.

#include "engine/action.hpp"

#include "actions_cmds/atn_fields.hpp"

#include "psd/descriptor.hpp"

#include <expected>
#include <span>
#include <string_view>
#include <vector>

namespace engine {

// An event whose descriptor does not convert; `load_disabled` loads its Photoshop step
// switched off.
struct AtnRefusal {
  bool load_disabled = false;
};

using AtnImport = std::expected<std::vector<ActionStep>, AtnRefusal>;

struct AtnEventSpec {
  std::string_view code;      // four characters, blanks kept; empty when known only by its id
  std::string_view string_id; // never empty
  std::string_view title;
  std::string_view command;           // the step a simple event becomes
  std::span<const AtnField> fields{}; // its parameters
  // Events that are not simple convert themselves; null reads `fields` into one `command` step.
  AtnImport (*import_steps)(const psd::Descriptor &) = nullptr;
  // An adjustment applied to pixels: Photoshop's default preset gives no parameters.
  bool adjustment = false;
};

// The row of an event given as its text (a code's four characters or a string id): by code
// (trailing white space ignored) or by id, then, for a code, through the aliases of a few codes.
const AtnEventSpec *find_atn_event(std::string_view event, bool code);

// The steps of a step's descriptor (a step stored without one reads as an empty descriptor).
AtnImport atn_import_event(const AtnEventSpec &row, const psd::Descriptor &descriptor);

} // namespace engine
