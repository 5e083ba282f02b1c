#pragma once
// Per-window state the chrome keeps between frames, one record per Dear ImGui context (the
// toolkit's per-window memory). Records that ImGui's own storage cannot hold (the palette, view
// states, glide states) live here under fixed keys; everything is main-thread only.

#include "editor_ui/palette.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

struct ImGuiContext;
struct ImFont;

namespace ui {

struct FontSet; // fonts.hpp

struct WindowMemory {
  std::optional<Palette> palette;             // set by apply_theme
  std::optional<std::uint8_t> font_size_step; // 0..3, absent means 1
  std::shared_ptr<FontSet> fonts;
  std::map<std::string, float, std::less<>> font_base_scales; // by font key
  // Text fields that take part in a dialog's Tab cycling, in drawing order.
  bool collect_tab_stops = false;
  std::vector<unsigned> tab_stops;
  std::optional<unsigned> focus_request;
  // The next styled text field drawn takes keyboard focus with its whole text selected.
  bool focus_next_field_selected = false;
  // Pending dialogs (by request id) whose button row was drawn in an earlier frame.
  std::set<std::uint64_t> dialogs_shown;
  // Typed records keyed by widget id (credits view, flick pan, title bar span, ...).
  std::map<std::pair<std::string, unsigned>, std::shared_ptr<void>> records;

  template <class T> T *find(const std::string &kind, unsigned id) {
    const auto hit = records.find({kind, id});
    return hit == records.end() ? nullptr : static_cast<T *>(hit->second.get());
  }
  template <class T> T &get(const std::string &kind, unsigned id) {
    if (T *found = find<T>(kind, id))
      return *found;
    auto made = std::make_shared<T>();
    T &ref = *made;
    records[{kind, id}] = std::move(made);
    return ref;
  }
};

// The record of the current ImGui context, created on first use.
[[nodiscard]] WindowMemory &window_memory();
// Forgets the record of a context that is being destroyed.
void forget_window_memory(ImGuiContext *context);

} // namespace ui
