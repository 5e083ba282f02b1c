#pragma once
// Undo and redo on the active document: false without an active document, while a background
// job runs on it, or with nothing to undo (redo). Undo clears the entry's coalescing key even
// when there is nothing to undo. The document name is never undone.

#include "engine/engine.hpp"

namespace engine {

[[nodiscard]] bool undo(Engine &engine);
[[nodiscard]] bool redo(Engine &engine);

} // namespace engine
