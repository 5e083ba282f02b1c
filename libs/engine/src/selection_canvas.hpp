#pragma once
// The part of the canvas a selection confines an edit to.

#include "geom/rect.hpp"

namespace doc {
struct Document;
}

namespace engine {

// The canvas, or with a selection the canvas part of its painted bounds (empty when they miss).
geom::IntRect selected_canvas_rect(const doc::Document &document);

} // namespace engine
