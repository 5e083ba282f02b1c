#pragma once
// One frame of the window: the per-frame logic (hand-offs, control requests, the start-up
// completion) and the minimal frame the start-up shows: the title bar text, the open documents
// as tabs with the active one's picture, the GPU status and the notices.

#include "app/editor_app.hpp"
#include "document_texture.hpp"

#include <cstdint>
#include <map>
#include <optional>

namespace app {

struct ShownDocument {
  const doc::Document *state = nullptr; // the state the texture shows
  DocumentTexture texture;
};

struct FrameState {
  std::map<std::uint64_t, ShownDocument> shown; // by document id
  std::optional<std::uint64_t> selected_tab;    // the document whose tab the bar shows
};

void frame_logic(EditorApp &app);
void draw_frame(EditorApp &app, FrameState &state);
void release_frame_state(FrameState &state);

} // namespace app
