#pragma once
// One frame of the window: the per-frame logic (the pointer and Caps Lock hooks, the screen
// pick's run, hand-offs, control requests, the start-up completion) and the frame: the title
// bar, then the open documents as tabs with the active one's picture, the GPU status and the
// notices, the screen pick or else the pending dialog, the in-window file dialog and, last, the
// text fields' right-click menu.

#include "app/editor_app.hpp"
#include "document_texture.hpp"
#include "window_chrome.hpp"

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
  ChromeState chrome;
};

void frame_logic(EditorApp &app);
void draw_frame(EditorApp &app, FrameState &state);
void release_frame_state(FrameState &state);

} // namespace app
