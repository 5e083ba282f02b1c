#pragma once
// Settling a pending floating selection before a command runs. The float's own commands and the
// view, window, help and preference commands keep it; a stale float (the document changed since
// it was made, or the selection is gone) is thrown away; Undo gives it back; every other command
// first drops it in place.

#include "engine/command_spec.hpp"

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <optional>
#include <string_view>

namespace engine {

// What "select.drop" does: clears the float and, when it was moved, commits its pixels.
using DropFloating = std::function<EngineResult<nlohmann::json>(Engine &)>;

// None: run the command as usual. A value: the command's whole answer; the handler is not run.
// An error: the command's error; the handler is not run.
[[nodiscard]] EngineResult<std::optional<nlohmann::json>>
settle_floating_selection(Engine &engine, std::string_view id, const DropFloating &drop);

} // namespace engine
