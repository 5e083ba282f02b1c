#pragma once
// One row of the command catalogue: every fact about one command, declared once, as a constant.
//
// Rows live with their family (src/<family>_cmds/, one function per group of related commands)
// and are listed in catalogue_families.cpp; the builder (catalogue_build.cpp) orders all rows by
// position and turns each into a CommandSpec once per process. What the command road treats
// specially about several commands is a flag of their rows (catalogue_facts.hpp reads them);
// the few ids the road handles each in its own way are named once, in catalogue_ids.hpp.

#include "engine/command_spec.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <span>
#include <string_view>

namespace engine {

namespace param_rules {
struct ParamRules; // filter_cmds/param_rules.hpp
}

using CheckFn = CheckResult (*)(const Engine &);
using HandlerFn = EngineResult<nlohmann::json> (*)(Engine &, const nlohmann::json &);

using CommandFlags = std::uint16_t;

namespace flag {
inline constexpr CommandFlags changes_document = 1u << 0;
// Recorded as an action step whatever it changes, or never recorded.
inline constexpr CommandFlags always_recorded = 1u << 1;
inline constexpr CommandFlags never_recorded = 1u << 2;
// Runs while a background job works on the active document.
inline constexpr CommandFlags busy_exempt = 1u << 3;
// With "target":"mask" it edits the active layer's mask, so it needs one.
inline constexpr CommandFlags mask_target = 1u << 4;
// A pixel edit: refused when its layer or a group around it is hidden.
inline constexpr CommandFlags pixel_edit = 1u << 5;
// Edits the current target (channel, quick mask or layer mask) unless "target" says otherwise.
inline constexpr CommandFlags edits_target = 1u << 6;
// Remembered as the last edit of the active layer (what Fade reads).
inline constexpr CommandFlags layer_edit = 1u << 7;
// Parameter keys its signature does not declare are refused.
inline constexpr CommandFlags declared_keys_only = 1u << 8;
// Available whenever its "layer" names a layer of the active document.
inline constexpr CommandFlags any_layer_param = 1u << 9;
// Closes documents: fires the "closeDocument" script event.
inline constexpr CommandFlags closes_document = 1u << 10;
// A filter: "filter.lastFilter" repeats the newest one.
inline constexpr CommandFlags repeatable_filter = 1u << 11;
} // namespace flag

// A signature text, or pieces joined without separators (texts several signatures share).
struct Signature {
  std::string_view text{};
  std::span<const std::string_view> pieces{};

  constexpr Signature() = default;
  template <std::size_t N> consteval Signature(const char (&literal)[N]) : text(literal, N - 1) {}
  constexpr explicit Signature(std::span<const std::string_view> parts) : pieces(parts) {}
};

struct CommandRow {
  std::uint16_t position = 0; // 1-based place in the catalogue
  std::string_view id{};
  std::string_view title{};
  std::string_view menu{}; // menu names joined by '>'; empty: in no menu
  Signature signature{};
  std::string_view keywords{}; // further words the command list searches; empty: none
  std::string_view shortcut{}; // empty: none
  CheckFn check = nullptr;     // null: always available
  HandlerFn handler = nullptr; // null: the family is not built yet
  CommandFlags flags = 0;
  const param_rules::ParamRules *params = nullptr; // the fixed parameter rules of a filter, or null
};

// What the engine reads of a row besides its CommandSpec.
struct CommandFacts {
  CommandFlags flags = 0;
  const param_rules::ParamRules *params = nullptr;
  std::string_view keywords{};
};

// An entry as the builder collects it before ordering by position.
struct CatalogueEntry {
  std::uint16_t position = 0;
  CommandSpec spec;
  CommandFacts facts;
};

using RowsFn = std::span<const CommandRow> (*)() noexcept;

} // namespace engine
