#pragma once
// A new document the size of the clipboard's bounds holding its pixels as the one layer
// "Layer 1", moved so the bounds' top-left corner lands on (0, 0); the clipboard's resolution
// when it is a positive finite number, else 72 ppi. The document becomes active and counts as
// unsaved. Result: {"document": its index, "width", "height"}. Errors: "the clipboard is empty",
// "the clipboard image has no size", "the clipboard origin is outside the coordinate range for a
// new document"; nothing is created then.

#include "engine/engine_error.hpp"

#include <nlohmann/json_fwd.hpp>

namespace engine {

struct Engine;

[[nodiscard]] EngineResult<nlohmann::json> new_document_from_clipboard(Engine &engine);

} // namespace engine

namespace engine::edit_cmds {

// The handler of "file.newFromClipboard"; it reads no parameters.
EngineResult<nlohmann::json> file_new_from_clipboard(Engine &engine, const nlohmann::json &params);

} // namespace engine::edit_cmds
