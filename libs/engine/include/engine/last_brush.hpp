#pragma once
// The current brush kept between runs in the preferences' "lastBrush": {"preset": the current
// brush's preset name or null, "brush": the brush as "brush.get" writes it}. Bitmaps are kept
// only while small (sampled tips and pattern tiles up to 96 × 96 px) or as references into the
// preset store, so the preferences never carry a large image. Both run on the engine's thread
// and report nothing.

#include "engine/engine.hpp"

namespace engine {

// After a command and once per frame: when the current brush changed since it was last kept,
// writes "lastBrush" (raising the preferences' revision only when the value differs). A brush
// holding a bitmap that cannot be kept is not written, and the next call tries again.
void refresh_brush_state(Engine &engine);

// At start-up, after the preferences are installed: a "lastBrush" whose "brush" is an object
// that reads and checks becomes the current brush (its stored tips loaded when the preset store
// has them), with "preset" as its preset name when that is a text; anything else leaves the
// current brush as it is.
void restore_last_brush(Engine &engine);

} // namespace engine
